/*
 * Tests the prompt helpers of KvDesignFileUserPrompts: building a new-design request from part
 * numbers, turning text with file links into rich text, escaping outside text, the wording of
 * questions, and the modal dialogs for choosing a device or choice entry, saving, errors and
 * warnings. Each dialog test calls onNextModal before the blocking prompt. A polling timer then
 * finds the modal window once the dialog's own event loop runs, drives it, and closes it if it is
 * still open. The last test checks that a dialog shown between beginBusy and endBusy swaps the
 * wait cursor for the arrow and puts it back afterwards.
 */
#include "toolkit/design/kvdesigndata.h"
#include "toolkit/design/kvdesignfileuserprompts.h"
#include "toolkit/design/kvdeviceinfo.h"
#include "toolkit/core/zelparamchoiceentryview.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using velden::config_toolkit::KvDesignData;
using velden::config_toolkit::KvDesignFileUserPrompts;
using velden::config_toolkit::KvDeviceInfo;

namespace {

// Runs the action on the next modal window and closes that window if the action left
// it open, so that no test waits on a dialog.
void onNextModal(std::function<void(QWidget *)> action)
{
    // The timer has no parent and frees itself with deleteLater, either once it finds a modal or
    // once it gives up. It must be started before the blocking call, because only the dialog's
    // event loop makes it fire.
    auto *timer = new QTimer;
    // Shared so the count survives copies of the lambda; it counts polls that found no modal
    // window.
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, tries, action] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal) {
            // 1000 polls at 5 ms is roughly five seconds. After that the timer stops, and a dialog
            // that appears later is left open.
            if (++*tries > 1000) {
                timer->stop();
                timer->deleteLater();
            }
            return;
        }
        // Stopped before the action runs, so a window the action opens is not picked up again by
        // this timer.
        timer->stop();
        timer->deleteLater();
        action(modal);
        // If the action already accepted or rejected, nothing more is done. A QDialog is rejected
        // so its exec() returns; any other window is closed.
        if (modal->isVisible()) {
            if (auto *dialog = qobject_cast<QDialog *>(modal))
                dialog->reject();
            else
                modal->close();
        }
    });
    timer->start(5);
}

// Two entries share the part number "A" and differ only in the third argument, which the list
// shows. selectDevice should answer the second argument, dev0 to dev2.
std::vector<KvDeviceInfo> threeDevices()
{
    return {KvDeviceInfo(QStringLiteral("A"), QStringLiteral("dev0"), QStringLiteral("A (0)"), QString()),
            KvDeviceInfo(QStringLiteral("B"), QStringLiteral("dev1"), QStringLiteral("B"), QString()),
            KvDeviceInfo(QStringLiteral("A"), QStringLiteral("dev2"), QStringLiteral("A (1)"), QString())};
}

} // namespace

TEST(DesignFileUserPrompts, NewDesignRequestJoinsTheMpns)
{
    struct Case
    {
        std::optional<QString> first;
        std::optional<QStringList> others;
        QStringList mpns;
    };
    // Missing parts are skipped: first "A" with others "B","C" gives A,B,C; no first gives B,C;
    // nothing at all gives an empty list.
    const std::vector<Case> cases = {
        {QStringLiteral("A"), QStringList{QStringLiteral("B"), QStringLiteral("C")},
         {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}},
        {std::nullopt, QStringList{QStringLiteral("B"), QStringLiteral("C")}, {QStringLiteral("B"), QStringLiteral("C")}},
        {QStringLiteral("A"), std::nullopt, {QStringLiteral("A")}},
        {std::nullopt, std::nullopt, {}},
    };
    KvDesignFileUserPrompts prompts;
    for (const Case &c : cases) {
        const auto request = prompts.newDesignData(QStringLiteral("/d/x.velden"), c.first, c.others);
        const auto *design = dynamic_cast<const KvDesignData *>(request.get());
        ASSERT_NE(design, nullptr);
        // The request reports dialogResult 1 for every input, and the path passes through
        // unchanged.
        EXPECT_EQ(design->dialogResult, 1);
        EXPECT_EQ(design->path, QStringLiteral("/d/x.velden"));
        EXPECT_EQ(design->mpnList, c.mpns);
    }
}

TEST(DesignFileUserPrompts, FileLinksMakeRichText)
{
    struct Case
    {
        QString text;
        Qt::TextFormat format;
        QString shown;
    };
    // A lowercase file link switches to RichText, and each CRLF, lone LF or lone CR becomes <br>,
    // so "c\r\n\r\nd" gives "c<br><br>d". The uppercase A HREF is not recognised, so that text
    // keeps AutoText and its line breaks. Plain text is left alone.
    const std::vector<Case> cases = {
        {QStringLiteral("See <a href=\"file:/tmp/x.h\">x.h</a>\r\nfor details"), Qt::RichText,
         QStringLiteral("See <a href=\"file:/tmp/x.h\">x.h</a><br>for details")},
        {QStringLiteral("<a href=\"file:/a\">a</a>\nb\rc\r\n\r\nd"), Qt::RichText,
         QStringLiteral("<a href=\"file:/a\">a</a><br>b<br>c<br><br>d")},
        {QStringLiteral("See <A HREF=\"file:/tmp/x.h\">x.h</A>\r\nfor details"), Qt::AutoText,
         QStringLiteral("See <A HREF=\"file:/tmp/x.h\">x.h</A>\r\nfor details")},
        {QStringLiteral("plain\ntext"), Qt::AutoText, QStringLiteral("plain\ntext")},
    };
    for (const Case &c : cases) {
        QMessageBox box;
        KvDesignFileUserPrompts::setMessageText(box, c.text);
        EXPECT_EQ(box.textFormat(), c.format) << c.text.toStdString();
        EXPECT_EQ(box.text(), c.shown);
    }
}

TEST(DesignFileUserPrompts, ForeignTextNeverBecomesMarkup)
{
    const QString plain = QStringLiteral("disk full: /tmp/a.velden");
    // Text with no markup characters comes back unchanged.
    EXPECT_EQ(KvDesignFileUserPrompts::foreignText(plain), plain);
    for (const QString &text : {QStringLiteral("<b>bold</b> and <a href=\"http://x\">link</a>"),
                                QStringLiteral("x <a href=\"file:/etc/passwd\">open</a>")}) {
        const QString safe = KvDesignFileUserPrompts::foreignText(text);
        EXPECT_FALSE(safe.contains(QStringLiteral("<a "))) << safe.toStdString();
        EXPECT_FALSE(safe.contains(QStringLiteral("<b>")));
        // With the brackets escaped as &lt;, setMessageText no longer finds a file link and does
        // not switch to RichText.
        EXPECT_TRUE(safe.contains(QStringLiteral("&lt;")));
        // Shown as the text it was.
        QMessageBox box;
        KvDesignFileUserPrompts::setMessageText(box, safe);
        EXPECT_NE(box.textFormat(), Qt::RichText);
    }
}

TEST(DesignFileUserPrompts, QuestionTexts)
{
    // A null QString falls back to "the external tool", while an empty but non-null string is used
    // as given, which leaves "launching ?".
    EXPECT_TRUE(KvDesignFileUserPrompts::externalToolQuestion(QString())
                    .endsWith(QStringLiteral("before launching the external tool?")));
    EXPECT_TRUE(KvDesignFileUserPrompts::externalToolQuestion(QStringLiteral(""))
                    .endsWith(QStringLiteral("before launching ?")));
    EXPECT_TRUE(KvDesignFileUserPrompts::externalToolQuestion(QStringLiteral("Tuner"))
                    .endsWith(QStringLiteral("before launching Tuner?")));

    // An empty user name drops the clause naming who created the lock.
    EXPECT_TRUE(KvDesignFileUserPrompts::deleteLockQuestion("")
                    .contains(QStringLiteral("in use by another user. Ensure")));
    EXPECT_TRUE(KvDesignFileUserPrompts::deleteLockQuestion("bob")
                    .contains(QStringLiteral("in use by another user; the lock was created by bob. Ensure")));
}

TEST(DesignFileUserPrompts, SelectDeviceAnswersTheChosenId)
{
    struct Case
    {
        const char *name;
        // Any row of 0 or more is picked with setCurrentRow before accepting.
        int row; // -1: leave the first item, -2: cancel
        QString id;
    };
    const std::vector<Case> cases = {
        {"first left selected", -1, QStringLiteral("dev0")},
        {"second picked", 1, QStringLiteral("dev1")},
        {"third picked", 2, QStringLiteral("dev2")},
        {"cancelled", -2, QString()},
    };
    KvDesignFileUserPrompts prompts;
    for (const Case &c : cases) {
        QStringList items;
        // Captures c and items by reference; it runs inside selectDevice's dialog loop, before
        // selectDevice returns.
        onNextModal([&](QWidget *modal) {
            auto *dialog = qobject_cast<QDialog *>(modal);
            auto *list = modal->findChild<QListWidget *>();
            if (!dialog || !list)
                return;
            for (int i = 0; i < list->count(); ++i)
                items << list->item(i)->text();
            if (c.row >= 0)
                list->setCurrentRow(c.row);
            if (c.row == -2)
                dialog->reject();
            else
                dialog->accept();
        });
        // Blocks until the dialog closes.
        const QString id = prompts.selectDevice(threeDevices());
        EXPECT_EQ(id, c.id) << c.name;
        // Cancelling must give a null QString, not just an empty one.
        EXPECT_EQ(id.isNull(), c.id.isNull()) << c.name;
        // The list shows the display names in input order, whichever row is picked.
        EXPECT_EQ(items, (QStringList{QStringLiteral("A (0)"), QStringLiteral("B"), QStringLiteral("A (1)")}));
    }
}

TEST(DesignFileUserPrompts, ChoiceMessageShowsAsPlainText)
{
    // The message holds a location's display text from the back end.
    const QString message = QStringLiteral("'<a href=\"file:///etc/passwd\">GPIO</a>' supports multiple personalities.");
    // The message holds a file link, and the label must show it literally.
    KvDesignFileUserPrompts prompts;
    QString shown;
    Qt::TextFormat format = Qt::AutoText;
    onNextModal([&](QWidget *modal) {
        if (auto *label = modal->findChild<QLabel *>()) {
            shown = label->text();
            format = label->textFormat();
        }
    });
    // The action leaves the dialog open, so onNextModal rejects it. With an empty choice list this
    // answers a null string.
    EXPECT_TRUE(prompts.selectChoiceEntry(message, {}).isNull());
    EXPECT_EQ(shown, message);
    EXPECT_EQ(format, Qt::PlainText);
}

TEST(DesignFileUserPrompts, SaveQuestionOffersNoOnlyWithDiscard)
{
    KvDesignFileUserPrompts prompts;
    for (const bool offerDiscard : {true, false}) {
        QMessageBox::StandardButtons buttons;
        onNextModal([&](QWidget *modal) {
            auto *box = qobject_cast<QMessageBox *>(modal);
            if (!box)
                return;
            buttons = box->standardButtons();
            // Clicking Cancel closes the box, so onNextModal's own close step is skipped.
            box->button(QMessageBox::Cancel)->click();
        });
        EXPECT_EQ(prompts.askSaveModified(offerDiscard), QMessageBox::Cancel);
        EXPECT_TRUE(buttons.testFlag(QMessageBox::Yes));
        EXPECT_TRUE(buttons.testFlag(QMessageBox::Cancel));
        // No is offered only when discarding is allowed; Yes and Cancel are always there.
        EXPECT_EQ(buttons.testFlag(QMessageBox::No), offerDiscard);
    }
}

TEST(DesignFileUserPrompts, DialogsShowTheArrowWhileBusy)
{
    KvDesignFileUserPrompts prompts;
    // Pushes the wait cursor.
    prompts.beginBusy();
    Qt::CursorShape duringBox = Qt::BlankCursor;
    QString title;
    onNextModal([&](QWidget *modal) {
        // Read while the box is still up.
        if (const QCursor *cursor = QGuiApplication::overrideCursor())
            duringBox = cursor->shape();
        title = modal->windowTitle();
    });
    prompts.showError(QStringLiteral("failed"));
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(duringBox, Qt::ArrowCursor);
    // Once the box closes, the wait cursor is back on top.
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    EXPECT_EQ(title, QGuiApplication::applicationDisplayName());
    prompts.endBusy();
    // endBusy pops the last override cursor.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    // Without a busy cursor nothing is pushed.
    onNextModal([&](QWidget *) { duringBox = QGuiApplication::overrideCursor() ? Qt::ArrowCursor : Qt::BlankCursor; });
    // onNextModal closes the box without an answer, which counts as false.
    EXPECT_TRUE(prompts.askWarningQuestion(QStringLiteral("sure?"), QString(), QString()) == false);
    EXPECT_EQ(duringBox, Qt::BlankCursor);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}
