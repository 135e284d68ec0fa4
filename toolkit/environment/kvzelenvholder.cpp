#include "toolkit/environment/kvzelenvholder.h"

#include "toolkit/environment/kvenvironmentadapter.h"
#include "toolkit/environment/kvzelenv.h"

namespace velden::config_toolkit {

KvZelEnvHolder::KvZelEnvHolder() : m_startupDirectory(QDir::current())
{
}

KvZelEnvHolder::~KvZelEnvHolder()
{
    setZelEnv(nullptr);
}

void KvZelEnvHolder::setZelEnv(std::unique_ptr<KvZelEnv> env)
{
    KvEnvironmentAdapter::registerAll(false);
    m_zelEnv = std::move(env);
    if (m_zelEnv)
        KvEnvironmentAdapter::registerAll(true);
}

} // namespace velden::config_toolkit
