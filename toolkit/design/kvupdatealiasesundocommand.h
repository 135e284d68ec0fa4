/*
 * Declares the command that replaces one location's aliases. It keeps the device id, location id
 * and display text to rebuild the location request, and the alias list to send.
 */
#pragma once

#include "toolkit/design/kvdesignfileundocommand.h"

#include <QStringList>

namespace velden::config_toolkit {

/// Replaces the aliases of one location.
class KvUpdateAliasesUndoCommand : public KvDesignFileUndoCommand
{
public:
    KvUpdateAliasesUndoCommand(KvDesignFileManager *manager, const QString &deviceId,
                               std::unique_ptr<KvLocation> location, const QString &locationId,
                               const QString &displayText, QStringList aliases);
    ~KvUpdateAliasesUndoCommand() override;

    void applyChange() override;
    void applyAliases();

private:
    QString m_deviceId;
    QString m_locationId;
    QString m_displayText;
    QStringList m_aliases;
};

} // namespace velden::config_toolkit
