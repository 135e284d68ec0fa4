/*
 * Keeps a stack of live holders through a static pointer. Each constructor pushes itself and
 * remembers the previous holder, and each destructor restores that holder, so destroying holders
 * in reverse order keeps the pointer valid. current prefers the running application object when it
 * is itself a holder.
 */
#include "toolkit/environment/kvzelenvholder.h"

#include "toolkit/environment/kvenvironmentadapter.h"
#include "toolkit/environment/kvzelenv.h"

#include <QCoreApplication>

namespace velden::config_toolkit {

namespace {

KvZelEnvHolder *&latest()
{
    static KvZelEnvHolder *holder = nullptr;
    return holder;
}

} // namespace

KvZelEnvHolder::KvZelEnvHolder() : m_startupDirectory(QDir::current()), m_previous(latest())
{
    latest() = this;
}

KvZelEnvHolder::~KvZelEnvHolder()
{
    setZelEnv(nullptr);
    latest() = m_previous;
}

KvZelEnvHolder *KvZelEnvHolder::current()
{
    if (auto *holder = dynamic_cast<KvZelEnvHolder *>(QCoreApplication::instance()))
        return holder;
    return latest();
}

// Unregisters before replacing; a null environment leaves the adapters unregistered.
void KvZelEnvHolder::setZelEnv(std::unique_ptr<KvZelEnv> env)
{
    KvEnvironmentAdapter::registerAll(false);
    m_zelEnv = std::move(env);
    if (m_zelEnv)
        KvEnvironmentAdapter::registerAll(true);
}

} // namespace velden::config_toolkit
