#pragma once

#include "toolkit/design/kvdesignfileundocommand.h"
#include "toolkit/design/kvmigrationresult.h"

#include <QList>

namespace velden::config_toolkit {

/// Updates every personality of the design to its newest template, or previews that.
class KvPersonalityUpdateUndoCommand : public KvDesignFileUndoCommand
{
public:
    KvPersonalityUpdateUndoCommand(KvDesignFileManager *manager, std::unique_ptr<KvLocation> location, bool preview);
    ~KvPersonalityUpdateUndoCommand() override;

    void applyChange() override;
    /// One result per personality; a refused or failed update is one "ALL" result of
    /// status FAILED carrying the message.
    QList<KvMigrationResult> applyUpdate();

    const QList<KvMigrationResult> &results() const { return m_results; }

private:
    bool m_preview;
    QList<KvMigrationResult> m_results;
};

} // namespace velden::config_toolkit
