#pragma once

#include <QIcon>
#include <QList>
#include <QString>

class QDialog;
class QWidget;

namespace velden::config_toolkit {
class KvDesignFileManager;
class KvMigrationResult;
} // namespace velden::config_toolkit

namespace velden::base_configurator {

/// The name of a migration status ("Failed" for 3); empty for a code outside 0 to 5.
QString migrationStatusText(int status);
/// The error icon for 1 and 3, the warning icon for 4, a null icon otherwise; each icon
/// is made once.
QIcon migrationStatusIcon(int status);

/// The dialog "Personality Update Results": the results grouped by ascending status under
/// one row per group, only the failed group expanded, and an empty last row.
QDialog *createPersonalityUpdateResultsDialog(QWidget *parent,
                                              const QList<velden::config_toolkit::KvMigrationResult> &results);
/// Runs the results dialog modally and destroys it.
void showPersonalityUpdateResults(QWidget *window, const QList<velden::config_toolkit::KvMigrationResult> &results);
/// Shows the results dialog from the event loop, after the caller has returned; nothing is
/// shown when the window is gone by then.
void schedulePersonalityUpdateResults(QWidget *window, QList<velden::config_toolkit::KvMigrationResult> results);
/// Updates every personality of the open design to its newest template (one undoable
/// change) and schedules the report of the outcome.
void runPersonalityUpdate(QWidget *window, velden::config_toolkit::KvDesignFileManager *manager);

} // namespace velden::base_configurator
