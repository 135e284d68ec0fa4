#include "toolkit/windows/ikvwindowenvironment.h"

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

IKvWindowEnvironment *g_environment = nullptr;

} // namespace

IKvWindowEnvironment::~IKvWindowEnvironment() = default;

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
