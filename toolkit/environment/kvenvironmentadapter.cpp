#include "toolkit/environment/kvenvironmentadapter.h"

#include "query/api/assetinstance.h"
#include "query/api/itooldb.h"
#include "query/api/program.h"
#include "query/api/tool.h"
#include "toolkit/core/ikvassetinstance.h"
#include "toolkit/design/iservertoollookup.h"
#include "toolkit/environment/izelmemorymodel.h"
#include "toolkit/environment/kvappaccessors.h"
#include "toolkit/environment/kvzelenv.h"

#include <QCoreApplication>

namespace velden::config_toolkit {

using namespace tessaly::zel::zelqueryapi;
using velden::config_hw::client::IServerToolLookup;

namespace {

/// The tools database as the server connection asks it: the program whose id is the tool name.
class KvServerToolLookup : public IServerToolLookup
{
public:
    explicit KvServerToolLookup(std::shared_ptr<IToolDb> tools) : m_tools(std::move(tools)) {}

    Answer findToolProgram(const std::string &toolName) const override
    {
        const QString name = QString::fromStdString(toolName);
        const std::shared_ptr<Tool> tool = m_tools->findToolByName(name);
        if (!tool)
            return {};
        for (const std::shared_ptr<const Program> &program : tool->programs()) {
            if (program && program->id() == name && !program->exe().isEmpty())
                return {Outcome::Found, tool->directory().absoluteFilePath(program->exe()).toStdString()};
        }
        return {Outcome::NoProgram, {}};
    }

private:
    std::shared_ptr<IToolDb> m_tools;
};

/// A query-layer asset instance as the core library sees it.
class KvQueryAssetInstance : public IKvAssetInstance
{
public:
    explicit KvQueryAssetInstance(std::shared_ptr<AssetInstance> instance) : m_instance(std::move(instance)) {}

    QDir directory() const override { return m_instance->directory(); }
    QJsonValue property(const QString &name) const override { return m_instance->property(name); }

private:
    std::shared_ptr<AssetInstance> m_instance;
};

QString toolNotFound(const QString &name)
{
    return QCoreApplication::translate("KvZelEnv", "Tool not found: %1.").arg(name);
}

} // namespace

std::shared_ptr<const IServerToolLookup> KvEnvironmentAdapter::toolDb() const
{
    std::shared_ptr<IToolDb> tools = appToolDb();
    if (!tools)
        return {};
    return std::make_shared<KvServerToolLookup>(std::move(tools));
}

QString KvEnvironmentAdapter::toolsDirectory() const
{
    return appToolsDirectory();
}

KvResultOrError<QStringList> KvEnvironmentAdapter::loadLibraryInfo(const QString &) const
{
    // The design's library information joins with the library-information work; until then the
    // back end takes its libraries from the inherited environment, as without an adapter.
    return QStringList();
}

QStringList KvEnvironmentAdapter::bspMpnList(const QString &designPath) const
{
    return appBspMpnList(designPath);
}

void KvEnvironmentAdapter::loadMemoryData(KvDcDevice *device, const QFileInfo &design)
{
    // The data is asked once at open so that the exports run and their caches fill; the
    // model logs its own failures.
    if (const std::shared_ptr<IZelMemoryModel> model = appMemoryModel(device, design))
        model->refreshMemoryData();
}

void KvEnvironmentAdapter::clearMemoryModels()
{
    appClearMemoryModels();
}

void KvEnvironmentAdapter::appSetDesignFolder(const QString &fileName)
{
    velden::config_toolkit::appSetDesignFolder(fileName);
}

void KvEnvironmentAdapter::addSettingsMenu(QMenu *menu, QStatusBar *statusBar, std::function<bool()>,
                                           std::function<bool()>, std::function<void()>, bool flag)
{
    velden::config_toolkit::addSettingsMenu(menu, statusBar, {}, {}, {}, flag, {});
}

KvResultOrError<QDir> KvEnvironmentAdapter::toolFolder(const QString &toolName) const
{
    const std::shared_ptr<IToolDb> tools = appQueryEnv() ? appToolDb() : nullptr;
    const std::shared_ptr<Tool> tool = tools ? tools->findToolByName(toolName) : nullptr;
    if (!tool)
        return makeErrorInfo(toolNotFound(toolName));
    return tool->directory();
}

KvResultOrError<QString> KvEnvironmentAdapter::toolExecutable(const QString &programId) const
{
    const std::shared_ptr<IToolDb> tools = appQueryEnv() ? appToolDb() : nullptr;
    if (!tools)
        return makeErrorInfo(toolNotFound(programId));
    const std::shared_ptr<const Program> program = tools->programById(programId);
    if (!program)
        return makeErrorInfo(QCoreApplication::translate("KvZelEnv", "Tool 'EXE' not found for: %1.").arg(programId));
    return program->exe();
}

KvResultOrError<KvAssetInstanceList> KvEnvironmentAdapter::assetInstances() const
{
    const KvResultOrError<QList<std::shared_ptr<AssetInstance>>> instances = appProjectAssetInstances();
    if (!instances.hasValue())
        return instances.error();
    KvAssetInstanceList list;
    for (const std::shared_ptr<AssetInstance> &instance : instances.value()) {
        if (instance)
            list.append(std::make_shared<KvQueryAssetInstance>(instance));
    }
    return list;
}

void KvEnvironmentAdapter::registerAll(bool on)
{
    static KvEnvironmentAdapter adapter;
    setDesignEnvironment(on ? &adapter : nullptr);
    setWindowEnvironment(on ? &adapter : nullptr);
    setAppEnvironment(on ? &adapter : nullptr);
}

} // namespace velden::config_toolkit
