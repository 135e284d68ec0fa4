/*
 * Keeps process-wide hooks that other code installs and reads back: a raw memory-model maker
 * pointer and three makers or writers held by value, each in a function-local static so it exists
 * on first use whatever the static initialization order. Setters replace the held value by move,
 * and getters return a reference to that same static, so a later setter call also changes what a
 * reference taken earlier sees. It also defines four interface destructors out of line and
 * forwards the super-manifest load error to the settings menu manager.
 */
#include "shared/widgets/settingsmenumanager.h"
#include "toolkit/environment/ikvbspdatamodel.h"
#include "toolkit/environment/ikvsettingsmenumanager.h"
#include "toolkit/environment/izelmemorymodel.h"
#include "toolkit/environment/kvcodewriter.h"

namespace velden::config_toolkit {

using tessaly::zel::zelqueryapi::QueryAPIError;

namespace {

// Never deleted here, so the caller keeps the maker alive while it is installed; null until
// setMemoryModelMaker runs.
IKvMemoryModelMaker *g_memoryModelMaker = nullptr;

KvBspDataModelMaker &bspMaker()
{
    static KvBspDataModelMaker maker;
    return maker;
}

KvSettingsMenuManagerMaker &menuMaker()
{
    static KvSettingsMenuManagerMaker maker;
    return maker;
}

KvCodeWriter &writer()
{
    static KvCodeWriter w;
    return w;
}

} // namespace

IZelMemoryModel::~IZelMemoryModel() = default;
IKvMemoryModelMaker::~IKvMemoryModelMaker() = default;
IKvBspDataModel::~IKvBspDataModel() = default;
IKvSettingsMenuManager::~IKvSettingsMenuManager() = default;

void setMemoryModelMaker(IKvMemoryModelMaker *maker)
{
    g_memoryModelMaker = maker;
}

IKvMemoryModelMaker *memoryModelMaker()
{
    return g_memoryModelMaker;
}

void setBspDataModelMaker(KvBspDataModelMaker maker)
{
    bspMaker() = std::move(maker);
}

const KvBspDataModelMaker &bspDataModelMaker()
{
    return bspMaker();
}

void setSettingsMenuManagerMaker(KvSettingsMenuManagerMaker maker)
{
    menuMaker() = std::move(maker);
}

const KvSettingsMenuManagerMaker &settingsMenuManagerMaker()
{
    return menuMaker();
}

void setCodeWriter(KvCodeWriter w)
{
    writer() = std::move(w);
}

const KvCodeWriter &codeWriter()
{
    return writer();
}

QueryAPIError makeSuperManifestLoadError(bool loaded)
{
    return tessaly::zel::shared_toolkit::SettingsMenuManager::makeSuperManifestLoadError(loaded);
}

} // namespace velden::config_toolkit
