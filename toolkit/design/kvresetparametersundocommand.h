#pragma once

#include "toolkit/design/kvdesignfileundocommand.h"

#include <functional>

namespace velden::config_toolkit {

/// Returns a location's parameters to their defaults. A redo that the back end refuses
/// makes the command obsolete, so the stack drops it.
class KvResetParametersUndoCommand : public KvDesignFileUndoCommand
{
public:
    KvResetParametersUndoCommand(KvDesignFileManager *manager, const QString &deviceId, const QString &undoText,
                                 std::unique_ptr<KvLocation> location, const QString &locationId,
                                 const QString &displayText, const QString &templateId);
    ~KvResetParametersUndoCommand() override;

    void applyChange() override;
    /// The completion, when given, learns whether the back end answered OK.
    void resetParameters(const std::function<void(bool)> &completion);

    const QString &templateId() const { return m_templateId; }

protected:
    void redoChange() override;

private:
    QString m_deviceId;
    QString m_locationId;
    QString m_displayText;
    QString m_templateId;
};

} // namespace velden::config_toolkit
