// The notice list over the design's notices from the stand-in back end: a fix applied
// from a row's fix menu goes through the manager as an undoable command.

#include "tests/design/kvstandinroadtest.h"
#include "toolkit/core/kvappsettings.h"
#include "toolkit/design/kvdesignfilemanager.h"
#include "toolkit/notices/kvlocationinfolocation.h"
#include "toolkit/notices/kvnoticesetview.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QToolButton>
#include <QTreeWidget>
#include <QUndoStack>

#include <gtest/gtest.h>

using namespace kvtest;
using namespace velden::config_toolkit;

namespace {

// The device and pin on which the personality is enabled, and the message that code generation
// reports for the pin's empty label.
const QString kDevice = QStringLiteral("dev0");
const QString kPin = QStringLiteral("port[0].pin[2]");
const QString kLabelMessage = QStringLiteral("'Net label' of 'P0.2' is required but empty.");

// Opens the design with undo enabled and a view that filters error, warning, task and info in that
// order, so filter 0 is the error filter.
class NoticeListRoad : public StandInRoadTest
{
protected:
    void SetUp() override
    {
        StandInRoadTest::SetUp();
        // Returns when the base SetUp skipped or failed, so no manager is made or used.
        if (IsSkipped() || HasFatalFailure())
            return;
        // Clears the view's stored settings so that no type starts hidden and no sort order
        // carries over.
        KvAppSettings::settings()->remove(QStringLiteral("KvNoticeSetView"));
        makeManager();
        ASSERT_TRUE(m_manager->openFile(m_suite->designPath()));
        // Undo is enabled so that the fix lands as a command on the manager's undo stack.
        m_manager->enableUndo();
        for (const KvNoticeType *type :
             {&KvNoticeType::error(), &KvNoticeType::warning(), &KvNoticeType::task(), &KvNoticeType::info()})
            m_view.addTypeFilter(*type);
    }

    // One poll, then the manager's notices into the view.
    void refresh()
    {
        m_manager->processServerMessages();
        m_view.setNotices(m_manager->notices());
    }

    QString filterText(int index) const
    {
        // Filter buttons are found by object name in the order they were added.
        return m_view.findChildren<QToolButton *>(QStringLiteral("TEST_FILTER")).at(index)->defaultAction()->text();
    }

    QTreeWidgetItem *row(const QString &message) const
    {
        const auto *tree = m_view.findChild<QTreeWidget *>(QStringLiteral("TEST_VIEW"));
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            // Column 2 holds the description. A row is found by its message, and null means no row
            // shows that message.
            if (tree->topLevelItem(i)->text(2) == message)
                return tree->topLevelItem(i);
        }
        return nullptr;
    }

    KvNoticeSetView m_view;
};

} // namespace

TEST_F(NoticeListRoad, FixFromTheMenuIsUndoable)
{
    // Enables the GPIO personality on the pin, which gives the pin a "Net label" parameter that
    // starts empty.
    const KvErrorInfo enabled = m_manager->enablePersonality(
        kDevice, std::make_unique<KvLocationInfoLocation>(kDevice, kPin, QString(), QString(), "P0.2"), kPin,
        QStringLiteral("P0.2"), QStringLiteral("gpio-1.0"));
    ASSERT_TRUE(enabled.isSuccess()) << enabled.message().toStdString();
    // Code generation reports the empty label, which makes it an error of the list.
    ASSERT_TRUE(m_manager->save(false));
    refresh();
    EXPECT_EQ(filterText(0), "1 Error");
    QTreeWidgetItem *item = row(kLabelMessage);
    ASSERT_NE(item, nullptr);
    // Column 3 shows the location's display name.
    EXPECT_EQ(item->text(3), "VM0S32-QFN32 (dev0) / P0.2 / Net label");

    auto *tree = m_view.findChild<QTreeWidget *>(QStringLiteral("TEST_VIEW"));
    // The fix button is an item widget in column 1, not item text.
    auto *button = qobject_cast<QPushButton *>(tree->itemWidget(item, 1));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->objectName(), "FIX_BUTTON");
    ASSERT_FALSE(button->menu()->actions().isEmpty());
    QAction *fix = button->menu()->actions().first();
    EXPECT_EQ(fix->text(), "Set 'Net label' to 'pin_2'");

    // Counting commands beforehand shows that the fix adds exactly one, and text(commands) reads
    // that new command.
    const int commands = m_manager->undoStack()->count();
    fix->trigger();
    EXPECT_EQ(m_manager->undoStack()->count(), commands + 1);
    EXPECT_EQ(m_manager->undoStack()->text(commands), "Set 'Net label' to 'pin_2'");
    // The view changes only after the next poll, so the check comes after refresh.
    refresh();
    EXPECT_EQ(row(kLabelMessage), nullptr);
    EXPECT_EQ(filterText(0), "0 Errors");
    EXPECT_EQ(m_manager->getParameterValue(kDevice, kPin, QStringLiteral("label")), "pin_2");

    // Undo restores the empty label, and the next poll brings the error row back.
    m_manager->trampolineUndo();
    refresh();
    EXPECT_NE(row(kLabelMessage), nullptr);
    EXPECT_TRUE(m_manager->getParameterValue(kDevice, kPin, QStringLiteral("label")).isEmpty());
    // Neither the fix nor the undo showed a prompt.
    EXPECT_TRUE(m_prompts->shown.empty());
}
