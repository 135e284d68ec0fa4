#pragma once

#include "toolkit/design/kvdesignfileundocommand.h"
#include "toolkit/design/kvpersonalityclipboard.h"

namespace velden::config_toolkit {

/// Gives a location a personality template, with an instance id and parameter values
/// when they are known (a paste, or a change of personality).
class KvUpdateLocationUndoCommand : public KvDesignFileUndoCommand
{
public:
    KvUpdateLocationUndoCommand(KvDesignFileManager *manager, const QString &deviceId, const QString &undoText,
                                std::unique_ptr<KvLocation> location, const QString &locationId,
                                const QString &displayText, KvPersonalityClipboardData data);
    ~KvUpdateLocationUndoCommand() override;

    void applyChange() override;
    void updateLocation();

protected:
    /// The request first, then the navigation target.
    void redoChange() override;

private:
    QString m_deviceId;
    QString m_locationId;
    QString m_displayText;
    QString m_templateId;
    QString m_instanceId;
    std::map<std::string, std::string> m_values;
};

} // namespace velden::config_toolkit
