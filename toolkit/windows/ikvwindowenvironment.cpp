/*
 * Keeps the one registered window environment. When none is registered, it hands out a static
 * environment that ignores every request and reports that there is no library information.
 */
#include "toolkit/windows/ikvwindowenvironment.h"

#include <QCoreApplication>

namespace velden::config_toolkit {

namespace {

class KvBareWindowEnvironment : public IKvWindowEnvironment
{
public:
    void appSetDesignFolder(const QString &) override {}
    void addSettingsMenu(QMenu *, QStatusBar *, std::function<bool()>, std::function<bool()>, std::function<void()>,
                         bool) override
    {
    }
};

// Not owned; only setWindowEnvironment sets it.
IKvWindowEnvironment *g_environment = nullptr;

} // namespace

IKvWindowEnvironment::~IKvWindowEnvironment() = default;

KvResultOrError<KvDeviceLibraries> IKvWindowEnvironment::appLoadLibraryInfo(const QString &)
{
    // This is the default for environments that do not override it: always an error, never
    // libraries.
    return makeErrorInfo(
        QCoreApplication::translate("KvZelEnv", "No 'device support library' information found."));
}

void setWindowEnvironment(IKvWindowEnvironment *environment)
{
    g_environment = environment;
}

IKvWindowEnvironment &windowEnvironment()
{
    static KvBareWindowEnvironment bare;
    return g_environment ? *g_environment : bare;
}

} // namespace velden::config_toolkit
