/*
 * Tests the step that turns a freshly cloned package into a finished download when loadBsp is
 * given an asset id and commit. On success the clone's .git folder is gone and the makefile
 * written under the group's name is renamed to the package's name. A request file for each
 * dependency is written into deps, and the props dependency section is rewritten from those files
 * only. downloadManifests builds the manifest database, DownloadEnv hands it to the model, and
 * asset services are installed around each load. The failure table checks that a refused load
 * reports why and leaves props.json, any linked folder and the makefile lines untouched. A last
 * test checks that finishBspDownload is refused before any load.
 */
#include "query/api/assetrequest.h"
#include "query/core/manifestdb/manifestdbmaker.h"
#include "query/core/projects/projectassetservices.h"
#include "tests/bsp/bsptestsupport.h"
#include "tests/common/testutils.h"
#include "tests/query/manifestmodel.h"
#include "tests/query/stuborvaneenv.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

using namespace tessaly::zel::zelqueryapi;
using namespace bsptest;
using namespace querytest;

namespace {

/// The package "kit-asset" (repository TARGET_KIT) needs the support library "dsl".
std::shared_ptr<ManifestDbMaker> downloadManifests()
{
    auto db = std::make_shared<ManifestDbMaker>(Version(3, 2));
    GroupSpec kit;
    kit.id = QStringLiteral("kit-asset");
    kit.name = QStringLiteral("KIT");
    kit.uri = QUrl(QStringLiteral("https://git.example/TARGET_KIT.git"));
    // The dependency at 42 keys both items by the commit release-v1.0.0, the same commit the tests
    // pass to loadBsp and finishBspDownload, so the download resolves this edge.
    auto kitGroup = bspGroup(kit);
    kitGroup->addItem(bspItem(kitGroup));
    db->mergeGroup(kitGroup, 1);
    GroupSpec dsl;
    dsl.id = QStringLiteral("dsl-id");
    dsl.name = QStringLiteral("dsl");
    dsl.uri = QUrl(QStringLiteral("https://git.example/dsl.git"));
    dsl.libraryType = DeviceSupportLibrary;
    auto dslGroup = libGroup(dsl);
    dslGroup->addItem(libItem(dslGroup));
    db->mergeGroup(dslGroup, 1);
    // This edge becomes, after a load, the request file deps/dsl.zelx and the entry "dsl" in the
    // props dependency section, as the first test expects.
    db->addDependency(ItemKey("kit-asset", "release-v1.0.0"), ItemKey("dsl-id", "release-v1.0.0"));
    return db;
}

// The model reads manifests through this env. useSdkFilter is overridden to do nothing, so a call
// from the model leaves the stub as it was.
class DownloadEnv : public StubOrvaneEnv
{
public:
    Ptr<ManifestDb> manifestDb() override { return db; }
    void useSdkFilter(bool) override {}

    // Set by each test right after construction, before the model is built on the env.
    Ptr<ManifestDb> db;
};

/// A fresh clone of the package: its git folder, its makefile under the repository's name, an
/// old request file at the top that the download's dependency files replace.
QString writeDownload(const QString &parent, const QByteArray &props)
{
    // The package is written under the name NEW, while KIT.mk carries the group's name; the first
    // test expects it to end up as NEW.mk with the same bytes.
    const QString folder = writeBsp(parent, "NEW", "DEVICE:=VM0S32-QFN32\n", props);
    kvtest::writeFile(folder + "/KIT.mk", "# kit\n");
    kvtest::writeFile(folder + "/.git/HEAD", "ref\n");
    // A request file at the top level, outside the dependency folder. The test expects it to stay
    // out of the rewritten dependency section.
    kvtest::writeFile(folder + "/old.zelx", "https://git.example/old.git#release-v1.0.0#$$LOCAL$$/old\n");
    return folder;
}

TEST(BspDownload, ALoadWithAnAssetFinishesTheDownload)
{
    QTemporaryDir temp;
    const QString folder = writeDownload(temp.path(), R"({"core": {"id": "kit"}, "opt": {"props": {}}})");
    // Asset services are global. They are reset to nullptr before the ASSERT, so an early return
    // on failure cannot leave them set for later tests.
    setAssetServices(std::make_shared<ProjectAssetServices>());
    DownloadEnv env;
    env.db = downloadManifests();
    QueryAPIErrorList errors;
    QueryProbe model(errors, &env);
    const bool loaded = model.loadBsp(QDir(folder), QStringLiteral("kit-asset"), QStringLiteral("release-v1.0.0"));
    setAssetServices(nullptr);
    ASSERT_TRUE(loaded) << texts(errors).join('\n').toStdString();

    EXPECT_FALSE(QFileInfo::exists(folder + "/.git"));
    EXPECT_FALSE(QFileInfo::exists(folder + "/KIT.mk"));
    EXPECT_EQ(readBytes(folder + "/NEW.mk"), QByteArray("# kit\n"));
    // Each request line is uri#commit#target. For dsl at release-v1.0.0 the target is
    // $$ASSET_REPO$$/dsl/release-v1.0.0.
    EXPECT_EQ(readBytes(folder + "/deps/dsl.zelx").toStdString(),
              "https://git.example/dsl.git#release-v1.0.0#$$ASSET_REPO$$/dsl/release-v1.0.0\n");
    // The dependency section names the dependency folder's requests only, not the old file's.
    const QJsonObject props = QJsonDocument::fromJson(readBytes(folder + "/props.json")).object();
    // The section maps a dependency's name to its commit, here dsl to release-v1.0.0.
    EXPECT_EQ(props.value("opt").toObject().value("props").toObject().value("dependencies").toObject(),
              (QJsonObject{{"dsl", "release-v1.0.0"}}));
    // Sections other than the dependency one keep their values.
    EXPECT_EQ(props.value("core").toObject().value("id").toString(), QStringLiteral("kit"));
    // The MPN comes from the DEVICE line that writeDownload put into the makefile.
    EXPECT_EQ(model.mpnList(), QList<QString>{"VM0S32-QFN32"});
    EXPECT_TRUE(errors.isEmpty()) << texts(errors).join('\n').toStdString();
}

TEST(BspDownload, FailuresStopTheLoadAndSayWhy)
{
    // withEnv false hands the model a null env. linkToElsewhere builds a deps link that points out
    // of the package before the load.
    struct Case
    {
        const char *name;
        QByteArray props;
        QString assetId;
        bool withEnv;
        QString message; // "@" stands for the package folder
        bool linkToElsewhere = false; // "deps" in the package links to the folder beside it
    };
    const QByteArray plain = R"({"opt": {"props": {}}})";
    const Case cases[] = {
        {"no environment", plain, "kit-asset", false, "The manifest database is not available."},
        {"unknown asset", plain, "nokit", true, "Asset 'nokit' was not found in the manifest database."},
        {"dependency folder outside", R"({"opt": {"props": {"deps_dir": "../elsewhere"}}})", "kit-asset", true,
         "The BSP dependency folder '../elsewhere' lies outside the BSP folder '@'."},
        {"dependency folder a link out of the package", R"({"opt": {"props": {"deps_dir": "deps"}}})", "kit-asset",
         true, "The BSP dependency folder 'deps' lies outside the BSP folder '@'.", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir temp;
        const QString folder = writeDownload(temp.path(), c.props);
        if (c.linkToElsewhere) {
            QDir().mkpath(temp.path() + "/elsewhere");
            // The link makes deps_dir "deps" look inside the package while it resolves to the
            // sibling folder, so the check has to follow the link.
            makeLink(temp.path() + "/elsewhere", folder + "/deps");
        }
        // Snapshot taken before the load, so the test can show that a refused load leaves
        // props.json byte for byte.
        const QByteArray propsBefore = readBytes(folder + "/props.json");
        QString message = c.message;
        // For example "... BSP folder '@'." becomes the message with the package's full path in
        // place of @.
        message.replace('@', folder);
        setAssetServices(std::make_shared<ProjectAssetServices>());
        DownloadEnv env;
        env.db = downloadManifests();
        QueryAPIErrorList errors;
        QueryProbe model(errors, c.withEnv ? &env : nullptr);
        EXPECT_FALSE(model.loadBsp(QDir(folder), c.assetId, QStringLiteral("release-v1.0.0")));
        setAssetServices(nullptr);
        EXPECT_TRUE(texts(errors).contains(message)) << texts(errors).join('\n').toStdString();
        EXPECT_EQ(readBytes(folder + "/props.json"), propsBefore);
        EXPECT_EQ(QFileInfo::exists(temp.path() + "/elsewhere"), c.linkToElsewhere);
        if (c.linkToElsewhere)
            EXPECT_EQ(listFolder(temp.path() + "/elsewhere"), "");
        // An empty makefileLines shows that the load stopped before the makefile was read.
        EXPECT_TRUE(model.makefileLines.isEmpty()) << "the makefile is not read after a failed download";
    }
}

TEST(BspDownload, FinishingNeedsALoadedModel)
{
    DownloadEnv env;
    env.db = downloadManifests();
    QueryAPIErrorList errors;
    QueryProbe model(errors, &env);
    // With no loadBsp beforehand, finishBspDownload fails with exactly one message.
    EXPECT_FALSE(model.finishBspDownload(QStringLiteral("kit-asset"), QStringLiteral("release-v1.0.0")));
    EXPECT_EQ(texts(errors), QStringList{"The BSP must be loaded first."});
}

} // namespace
