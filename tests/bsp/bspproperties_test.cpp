// The package's capabilities, chips and dependencies in "props.json" and its request files,
// the device-support library files, and the query layer's template data.
#include "tests/bsp/bspmovetestsupport.h"
#include "tests/bsp/bsptestsupport.h"
#include "tests/bsp/templatetestsupport.h"

#include "query/core/projects/zelassetrequest.h"
#include "tests/common/testutils.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace bsptest;
using tessaly::zel::zelqueryapi::QueryAPIErrorList;
using tessaly::zel::zelqueryapi::ZelAssetRequest;
using velden::config_toolkit::BspAssetRequests;

namespace {

// Written as the package's "props.json". The "chips" object holds a second key, "count", so
// CapabilitiesAndChips can check that setChip keeps keys it was not given.
const QByteArray kProps = R"({"core": {"id": "b"}, "opt": {"props": {"chips": {"main": "M1", "count": 2}}}})";

// Reads "props.json" from disk on each call, so it shows what the model wrote rather than what it
// holds in memory. If the file is missing or is not valid JSON, the document is null and each step
// yields an empty object, so the caller's comparison fails instead of crashing.
QJsonObject propsSection(const QString &bsp)
{
    return QJsonDocument::fromJson(readBytes(bsp + "/props.json")).object().value("opt").toObject().value("props").toObject();
}

/// Restores ZEL_DEVICE_LIBRARY_PATHS as it was when the object goes.
class LibraryPathsScope
{
public:
    // The set flag is kept apart from the value because qgetenv returns an empty array both for an
    // unset variable and for one set to empty.
    LibraryPathsScope() : m_set(qEnvironmentVariableIsSet("ZEL_DEVICE_LIBRARY_PATHS")), m_value(qgetenv("ZEL_DEVICE_LIBRARY_PATHS")) {}
    ~LibraryPathsScope()
    {
        // An unset variable is unset again rather than set to an empty value, so later tests in
        // the same process start from the same environment.
        if (m_set)
            qputenv("ZEL_DEVICE_LIBRARY_PATHS", m_value);
        else
            qunsetenv("ZEL_DEVICE_LIBRARY_PATHS");
    }

private:
    bool m_set;
    QByteArray m_value;
};

/// The variable as a child process started now sees it.
QString childLibraryPaths()
{
    // A child process copies the environment when it starts. Its output therefore shows the
    // process environment as the model left it, not the model's own field.
    QProcess child;
    // printf '%s' writes no trailing newline, so the output can be compared directly with the
    // comma-joined list.
    child.start("/bin/sh", {"-c", "printf '%s' \"$ZEL_DEVICE_LIBRARY_PATHS\""});
    // If the child does not finish within the 20000 ms wait, the output may be cut short and the
    // comparison that follows fails.
    child.waitForFinished(20000);
    return QString::fromUtf8(child.readAllStandardOutput());
}

// Members are built in the order they are declared, and destroyed in the reverse order. So the
// asset services are installed before the package is loaded and removed last, and the error list
// exists before the model that takes it.
class PropertiesFixture
{
public:
    // `model(errors)` depends on `errors` being declared above `model`; otherwise the model would
    // receive a list that has not been constructed yet.
    PropertiesFixture() : model(errors)
    {
        bsp = writeBsp(temp.path(), "P", "DEVICE:=M1\n", kProps);
        // These two request files hold the refs that Dependencies later expects in the
        // "dependencies" object: release-v1.0.0 for core and release-v2.0.0 for shared.
        kvtest::writeFile(bsp + "/deps/core.zelx", "https://git.example/core.git#release-v1.0.0#$$LOCAL$$/core\n");
        kvtest::writeFile(bsp + "/deps/shared.zelx", "https://git.example/shared.git#release-v2.0.0#$$LOCAL$$/shared\n");
        // The manifests are set before loadBsp, so they are in place when the package's requests
        // are read.
        model.manifests = moveManifests();
        // The result is stored rather than asserted, because the constructor cannot use ASSERT.
        // Each test asserts it and prints the collected errors.
        loaded = model.loadBsp(QDir(bsp), QString(), QString());
    }

    AssetServicesScope services;
    QTemporaryDir temp;
    QueryAPIErrorList errors;
    ConfigProbe model;
    QString bsp;
    bool loaded = false;
};

TEST(BspProperties, DeviceSupportLibraries)
{
    // Declared before the fixture so it is destroyed after it. The variable that
    // setDeviceSupportLibraries sets is restored only once the model is gone.
    LibraryPathsScope scope;
    PropertiesFixture fixture;
    ASSERT_TRUE(fixture.loaded) << texts(fixture.errors).join('\n').toStdString();
    // D has only "props.json", L1 only "devicesupport.xml", L2 both and L3 neither. Together they
    // cover every case of the lookup.
    const QString root = fixture.temp.path();
    kvtest::writeFile(root + "/D/props.json", "{}");
    kvtest::writeFile(root + "/L1/devicesupport.xml", "<x/>");
    kvtest::writeFile(root + "/L2/props.json", "{}");
    kvtest::writeFile(root + "/L2/devicesupport.xml", "<x/>");
    QDir().mkpath(root + "/L3");
    // A loaded package is scanned again: the configurator's macros take the files.
    kvtest::writeFile(fixture.bsp + "/design.velden", "");
    kvtest::writeFile(fixture.bsp + "/design.run", "");
    // The filter limits the rescan to the "runcfg" configurator, whose macro is checked below.
    fixture.model.tools = fixtureTools();
    fixture.model.configuratorFilter = {"runcfg"};

    // Expected list for the folders D, L1 and L2: the first folder's "props.json", then one file
    // per library in the order given, joined by commas. L2 has both files and is listed by its
    // "props.json".
    const QString joined = root + "/D/props.json," + root + "/L1/devicesupport.xml," + root + "/L2/props.json";
    ASSERT_TRUE(fixture.model.setDeviceSupportLibraries(root + "/D", {root + "/L1", root + "/L2"}))
        << texts(fixture.errors).join('\n').toStdString();
    EXPECT_EQ(fixture.model.deviceSupportLibraries, joined);
    // The same string must reach the process environment as well as the model field.
    EXPECT_EQ(childLibraryPaths(), joined);
    ASSERT_TRUE(fixture.model.configurators.contains("runcfg"));
    EXPECT_EQ(fixture.model.configurators.value("runcfg")->macroValues.value("DEVICE_SUPPORT_LIB"), joined);

    // A first folder without "props.json" gives nothing; a library folder with neither file
    // changes nothing.
    EXPECT_FALSE(fixture.model.setDeviceSupportLibraries(root + "/L1", {root + "/L2", root + "/L3"}));
    // Only L3 is reported, although L1 as the first folder also lacks "props.json". The call
    // fails, and both the field and the environment keep the previous list.
    EXPECT_EQ(texts(fixture.errors),
              QStringList{"Directory " + root + "/L3 contained neither props.json nor devicesupport.xml"});
    EXPECT_EQ(fixture.model.deviceSupportLibraries, joined);
    EXPECT_EQ(childLibraryPaths(), joined);
    fixture.errors.clear();
    // With L1 first, that folder adds nothing and the call still succeeds. The list becomes just
    // L2's "props.json".
    ASSERT_TRUE(fixture.model.setDeviceSupportLibraries(root + "/L1", {root + "/L2"}));
    EXPECT_EQ(fixture.model.deviceSupportLibraries, root + "/L2/props.json");

    // An empty list changes nothing but still rescans a loaded package.
    fixture.model.configurators.clear();
    // With no libraries, even the first folder D, which does have "props.json", is not taken. The
    // previous value stays.
    ASSERT_TRUE(fixture.model.setDeviceSupportLibraries(root + "/D", {}));
    EXPECT_EQ(fixture.model.deviceSupportLibraries, root + "/L2/props.json");
    EXPECT_TRUE(fixture.model.configurators.contains("runcfg"));
    EXPECT_TRUE(fixture.errors.isEmpty()) << texts(fixture.errors).join('\n').toStdString();

    // Not loaded: recorded, no scan.
    QueryAPIErrorList errors;
    // A model with no package loaded only records the list. It still returns true and reports
    // nothing.
    ConfigProbe unloaded(errors);
    EXPECT_TRUE(unloaded.setDeviceSupportLibraries(root + "/D", {root + "/L1"}));
    EXPECT_EQ(unloaded.deviceSupportLibraries, root + "/D/props.json," + root + "/L1/devicesupport.xml");
    EXPECT_TRUE(errors.isEmpty());
}

TEST(BspProperties, CapabilitiesAndChips)
{
    PropertiesFixture fixture;
    ASSERT_TRUE(fixture.loaded) << texts(fixture.errors).join('\n').toStdString();
    ASSERT_TRUE(fixture.model.setCapabilities({"led", "adc"}));
    // The capabilities are written as an array in the order given.
    EXPECT_EQ(propsSection(fixture.bsp).value("capabilities").toArray(), QJsonArray({"led", "adc"}));
    ASSERT_TRUE(fixture.model.setChip("main", "M2"));
    ASSERT_TRUE(fixture.model.setChip("radio", "R1"));
    // QJsonObject comparison goes by key, not order. The existing "count" survives, "main" is
    // replaced and "radio" is added.
    EXPECT_EQ(propsSection(fixture.bsp).value("chips").toObject(),
              QJsonObject({{"main", "M2"}, {"count", 2}, {"radio", "R1"}}));
    EXPECT_EQ(fixture.model.chip("main"), "M2");
    EXPECT_TRUE(fixture.errors.isEmpty()) << texts(fixture.errors).join('\n').toStdString();
}

TEST(BspProperties, Dependencies)
{
    PropertiesFixture fixture;
    ASSERT_TRUE(fixture.loaded) << texts(fixture.errors).join('\n').toStdString();
    // A copy is taken because setDependencies replaces `assetRequests`. There are two entries, one
    // per request file written by the fixture.
    const BspAssetRequests current = fixture.model.assetRequests;
    ASSERT_EQ(current.size(), 2);
    // The current list again: no request file is touched, "props.json" is written.
    kvtest::writeFile(fixture.bsp + "/deps/core.zelx", "left alone\n");
    ASSERT_TRUE(fixture.model.setDependencies(current)) << texts(fixture.errors).join('\n').toStdString();
    EXPECT_EQ(readBytes(fixture.bsp + "/deps/core.zelx"), "left alone\n");
    EXPECT_EQ(propsSection(fixture.bsp).value("dependencies").toObject(),
              QJsonObject({{"core", "release-v1.0.0"}, {"shared", "release-v2.0.0"}}));

    // One dropped, one added.
    const auto extra =
        ZelAssetRequest::create("https://git.example/extra.git", "release-v3.0.0", "$$LOCAL$$/extra", false);
    // As the remaining files show, index 1 holds the shared request. So core is dropped, shared is
    // kept and extra is added.
    ASSERT_TRUE(fixture.model.setDependencies({current.at(1), extra})) << texts(fixture.errors).join('\n').toStdString();
    // entryList sorts by name by default. core.zelx is gone, and only the two kept requests have
    // files.
    EXPECT_EQ(QDir(fixture.bsp + "/deps").entryList(QDir::Files), QStringList({"extra.zelx", "shared.zelx"}));
    // Only the start of the line is checked: URL, then ref, each followed by '#'.
    EXPECT_TRUE(readBytes(fixture.bsp + "/deps/extra.zelx").startsWith("https://git.example/extra.git#release-v3.0.0#"));
    EXPECT_EQ(propsSection(fixture.bsp).value("dependencies").toObject(),
              QJsonObject({{"extra", "release-v3.0.0"}, {"shared", "release-v2.0.0"}}));
    EXPECT_TRUE(fixture.errors.isEmpty()) << texts(fixture.errors).join('\n').toStdString();

    // A file that cannot be deleted ends the operation; the list is replaced all the same.
    QFile::remove(fixture.bsp + "/deps/extra.zelx");
    EXPECT_FALSE(fixture.model.setDependencies({current.at(1)}));
    EXPECT_EQ(texts(fixture.errors), QStringList{"cannot delete file '" + fixture.bsp + "/deps/extra.zelx'"});
    // Although the call failed, the in-memory list was already replaced with the single request.
    EXPECT_EQ(fixture.model.assetRequests.size(), 1);

    // Without the dependency folder.
    fixture.errors.clear();
    QDir(fixture.bsp + "/deps").removeRecursively();
    // Without a "deps" folder the call fails, yet the list is still replaced, here by an empty
    // one.
    EXPECT_FALSE(fixture.model.setDependencies({}));
    EXPECT_EQ(texts(fixture.errors), QStringList{"The BSP did not contain a deps directory."});
    EXPECT_TRUE(fixture.model.assetRequests.isEmpty());
}

TEST(BspProperties, QueryLayerTemplateData)
{
    QTemporaryDir temp;
    const QString bad = temp.path() + "/bad";
    // An unterminated object, so this "props.json" cannot be parsed.
    kvtest::writeFile(bad + "/props.json", "{");
    QueryAPIErrorList errors;
    QueryProbe model(errors, nullptr);
    const QDir good = templateFolder("move");
    ASSERT_TRUE(model.setTemplateData(good.absolutePath(), {{"M1", {{"family", "alpha"}}}}));
    // A copy of the shared pointer, so the comparison below checks that the same document object
    // is still in place.
    const auto first = model.templateJson;
    ASSERT_TRUE(first);
    // A document that cannot be read keeps the previous one; the other data are taken.
    EXPECT_FALSE(model.setTemplateData(bad, {{"M2", {{"family", "beta"}}}}));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_FALSE(texts(errors).first().isEmpty());
    EXPECT_EQ(model.templateJson, first);
    EXPECT_EQ(model.templateDir.absolutePath(), bad);
    EXPECT_EQ(model.deviceParameters.keys(), QStringList{"M2"});

    // The device-support libraries of the QVK folder, then the template data.
    errors.clear();
    // qvk has only "props.json", dsl only "devicesupport.xml" and none has neither file. The "own"
    // folder is never created.
    kvtest::writeFile(temp.path() + "/qvk/props.json", "{}");
    kvtest::writeFile(temp.path() + "/dsl/devicesupport.xml", "<x/>");
    QDir().mkpath(temp.path() + "/none");
    ASSERT_TRUE(model.setDeviceSupportLibraries(temp.path() + "/own", good.absolutePath(), temp.path() + "/qvk", {}));
    // When the QVK folder has "props.json", the list is the own folder's "props.json" followed by
    // QVK's, even though the own file was never written.
    EXPECT_EQ(model.deviceSupportLibraries, temp.path() + "/own/props.json," + temp.path() + "/qvk/props.json");
    ASSERT_TRUE(model.setDeviceSupportLibraries(temp.path() + "/own", good.absolutePath(), temp.path() + "/dsl", {}));
    // When the QVK folder has only "devicesupport.xml", that file alone is the list and the own
    // folder is left out.
    EXPECT_EQ(model.deviceSupportLibraries, temp.path() + "/dsl/devicesupport.xml");
    EXPECT_FALSE(model.setDeviceSupportLibraries(temp.path() + "/own", good.absolutePath(), temp.path() + "/none", {}));
    EXPECT_EQ(texts(errors), QStringList{"QVK contained neither props.json nor devicesupport.xml"});
    EXPECT_EQ(model.deviceSupportLibraries, temp.path() + "/dsl/devicesupport.xml");
    // Without a QVK folder only the template data are taken; a bad document fails.
    errors.clear();
    // An empty QVK path skips the library lookup. The unreadable template document then makes the
    // call fail with a single error.
    EXPECT_FALSE(model.setDeviceSupportLibraries(temp.path() + "/own", bad, QString(), {}));
    EXPECT_EQ(errors.size(), 1);
}

} // namespace
