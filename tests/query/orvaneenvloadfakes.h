#pragma once

// Fakes of the objects behind the asynchronous load steps: each answers from the event loop,
// as the real ones do, and records how it was used. The load fixture adds a private HOME and
// pack registry folders to the environment fixture.
#include "query/api/globalcontentmgr.h"
#include "query/api/manifestdb.h"
#include "query/core/apploader.h"
#include "query/core/assetrefloader.h"
#include "query/core/contentpaths.h"
#include "query/core/manifests/manifestloader.h"
#include "query/core/orvaneenvloaders.h"
#include "query/core/querymakers.h"
#include "tests/query/macrofakes.h"
#include "tests/query/orvaneenvfixture.h"

#include <QMetaObject>
#include <QPointer>
#include <QSignalSpy>

#include <functional>
#include <vector>

namespace querytest {

class StepApp : public FakeApp
{
public:
    QString toolsDirectory() const override { return tools; }
    QString deviceDbDirectory() const override { return deviceDb; }

    QString tools;
    QString deviceDb;
};

class StepAppLoader : public AppLoader
{
public:
    using AppLoader::AppLoader;
    bool start(const QDir &directory, bool, std::shared_ptr<IOrvaneEnv> environment,
               std::shared_ptr<ZelCancelToken>) override
    {
        startedFor = directory.absolutePath();
        if (environmentSeen)
            *environmentSeen = environment.get();
        if (!startResult)
            return false;
        QMetaObject::invokeMethod(this, [this] { emit appLoadComplete(success); }, Qt::QueuedConnection);
        return true;
    }
    std::shared_ptr<AppInfo> appInfo() const override { return app; }
    qint64 makeMilliseconds() const override { return 7; }

    std::shared_ptr<AppInfo> app;
    IOrvaneEnv **environmentSeen = nullptr;
    bool startResult = true;
    bool success = true;
    QString startedFor;
};

class StepAssetRefLoader : public AssetRefLoader
{
public:
    void load() override
    {
        QMetaObject::invokeMethod(this, [this] { emit loadReferencesFinished(); }, Qt::QueuedConnection);
    }
    void storeReferences() override { ++*stored; }

    int *stored = nullptr;
};

class StepManifestDb : public ManifestDb
{
public:
    QStringList localRepositoryGitDirs() const override { return gitDirs; }
    QStringList gitDirs;
};

class StepManifestLoader : public ManifestLoader
{
public:
    using ManifestLoader::ManifestLoader;
    bool loadSuperManifests(std::shared_ptr<ZelCancelToken>) override
    {
        if (silent)
            return true; // answers only when the test makes it
        // A synchronous loader answers before it returns, and returns its answer.
        if (synchronous) {
            emit manifestLoadComplete(success);
            return success;
        }
        QMetaObject::invokeMethod(this, [this] { emit manifestLoadComplete(success); }, Qt::QueuedConnection);
        return true;
    }
    bool success = true;
    bool synchronous = false;
    bool silent = false;
};

class StepContentMgr : public GlobalContentMgr
{
public:
    bool initialize(const QDir &) override { return true; }
    void setOperatingMode(int) override {}
    void requestAssetDownload(const QString &path, QueryAPIErrorList &errors, bool) override
    {
        requested.append(path);
        QMetaObject::invokeMethod(
            this, [this, path, errors] { emit downloadComplete(errors, QString(), QString(), path, success); },
            Qt::QueuedConnection);
    }
    QStringList requested;
    bool success = true;
};

/// Makes the fakes; an application given to app is what every application load produces.
class StepLoaders : public OrvaneEnvLoaders
{
public:
    AppLoader *createAppLoader(Logger &, QueryAPIErrorList &, const QMap<QString, QString> &, int, IOrvaneEnv *,
                               const QDir &tools, QObject *parent) override
    {
        auto *loader = new StepAppLoader(parent);
        loader->app = app;
        loader->environmentSeen = &appLoaderEnvironment;
        loader->success = appSuccess;
        toolsGiven = tools.absolutePath();
        return loader;
    }
    AssetRefLoader *createAssetRefLoader(const std::shared_ptr<GitJobCmdMgr> &gitJobs,
                                         const std::shared_ptr<ProjectInfo> &project, QueryAPIErrorList &errors,
                                         IOrvaneEnv *environment) override
    {
        if (realAssetRefs)
            return QueryMakers().createAssetRefLoader(gitJobs, project, errors, environment);
        auto *loader = new StepAssetRefLoader;
        loader->stored = &referencesStored;
        return loader;
    }
    std::shared_ptr<ManifestDb> createManifestDb(const Version &) override
    {
        auto db = std::make_shared<StepManifestDb>();
        db->gitDirs = localGitDirs;
        return db;
    }
    std::unique_ptr<ManifestLoader> createManifestLoader(const ManifestLoaderSetup &setup) override
    {
        auto loader = std::make_unique<StepManifestLoader>(setup);
        loader->success = manifestSuccess;
        loader->synchronous = manifestSynchronous;
        loader->silent = manifestSilent;
        manifestLoader = loader.get();
        return loader;
    }
    std::shared_ptr<GlobalContentMgr> createGlobalContentMgr(Logger &, QueryAPIErrorList &,
                                                             const std::shared_ptr<ManifestDb> &,
                                                             const std::shared_ptr<GitJobCmdMgr> &,
                                                             const std::shared_ptr<ISettings> &, int) override
    {
        contentMgr = std::make_shared<StepContentMgr>();
        contentMgr->success = downloadSuccess;
        return contentMgr;
    }

    std::shared_ptr<AppInfo> app;
    IOrvaneEnv *appLoaderEnvironment = nullptr;
    bool appSuccess = true;
    bool manifestSuccess = true;
    bool manifestSynchronous = false;
    bool manifestSilent = false;
    /// The last manifest loader made, while the environment holds it.
    QPointer<StepManifestLoader> manifestLoader;
    bool downloadSuccess = true;
    int referencesStored = 0;
    /// The query layer's own reference loader instead of the fake.
    bool realAssetRefs = false;
    QStringList localGitDirs;
    QString toolsGiven;
    std::shared_ptr<StepContentMgr> contentMgr;
};

/// Links the suite's shell programs of the tools folder to the system's ones.
inline void linkShellPrograms(const QString &tools)
{
    QDir().mkpath(tools + "/velden-shell/bin");
    for (const char *program : {"make", "git", "bash"})
        QFile::link(QStringLiteral("/usr/bin/") + program, tools + "/velden-shell/bin/" + program);
}

/// The environment fixture with its own HOME (for ~/Orvane) and pack registry folders.
class OrvaneEnvLoadTest : public OrvaneEnvTest
{
protected:
    QString home() const { return path("home"); }

    /// Makes the folder (and its parents); its path.
    QString folder(const QString &relative) const
    {
        const QString full = path(relative);
        QDir().mkpath(full);
        return full;
    }

    /// An environment of createOrvaneEnv over the tools folder, its tools checks bypassed.
    tessaly::zel::zelqueryapi::OrvaneEnvPtr makeSuiteEnvironment(const QString &toolsFolder)
    {
        const QList<QByteArray> arguments = {"prog", "@TEST_BYPASS_TOOLS_CHECKS=TRUE",
                                             "@TEST_TOOLS_DIR=" + QFile::encodeName(toolsFolder)};
        std::vector<char *> argv;
        for (const QByteArray &argument : arguments)
            argv.push_back(const_cast<char *>(argument.constData()));
        tessaly::zel::zelqueryapi::QueryAPIErrorList errors;
        return tessaly::zel::zelqueryapi::OrvaneEnvPtr(
            tessaly::zel::zelqueryapi::createOrvaneEnv(0, int(argv.size()), argv.data(), errors));
    }

    /// Folder with the suite's shell programs, linked to the system's ones.
    QString toolsFolder(const QString &relative) const
    {
        const QString tools = folder(relative);
        linkShellPrograms(tools);
        return tools;
    }

    // The content folder defaults are fixed once per process: fix them before HOME moves, so
    // that no test sees them under another test's HOME.
    bool contentDefaultsFixed = !defaultGlobalContentPath().isEmpty() && !defaultLocalContentPath().isEmpty()
                                && !defaultManifestLocPath().isEmpty();
    kvtest::ScopedEnv homeVariable{"HOME", QFile::encodeName(path("home"))};
    kvtest::ScopedEnv localAppData{"LOCALAPPDATA", QFile::encodeName(path("local"))};
    kvtest::ScopedEnv allUsersData{"ALLUSERSPROFILE", QFile::encodeName(path("allusers"))};
};

/// Runs the event loop until the spy has a signal, for at most a few seconds.
inline bool waitFor(QSignalSpy &spy, int count = 1)
{
    for (int i = 0; i < 50 && spy.count() < count; ++i)
        spy.wait(100);
    return spy.count() >= count;
}

} // namespace querytest
