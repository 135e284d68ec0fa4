/*
 * Checks how library folders are validated and how codegen licence templates are gathered, using
 * fake applications, projects and asset instances built under a temporary folder. AppFixture wires
 * a fake application, one project and a design folder into the environment, then loads the
 * application info so that later calls can see the project's asset list. In a format-2 project the
 * asset instances are consulted before the files on disk, while devicesupport.xml takes precedence
 * over both. Licence templates come either from the project's instances or, with no query
 * environment, from the library paths of a temporary environment that the factory supplies,
 * resolved through FakeAssetServices.
 */
#include "tests/environment/environmenttestsupport.h"

#include "query/api/assetrequest.h"
#include "toolkit/core/kvlibraryassetinfo.h"
#include "toolkit/environment/kvappaccessors.h"
#include "toolkit/environment/kvenvironmentadapter.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace envtest;
using namespace velden::config_toolkit;

namespace {

// Parent folders are created first so that nested paths such as "libs/known/props.json" can be
// written. A failed open only returns from this helper, not from the calling test.
void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// A default Version is left in place when none is given; only the "known" instance sets one, which
// is why only its case expects a version taken from the instance.
std::shared_ptr<FakeAssetInstance> instance(const QString &dir, const QJsonObject &props, Version version = {})
{
    auto a = std::make_shared<FakeAssetInstance>();
    a->dir = QDir(dir);
    a->props = props;
    a->ownVersion = version;
    return a;
}

// Builds the smallest props that still carries core/name.
QJsonObject named(const QString &name)
{
    return QJsonObject{{"core", QJsonObject{{"name", name}}}};
}

/// An application whose design project holds the asset instances.
struct AppFixture
{
    QTemporaryDir root;
    EnvFixture fixture;
    std::shared_ptr<FakeProject> project = std::make_shared<FakeProject>();

    // The root mapping, the design folder under "app/p" and the stale flag must all be set before
    // applicationInfo() runs, or the project and its assets would not be found.
    AppFixture()
    {
        auto app = std::make_shared<FakeApp>();
        app->dir = QDir(root.filePath("app"));
        project->dir = QDir(root.filePath("app/p"));
        app->projectList = {project};
        fixture.fake()->application = app;
        fixture.fake()->applicationRoots.insert(root.filePath("app"), root.filePath("app"));
        fixture.env()->designFolder = root.filePath("app/p/d.velden");
        fixture.env()->applicationInfoStale = true;
        fixture.env()->applicationInfo(); // loads the application
    }
    // Resolves a path relative to the temporary root, e.g. "app/p/libs/one".
    QString path(const char *relative) const { return root.filePath(relative); }
};

// Stands in for the global asset services: instances are looked up by folder path, and folders
// with no entry give a null instance.
class FakeAssetServices : public AssetServices
{
public:
    QMap<QString, std::shared_ptr<AssetInstance>> instances;
    QStringList failing;

    std::shared_ptr<AssetRequest> fromZelFile(const QString &, bool, QueryAPIErrorList &) override { return {}; }
    // A failing folder still returns its instance but also adds a severity-4 error, so callers
    // must check the error list rather than the pointer.
    std::shared_ptr<AssetInstance> createAssetInstance(QueryAPIErrorList &errors, const QDir &folder) override
    {
        if (failing.contains(folder.path()))
            errors.add(QueryAPIError(4, "unreadable asset " + folder.path()));
        return instances.value(folder.path());
    }
    std::shared_ptr<AssetRequest> makeAssetRequest(const std::shared_ptr<ManifestItem> &, int, int) override
    {
        return {};
    }
    QList<std::shared_ptr<AssetRequest>> resolveAssetDependencies(const std::shared_ptr<AssetRequest> &,
                                                                  const std::shared_ptr<ManifestDb> &,
                                                                  QueryAPIErrorList &) override
    {
        return {};
    }
};

// Props whose configurator_support names a template file relative to the instance folder.
QJsonObject licence(const QString &file)
{
    return QJsonObject{{"configurator_support", QJsonObject{{"codegen_license_template_file", file}}}};
}

} // namespace

TEST(KvLibraryValidation, ApplicationAssetsAnswerBeforeTheirFiles)
{
    AppFixture a;
    const QString known = a.path("app/p/libs/known");     // props.json without "version.xml"
    const QString broken = a.path("app/p/libs/broken");   // instance without core/name
    const QString plain = a.path("app/p/libs/plain");     // no instance: its files decide
    const QString noVersion = a.path("app/p/libs/nover"); // no instance, no "version.xml"
    const QString dsx = a.path("app/p/libs/dsx");
    writeFile(known + "/props.json", R"({"core":{"name":"on disk"}})");
    writeFile(broken + "/props.json", R"({"core":{"name":"on disk"}})");
    writeFile(broken + "/version.xml", "<version>1.0</version>");
    writeFile(plain + "/props.json", R"({"core":{"name":"plain"}})");
    writeFile(plain + "/version.xml", "<version>4.2</version>");
    writeFile(noVersion + "/props.json", R"({"core":{"name":"plain"}})");
    writeFile(dsx + "/devicesupport.xml", R"(<DeviceSupportLibrary displayName="Dsx"/>)");
    writeFile(dsx + "/props.json", R"({"core":{"name":"ignored"}})");
    writeFile(dsx + "/version.xml", "<version>2.0</version>");
    // Kind 2 makes the project a format-2 application, the only kind whose instances are asked.
    a.project->kind = 2;
    // The leading null entry stays in the list the lookup walks; the cases below expect results
    // regardless. "plain" and "nover" have no instance, so their files decide.
    a.project->assets = {nullptr, instance(known, named("from instance"), Version(3, 1, 4, 1)),
                         instance(broken, QJsonObject{{"core", QJsonArray{"name"}}}),
                         instance(dsx, named("instance of dsx"))};

    struct Case
    {
        const char *label;
        QString folder;
        QString name; // empty: failure
        KvVersion version;
        QString message;
    };
    // %1 is filled with the folder's absolute path when the cases are checked.
    const QString noCore = "Illegal asset. 'props.json' does not include required core/name property. %1";
    const Case cases[] = {
        {"format-2 instance without version.xml", known, "from instance", KvVersion(3, 1, 4, 1), QString()},
        {"instance without core/name", broken, QString(), {}, noCore},
        {"no instance: props.json", plain, "plain", KvVersion(4, 2), QString()},
        {"no instance, no version.xml", noVersion, QString(), {},
         "Illegal asset. Found 'props.json' but missing 'version.xml' file. %1"},
        {"devicesupport.xml first", dsx, "Dsx", KvVersion(2, 0), QString()},
    };
    // The adapters stay registered for the whole test and are unregistered at its end.
    KvEnvironmentAdapter::registerAll(true);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // "dsx" has an instance named "instance of dsx", yet the expected name "Dsx" and version
        // 2.0 come from devicesupport.xml and version.xml, so that file wins over the instance.
        const KvResultOrError<KvLibraryAssetInfo> result = validateDeviceSupportAsset(QDir(c.folder));
        if (c.name.isEmpty()) {
            ASSERT_FALSE(result.hasValue());
            // Every validation failure here carries code -1; the text tells the causes apart.
            EXPECT_EQ(result.error().code(), -1);
            EXPECT_EQ(result.error().message(), c.message.arg(QDir(c.folder).absolutePath()));
        } else {
            ASSERT_TRUE(result.hasValue()) << result.error().message().toStdString();
            EXPECT_EQ(result.value().name, c.name);
            EXPECT_EQ(result.value().version, c.version);
        }
    }

    // A format-1 application: its instances are not asked, the files decide.
    a.project->kind = 1;
    // The same "known" folder that succeeded through its instance now fails, because it has no
    // version.xml.
    const KvResultOrError<KvLibraryAssetInfo> format1 = validateDeviceSupportAsset(QDir(known));
    EXPECT_EQ(format1.error().message(),
              QString("Illegal asset. Found 'props.json' but missing 'version.xml' file. %1").arg(known));
    KvEnvironmentAdapter::registerAll(false);
}

TEST(KvLibraryValidation, CodegenLicenseTemplatesOfTheApplication)
{
    EXPECT_TRUE(appCodegenLicenseTemplates("/work/d.velden").isEmpty()); // no environment object

    AppFixture a;
    const QString one = a.path("app/p/libs/one");
    const QString two = a.path("app/p/libs/two");
    const QString three = a.path("app/p/libs/three");
    writeFile(one + "/lic.txt", "licence");
    writeFile(three + "/lic.txt", "licence");
    // "none" has no licence entry and is passed over without stopping; "two" names a file that was
    // never written.
    a.project->assets = {instance(one, licence("lic.txt")), instance(a.path("app/p/libs/none"), named("none")),
                         instance(two, licence("missing.txt")), instance(three, licence("lic.txt"))};
    LocalLog log;
    // The missing file of "two" stops the walk: "three" is skipped.
    EXPECT_EQ(appCodegenLicenseTemplates(a.path("app/p/d.velden")), QSet<QString>{one + "/lic.txt"});
    // The failure is reported through critical log lines rather than through the return value.
    EXPECT_GE(log.count(QtCriticalMsg), 2);
}

TEST(KvLibraryValidation, CodegenLicenseTemplatesOfTheLibraries)
{
    QTemporaryDir root;
    const QString one = root.filePath("libs/one");
    const QString two = root.filePath("libs/two");
    writeFile(one + "/lic.txt", "licence");
    writeFile(two + "/lic.txt", "licence");
    auto services = std::make_shared<FakeAssetServices>();
    services->instances.insert(one, instance(one, licence("lic.txt")));
    services->instances.insert(two, instance(two, licence("lic.txt")));
    // The services are global and stay installed until they are reset at the end of the test.
    setAssetServices(services);

    // With false, environment creation fails, so there is no query environment and the lookup must
    // fall back on the temporary environment the factory makes next.
    EnvFixture fixture(false);
    fixture.factory.next = [&] {
        auto *temporary = new FakeOrvaneEnv;
        temporary->overrides = true;
        AssetPathList paths(root.filePath("db"));
        // "libs/unknown" has no instance in the services, yet "two" is still collected, so a null
        // instance does not stop the walk.
        for (const QString &folder : {one, root.filePath("libs/unknown"), two})
            paths.addUnique(folder);
        temporary->paths = paths;
        return temporary;
    };
    EXPECT_EQ(appCodegenLicenseTemplates("/work/d.velden"), (QSet<QString>{one + "/lic.txt", two + "/lic.txt"}));

    // An instance whose creation reports an error is skipped, and so is every later one.
    services->failing = {one};
    EXPECT_TRUE(appCodegenLicenseTemplates("/work/d.velden").isEmpty());
    setAssetServices(nullptr);
}
