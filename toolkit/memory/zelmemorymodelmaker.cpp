/*
 * Keeps one process-wide maker of memory models and hands it to the environment.
 * registerMemoryModelMaker builds a ZelMemoryModelMaker over the given export environment, or the
 * application's one, passes its raw pointer to setMemoryModelMaker and keeps ownership in a
 * function-local static. unregisterMemoryModelMaker clears the environment's pointer only when it
 * still points at that maker, then destroys it.
 */
#include "toolkit/memory/zelmemorymodelmaker.h"

#include "toolkit/devicedb/kvdcdevice.h"
#include "toolkit/environment/kvappaccessors.h"
#include "toolkit/memory/zelappmemoryexportenvironment.h"
#include "toolkit/memory/zelmemorymodel.h"

namespace velden::config_toolkit::memory {

namespace {

std::unique_ptr<ZelMemoryModelMaker> &registeredMaker()
{
    static std::unique_ptr<ZelMemoryModelMaker> maker;
    return maker;
}

} // namespace

ZelMemoryModelMaker::ZelMemoryModelMaker(std::shared_ptr<IZelMemoryExportEnvironment> environment)
    : m_environment(std::move(environment))
{
}

QString ZelMemoryModelMaker::partId(const KvDcDevice *device) const
{
    return device ? device->getId() : QString();
}

std::shared_ptr<IZelMemoryModel> ZelMemoryModelMaker::makeModel(KvDcDevice *device, const QFileInfo &designFile) const
{
    if (!device)
        return {};
    return std::make_shared<ZelMemoryModel>(device, designFile, m_environment);
}

void registerMemoryModelMaker(std::shared_ptr<IZelMemoryExportEnvironment> environment)
{
    if (!environment)
        environment = ZelAppMemoryExportEnvironment::instance();
    auto maker = std::make_unique<ZelMemoryModelMaker>(std::move(environment));
    // The environment is switched to the new maker before the assignment below destroys the
    // earlier one, so it never points at a destroyed maker.
    setMemoryModelMaker(maker.get());
    registeredMaker() = std::move(maker);
}

void unregisterMemoryModelMaker()
{
    // A maker that someone else set after registration is left in place; only the one owned here
    // is removed.
    if (memoryModelMaker() == registeredMaker().get())
        setMemoryModelMaker(nullptr);
    registeredMaker().reset();
}

std::shared_ptr<ZelMemoryModel> appZelMemoryModel(KvDcDevice *device, const QFileInfo &designFile)
{
    return std::dynamic_pointer_cast<ZelMemoryModel>(appMemoryModel(device, designFile));
}

} // namespace velden::config_toolkit::memory
