/*
 * Creates the environment object once the QCoreApplication base exists and drops it in the
 * destructor, before the base is destroyed.
 */
#include "toolkit/environment/kvcoreapplication.h"

namespace velden::config_toolkit {

KvCoreApplication::KvCoreApplication(int &argc, char **argv, KvOrvaneEnvFactory factory)
    : QCoreApplication(argc, argv)
{
    setZelEnv(std::make_unique<KvZelEnv>(argc, argv, true, std::move(factory)));
}

KvCoreApplication::~KvCoreApplication()
{
    setZelEnv(nullptr);
}

} // namespace velden::config_toolkit
