/*
 * Builds and shows the report of a personality update: status names and icons, a dialog whose tree
 * groups the results by status, and the deferred modal display of that dialog.
 * runPersonalityUpdate asks the manager to update every personality and turns a thrown failure
 * into a single FAILED result. It then schedules the dialog through the event loop, so it opens
 * after the caller returns. The dialog is a child of the window but is deleted right after exec,
 * through a guard in case the window died meanwhile.
 */
#include "app/kvpersonalityupdateresults.h"

#include "app/kvitemdelegate.h"
#include "app/kvtreewidget.h"
#include "toolkit/core/kvtoolkiticons.h"
#include "toolkit/core/logcategories.h"
#include "toolkit/design/kvdesignfilemanager.h"
#include "toolkit/design/kvmigrationresult.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>
#include <map>

namespace velden::base_configurator {

using velden::config_toolkit::KvMigrationResult;

namespace {

// Texts are translated in the main window's context rather than under a name of this file.
const char *const kWindowContext = "velden::base_configurator::KvConfiguratorMainWindow";

const QIcon &errorIcon()
{
    // The function-local static makes each icon once, on first call, and hands out the same object
    // afterwards.
    static const QIcon icon = velden::config_toolkit::fixedThemeIcon(QStringLiteral("vrk-error"),
                                                                     QStringLiteral("error"));
    return icon;
}

const QIcon &warningIcon()
{
    static const QIcon icon = velden::config_toolkit::fixedThemeIcon(QStringLiteral("vrk-warning"),
                                                                     QStringLiteral("warning"));
    return icon;
}

} // namespace

QString migrationStatusText(int status)
{
    switch (status) {
    case KvMigrationResult::PREVIEW:
        return QObject::tr("Preview of Pending Changes");
    case KvMigrationResult::NOT_SUPPORTED:
        return QObject::tr("Not Supported");
    case KvMigrationResult::NO_CHANGE_REQUIRED:
        return QObject::tr("No Change Required");
    case KvMigrationResult::FAILED:
        return QObject::tr("Failed");
    case KvMigrationResult::PARTIAL:
        return QObject::tr("Partial");
    case KvMigrationResult::COMPLETE:
        return QObject::tr("Complete");
    // Any other code gets an empty name, so its group row shows only the count.
    default:
        return QString();
    }
}

QIcon migrationStatusIcon(int status)
{
    switch (status) {
    case KvMigrationResult::NOT_SUPPORTED:
    case KvMigrationResult::FAILED:
        return errorIcon();
    case KvMigrationResult::PARTIAL:
        return warningIcon();
    // Every other status, COMPLETE and PREVIEW among them, gets a null icon.
    default:
        return QIcon();
    }
}

QDialog *createPersonalityUpdateResultsDialog(QWidget *parent, const QList<KvMigrationResult> &results)
{
    // std::map orders the groups by ascending status code. The stored pointers refer into results,
    // which stays alive for the whole build.
    std::map<int, QList<const KvMigrationResult *>> groups;
    for (const KvMigrationResult &result : results)
        groups[result.status()].append(&result);

    auto *dialog = new QDialog(parent);
    dialog->setWindowTitle(QCoreApplication::translate(kWindowContext, "Personality Update Results"));

    auto *tree = new KvTreeWidget(dialog);
    tree->setColumnCount(2);
    tree->header()->hide();
    tree->header()->setDefaultAlignment(Qt::AlignLeft);
    // Columns size to their contents, and the message column stretches over the rest. With word
    // wrap and KvItemDelegate, the tree fits row heights to the wrapped messages.
    tree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    tree->header()->setStretchLastSection(true);
    tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    tree->setSelectionMode(QAbstractItemView::NoSelection);
    tree->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
    tree->setItemDelegate(new KvItemDelegate(tree));
    tree->setWordWrap(true);
    tree->setAlternatingRowColors(true);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    auto *layout = new QVBoxLayout(dialog);
    layout->addWidget(tree);
    layout->addWidget(buttons);
    dialog->setMinimumWidth(800);

    for (const auto &[status, group] : groups) {
        auto *groupItem = new QTreeWidgetItem(tree);
        groupItem->setIcon(0, migrationStatusIcon(status));
        groupItem->setText(0, migrationStatusText(status)
                                  + QCoreApplication::translate(kWindowContext, " (%1)").arg(group.size()));
        for (const KvMigrationResult *result : group) {
            auto *child = new QTreeWidgetItem(groupItem);
            child->setText(0, result->displayName());
            child->setText(1, result->message());
        }
        // Only the failed group opens expanded; partial and unsupported results stay collapsed.
        groupItem->setExpanded(status == KvMigrationResult::FAILED);
    }
    new QTreeWidgetItem(tree);
    return dialog;
}

void showPersonalityUpdateResults(QWidget *window, const QList<KvMigrationResult> &results)
{
    // QPointer becomes null if the window's destruction deletes the dialog during exec, and
    // deleting null is then a no-op.
    const QPointer<QDialog> dialog = createPersonalityUpdateResultsDialog(window, results);
    dialog->exec();
    // The window may have been destroyed while the dialog ran, taking its child along.
    delete dialog.data();
}

void schedulePersonalityUpdateResults(QWidget *window, QList<KvMigrationResult> results)
{
    // The window is the timer's context, so the call is dropped if the window is destroyed first;
    // the results are moved into the lambda.
    QTimer::singleShot(0, window, [window, results = std::move(results)] {
        showPersonalityUpdateResults(window, results);
    });
}

void runPersonalityUpdate(QWidget *window, velden::config_toolkit::KvDesignFileManager *manager)
{
    QList<KvMigrationResult> results;
    try {
        results = manager->updateAllPersonalities(nullptr, false);
    } catch (const std::exception &e) {
        qCWarning(lcLocal) << "Updating the personalities failed:" << e.what();
        // A thrown failure becomes one FAILED result named ALL with the exception's text, so the
        // dialog still appears and shows it.
        results = {KvMigrationResult(QStringLiteral("ALL"), QString::fromUtf8(e.what()), KvMigrationResult::FAILED)};
    }
    schedulePersonalityUpdateResults(window, std::move(results));
}

} // namespace velden::base_configurator
