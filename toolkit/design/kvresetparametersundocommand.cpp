/*
 * Returns one location of a device to its default parameters through the back end, as an undoable
 * command. The first apply and each redo send the same single-location request. Only redo passes a
 * completion: it announces the location when the back end accepts, or marks the command obsolete
 * when it refuses.
 */
#include "toolkit/design/kvresetparametersundocommand.h"

#include "rpc/gen/ConfiguratorServerThrift.h"
#include "toolkit/notices/kvlocation.h"

namespace velden::config_toolkit {

namespace rpc = velden::config_hw::rpcapi;

KvResetParametersUndoCommand::KvResetParametersUndoCommand(KvDesignFileManager *manager, const QString &deviceId,
                                                           const QString &undoText,
                                                           std::unique_ptr<KvLocation> location,
                                                           const QString &locationId, const QString &displayText,
                                                           const QString &templateId)
    : KvDesignFileUndoCommand(manager, std::move(location))
    , m_deviceId(deviceId)
    , m_locationId(locationId)
    , m_displayText(displayText)
    , m_templateId(templateId)
{
    setText(undoText);
}

KvResetParametersUndoCommand::~KvResetParametersUndoCommand() = default;

void KvResetParametersUndoCommand::applyChange()
{
    // The first apply passes an empty completion, so nothing is announced and a refusal does not
    // make the command obsolete.
    resetParameters({});
}

void KvResetParametersUndoCommand::redoChange()
{
    resetParameters([this](bool accepted) {
        if (accepted)
            announceLocation();
        else
            setObsolete(true);
    });
}

void KvResetParametersUndoCommand::resetParameters(const std::function<void(bool)> &completion)
{
    // Captured by reference below, so this vector must outlive every call of the lambda that
    // callBackEnd makes.
    const std::vector<rpc::LocationInfo> locations{requestLocation(m_deviceId, m_locationId, m_displayText)};
    callBackEnd(
        "resetParameters",
        [&locations](rpc::ConfiguratorServerThriftIf &server, rpc::Response &response) {
            server.performResetParameters(response, locations);
        },
        completion);
}

} // namespace velden::config_toolkit
