// The dialog that asks the offset of a region moved to another memory: its title and form,
// the refusal of unreadable texts, and the offset it gives after OK.
#include "panels/offsetinputdialog.h"

#include "tests/panels/kvbytesizemessages.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>

using namespace velden::base_configurator;

namespace {

/// What a message box showed.
struct SeenBox
{
    QString title;
    QString text;
    Qt::TextFormat format = Qt::AutoText;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QString editAfter; // the offset line when the dialog came back
};

/// Drives the offset dialogs that come up while it lives: each step types a text into the
/// offset line and presses OK (an empty optional presses Cancel); message boxes are noted
/// and closed with OK.
class OffsetDialogDriver
{
public:
    explicit OffsetDialogDriver(std::deque<std::optional<QString>> steps) : m_steps(std::move(steps))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { step(); });
        m_timer.start(5);
    }

    QList<SeenBox> boxes;
    QStringList titles;
    /// Runs in place of the next step once, while the dialog is up.
    std::function<void(QDialog *)> instead;

private:
    void step()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            boxes << SeenBox{box->windowTitle(), box->text(), box->textFormat(), box->icon(),
                             box->standardButtons(), {}};
            m_boxOpen = true;
            box->button(QMessageBox::Ok)->click();
            return;
        }
        auto *dialog = dynamic_cast<OffsetInputDialog *>(modal);
        if (!dialog)
            return;
        auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("offsetEdit"));
        if (m_boxOpen) {
            boxes.last().editAfter = edit->text();
            m_boxOpen = false;
        }
        titles << dialog->windowTitle();
        if (instead) {
            std::function<void(QDialog *)> run = std::move(instead);
            instead = nullptr;
            run(dialog);
            return;
        }
        if (m_steps.empty())
            return;
        const std::optional<QString> text = m_steps.front();
        m_steps.pop_front();
        auto *buttons = dialog->findChild<QDialogButtonBox *>();
        if (!text) {
            buttons->button(QDialogButtonBox::Cancel)->click();
            return;
        }
        edit->setText(*text);
        // Queued: a refusal opens a box in a loop of its own, and the timer does not fire
        // again while this handler runs.
        QMetaObject::invokeMethod(buttons->button(QDialogButtonBox::Ok), &QAbstractButton::click, Qt::QueuedConnection);
    }

    QTimer m_timer;
    std::deque<std::optional<QString>> m_steps;
    bool m_boxOpen = false;
};

} // namespace

TEST(OffsetInputDialog, TitleAndForm)
{
    QWidget parent;
    OffsetInputDialog dialog(QStringLiteral("Secure RAM"), &parent);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Move region to Secure RAM"));
    EXPECT_EQ(dialog.parentWidget(), &parent);
    ASSERT_NE(dialog.findChild<QLineEdit *>(QStringLiteral("offsetEdit")), nullptr);
    QStringList labels;
    for (const QLabel *label : dialog.findChildren<QLabel *>())
        labels << label->text();
    EXPECT_EQ(labels, QStringList{QStringLiteral("Offset:")});
    auto *buttons = dialog.findChild<QDialogButtonBox *>();
    ASSERT_NE(buttons, nullptr);
    EXPECT_EQ(buttons->standardButtons(), QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
}

TEST(OffsetInputDialog, ReadableOffsetsCloseTheDialogWithTheirByteCount)
{
    const struct
    {
        const char *text;
        std::uint64_t offset;
    } cases[] = {{"0x1000", 4096}, {"4096", 4096}, {"4k", 4096}, {"4 KB", 4096}, {"1.5k", 1536}, {"0.1", 0},
                 {"0x100000000", 0x100000000}, {"0xFFFFFFFFFFFFFFFF", UINT64_MAX}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        OffsetDialogDriver driver({QString::fromLatin1(c.text)});
        EXPECT_EQ(askRegionMoveOffset(QStringLiteral("Flash"), nullptr), std::optional<std::uint64_t>(c.offset));
        EXPECT_TRUE(driver.boxes.isEmpty());
    }
}

TEST(OffsetInputDialog, UnreadableOffsetsAreRefusedAndTheLineCleared)
{
    QWidget parent;
    OffsetDialogDriver driver({QStringLiteral("<b>abc</b>"), QString(), QStringLiteral("-4"),
                               QStringLiteral("0x"), QStringLiteral("4 q"), QStringLiteral("0x10000000000000000"),
                               QStringLiteral("0x200")});
    EXPECT_EQ(askRegionMoveOffset(QStringLiteral("Flash"), &parent), std::optional<std::uint64_t>(0x200));
    ASSERT_EQ(driver.boxes.size(), 6);
    const QString expected[] = {
        kvtest::byteSizeFormatMessage("<b>abc</b>"),
        kvtest::byteSizeFormatMessage(""), // a second OK with the cleared line is refused again
        kvtest::byteSizeFormatMessage("-4"),
        kvtest::byteSizeFormatMessage("0x"),
        kvtest::byteSizeFormatMessage("4 q"),
        QStringLiteral("Cannot parse '0x10000000000000000'. The size does not fit in 64 bits."),
    };
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const SeenBox &box = driver.boxes[i];
        EXPECT_EQ(box.title, QStringLiteral("Invalid Input"));
        EXPECT_EQ(box.text, QStringLiteral("Invalid offset data. ") + expected[i]);
        EXPECT_EQ(box.format, Qt::PlainText);
        EXPECT_EQ(box.icon, QMessageBox::Critical);
        EXPECT_EQ(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        EXPECT_EQ(box.editAfter, QString());
    }
}

TEST(OffsetInputDialog, CancelMovesNothing)
{
    OffsetDialogDriver driver({std::nullopt});
    EXPECT_EQ(askRegionMoveOffset(QStringLiteral("Flash"), nullptr), std::nullopt);
    EXPECT_EQ(driver.titles, QStringList{QStringLiteral("Move region to Flash")});
}

TEST(OffsetInputDialog, AParentClosedDuringTheDialogEndsItWithoutAnOffset)
{
    QPointer<QWidget> parent = new QWidget;
    OffsetDialogDriver driver({});
    driver.instead = [parent](QDialog *dialog) {
        dialog->findChild<QLineEdit *>(QStringLiteral("offsetEdit"))->setText(QStringLiteral("0x10"));
        delete parent.data();
    };
    EXPECT_EQ(askRegionMoveOffset(QStringLiteral("Flash"), parent), std::nullopt);
    EXPECT_TRUE(parent.isNull());
}
