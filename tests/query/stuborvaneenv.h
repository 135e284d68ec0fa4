#pragma once

// A query environment that answers every operation neutrally, for fakes that override only
// what their test needs.
#include "query/api/iorvaneenv.h"
#include "query/api/imanifestwriter.h"
#include "query/api/version.h"
#include "query/core/assetpathlist.h"

#include <stdexcept>

namespace querytest {

class StubOrvaneEnv : public tessaly::zel::zelqueryapi::IOrvaneEnv
{
public:
    using LoadFlags = tessaly::zel::zelqueryapi::LoadFlags;
    using QueryAPIErrorList = tessaly::zel::zelqueryapi::QueryAPIErrorList;
    template <typename T>
    using Ptr = std::shared_ptr<T>;

    bool shutdown() override { return false; }
    QString platformName() override { return QStringLiteral("linux"); }
    QDir userDataDirectory() override { return QDir(); }
    QDir systemDataDirectory() override { return QDir(); }
    int appLoadTimeout() override { return 600000; }
    void setAppLoadTimeout(int) override {}
    bool alwaysFalse() override { return false; }
    bool hasLocalSuperManifest() override { return false; }
    tessaly::zel::zelqueryapi::OperatingMode operatingMode() override { return 1; }
    void setOperatingMode(tessaly::zel::zelqueryapi::OperatingMode) override {}
    void setGitCancelMode(int) override {}
    int assetMgrLevel() const override { return 0; }
    void setAssetMgrLevel(int) override {}
    bool findApplicationRoot(const QString &, QString &) override { return false; }
    void logMessage(int, int, const QString &) override {}
    Ptr<tessaly::zel::zelqueryapi::GlobalContentMgr> globalContentMgr() override { return {}; }
    bool loadEnvironmentData(const LoadFlags &, Ptr<tessaly::zel::zelqueryapi::ZelCancelToken>) override
    {
        return false;
    }
    bool loadEnvironmentData(const LoadFlags &) override { return false; }
    bool loadEnvironmentData(const LoadFlags &, const QDir &, Ptr<tessaly::zel::zelqueryapi::ZelCancelToken>) override
    {
        return false;
    }
    bool loadEnvironmentData(const LoadFlags &, const QDir &) override { return false; }
    bool isLoaded(const LoadFlags &flags) const override { return flags == LoadFlags::NONE; }
    bool isRequested(LoadFlags flags) const override { return flags == LoadFlags::NONE; }
    QueryAPIErrorList &errors() override { return m_errors; }
    void clearErrors() override { m_errors.clear(); }
    bool releaseApplication() override { return true; }
    bool runCodeGenerator(QueryAPIErrorList &, const QString &, Ptr<tessaly::zel::zelqueryapi::ProjectInfo>) override
    {
        return false;
    }
    QString evaluateMacros(QueryAPIErrorList &, Ptr<tessaly::zel::zelqueryapi::Tool>, const QString &,
                           const QString &) override
    {
        return QString();
    }
    Ptr<tessaly::zel::zelqueryapi::ManifestDb> manifestDb() override
    {
        throw std::runtime_error("no manifest database");
    }
    void setSdkFilter(Ptr<const tessaly::zel::zelqueryapi::SdkItem>) override {}
    void useSdkFilter(bool) override {}
    Ptr<tessaly::zel::zelqueryapi::ILocalContentStorage> localContentStorage(int) override { return {}; }
    Ptr<tessaly::zel::zelqueryapi::IToolDb> toolDb() override { throw std::runtime_error("no tools database"); }
    Ptr<tessaly::zel::zelqueryapi::IOrvanePackDb> packDb() override
    {
        throw std::runtime_error("no packs database");
    }
    Ptr<tessaly::zel::zelqueryapi::ISettings> settings() override { return {}; }
    const tessaly::zel::zelqueryapi::Version &toolsVersion() const override { return m_version; }
    const QString &resolvedToolsDir() const override { return m_toolsDir; }
    Ptr<tessaly::zel::zelqueryapi::AppInfo> appInfo() override { throw std::runtime_error("no application"); }
    QString docsDirectory() override { return QString(); }
    QFileInfo docLandingPage() override { return QFileInfo(); }
    std::unique_ptr<tessaly::zel::zelqueryapi::IManifestWriter> createManifestWriter() override { return {}; }
    tessaly::zel::zelqueryapi::AssetPathList libraryPaths(const QString &) override { return {}; }
    bool hasDevicePathOverrides() override { return false; }
    void manifestDbLocMgr() override {}
    Ptr<tessaly::zel::zelqueryapi::ProjectChangeMgr> createProjectChangeMgr(Ptr<tessaly::zel::zelqueryapi::ProjectInfo>,
                                                                            int) override
    {
        return {};
    }
    Ptr<tessaly::zel::zelqueryapi::IApplicationCreator>
    createApplicationCreator(bool, Ptr<tessaly::zel::zelqueryapi::ZelCancelToken>, int) override
    {
        return {};
    }
    QString emptyText() override { return QString(); }
    const QString &toolsDir() const override
    {
        if (m_toolsDir.isEmpty())
            throw std::runtime_error("the toolsDir() method is only valid after loading data");
        return m_toolsDir;
    }

protected:
    QueryAPIErrorList m_errors;
    tessaly::zel::zelqueryapi::Version m_version;
    QString m_toolsDir;
};

} // namespace querytest
