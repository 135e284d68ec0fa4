/*
 * Holds the registered design environment and hands it out. Without one it hands out a built-in
 * fallback: no tools database, libraries, BSP parts or memory models, and the application's folder
 * as tools folder.
 */
#include "toolkit/design/ikvdesignenvironment.h"

#include "toolkit/design/iservertoollookup.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace velden::config_toolkit {

namespace {

class KvBareDesignEnvironment : public IKvDesignEnvironment
{
public:
    std::shared_ptr<const velden::config_hw::client::IServerToolLookup> toolDb() const override { return {}; }
    QString toolsDirectory() const override { return QDir(QCoreApplication::applicationDirPath()).absolutePath(); }
    // Succeeds with an empty library list rather than failing.
    KvResultOrError<QStringList> loadLibraryInfo(const QString &) const override { return QStringList(); }
    QStringList bspMpnList(const QString &) const override { return {}; }
    void loadMemoryData(KvDcDevice *, const QFileInfo &) override {}
    void clearMemoryModels() override {}
};

IKvDesignEnvironment *g_environment = nullptr;

} // namespace

IKvDesignEnvironment::~IKvDesignEnvironment() = default;

void setDesignEnvironment(IKvDesignEnvironment *environment)
{
    g_environment = environment;
}

IKvDesignEnvironment &designEnvironment()
{
    static KvBareDesignEnvironment bare;
    // The pointer is not owned, so a registered environment must outlive every use of the returned
    // reference.
    return g_environment ? *g_environment : bare;
}

} // namespace velden::config_toolkit
