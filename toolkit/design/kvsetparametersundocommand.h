/*
 * Declares the command that sends a map of values for one location. The constructor fixes the undo
 * text, and applyChange forwards to applySetParameters.
 */
#pragma once

#include "toolkit/design/kvdesignfileundocommand.h"

#include <map>
#include <string>

namespace velden::config_toolkit {

/// Sets several parameters of one location at once.
class KvSetParametersUndoCommand : public KvDesignFileUndoCommand
{
public:
    KvSetParametersUndoCommand(KvDesignFileManager *manager, const QString &deviceId,
                               std::unique_ptr<KvLocation> location, const QString &locationId,
                               const QString &displayText, std::map<std::string, std::string> values);
    ~KvSetParametersUndoCommand() override;

    void applyChange() override;
    void applySetParameters();

private:
    QString m_deviceId;
    QString m_locationId;
    QString m_displayText;
    // Sent to setParameters as given; moved in from the constructor argument.
    std::map<std::string, std::string> m_values;
};

} // namespace velden::config_toolkit
