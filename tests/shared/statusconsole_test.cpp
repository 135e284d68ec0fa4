/*
 * Drives the StatusConsole widget directly: entries are added with addText, and the tests read
 * back the document's paragraphs, their colours and anchors, the counters and the transcript.
 * Whether the theme is light or dark comes from the parent's palette at construction, and each
 * level maps to a colour for that theme. Two tests show the widget and wait for it to be exposed,
 * because they send real mouse and context-menu events to its viewport. chooseFromContextMenu
 * picks a menu entry by its text.
 */
#include "shared/widgets/statusconsole.h"

#include "tests/common/kvurlrecorder.h"

#include <gtest/gtest.h>

#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>
#include <QTextBlock>
#include <QTimer>

using namespace tessaly::zel::shared_toolkit;

namespace {

// Only the window and window-text roles are set; these two are enough here to tell the light
// parent from the dark one.
QPalette paletteOf(const QColor &window, const QColor &text)
{
    QPalette palette;
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    return palette;
}

/// The colour of the last paragraph's first character.
QColor lastColor(const StatusConsole &console)
{
    const QTextBlock block = console.document()->lastBlock();
    // The entry is written at the start of its paragraph, so the first fragment's foreground is
    // the colour that entry got.
    return block.begin().fragment().charFormat().foreground().color();
}

/// Chooses the menu entry with the text from the console's context menu.
void chooseFromContextMenu(StatusConsole &console, const QString &text)
{
    // The timer is queued before the event is sent so that it can run while the menu is open; it
    // triggers the first action whose text matches, and it closes the menu whether or not one
    // matched.
    QTimer::singleShot(0, [text] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        for (QAction *action : menu->actions()) {
            if (action->text() == text) {
                action->trigger();
                break;
            }
        }
        menu->close();
    });
    // The event carries a local and a global position, as a mouse-triggered context menu would,
    // and goes to the viewport, where the console receives mouse input.
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), console.mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(console.viewport(), &event);
}

} // namespace

TEST(StatusConsole, LevelColoursAndPrefixesFollowThePaletteReadAtConstruction)
{
    struct Case
    {
        const char *name;
        int level;
        QColor light;
        QColor dark;
    };
    const Case cases[] = {
        {"normal", StatusConsoleBase::Normal, Qt::black, Qt::white},
        {"warning", StatusConsoleBase::Warning, QColor(230, 172, 0), QColor(230, 172, 0)},
        {"problem", StatusConsoleBase::Problem, QColor(204, 51, 0), QColor(204, 51, 0)},
        {"error", StatusConsoleBase::Error, QColor(204, 51, 0), QColor(204, 51, 0)},
        {"success", StatusConsoleBase::Success, QColor(0, 100, 0), QColor(0, 100, 0)},
        {"auto", StatusConsoleBase::Auto, Qt::black, Qt::white},
    };
    // The two parents differ only in palette, and each console reads its parent's palette once,
    // when it is constructed.
    QWidget lightParent;
    lightParent.setPalette(paletteOf(Qt::white, Qt::black));
    QWidget darkParent;
    darkParent.setPalette(paletteOf(QColor(30, 30, 30), QColor(220, 220, 220)));
    StatusConsole light(&lightParent);
    StatusConsole dark(&darkParent);
    EXPECT_TRUE(light.lightTheme());
    EXPECT_FALSE(dark.lightTheme());
    // The theme is not read again.
    dark.setPalette(paletteOf(Qt::white, Qt::black));
    // Normal and Auto entries are black on the light console and white on the dark one, not the
    // dark palette's own text colour of (220, 220, 220); every other level has one colour for both
    // themes, and Problem shares the Error colour.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A problem text without a warning word is an error line.
        light.addText(QStringLiteral("plain line"), c.level, 0);
        dark.addText(QStringLiteral("plain line"), c.level, 0);
        EXPECT_EQ(lastColor(light), c.light);
        EXPECT_EQ(lastColor(dark), c.dark);
    }
    // The Problem and Error entries each count as an error and the Warning entry as a warning;
    // Normal, Success and Auto entries count as neither.
    EXPECT_EQ(light.errorCount(), 2);
    EXPECT_EQ(light.warningCount(), 1);
    // Every entry is a paragraph of its own.
    EXPECT_EQ(light.document()->blockCount(), 6);
}

TEST(StatusConsole, EntriesCarryTheirLevelPrefixOnce)
{
    struct Case
    {
        const char *text;
        int level;
        const char *shown;
    };
    // An Auto text that already has its tag is shown unchanged, an Error or Warning level adds its
    // prefix with no space after the colon, and Normal adds nothing.
    const Case cases[] = {
        {"ERROR: it broke", StatusConsoleBase::Auto, "ERROR: it broke"},
        {"WARNING: careful", StatusConsoleBase::Auto, "WARNING: careful"},
        {"disk full", StatusConsoleBase::Error, "ERROR:disk full"},
        {"slow link", StatusConsoleBase::Warning, "WARNING:slow link"},
        {"done", StatusConsoleBase::Normal, "done"},
    };
    StatusConsole console;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        console.addText(QString::fromUtf8(c.text), c.level, 0);
        EXPECT_EQ(console.document()->lastBlock().text(), QString::fromUtf8(c.shown));
    }
    // The two tagged Auto entries count like the Error and Warning entries, which gives two of
    // each.
    EXPECT_EQ(console.errorCount(), 2);
    EXPECT_EQ(console.warningCount(), 2);
}

TEST(StatusConsole, OutsideMarkupShowsAsTextAndOnlyWebAddressesBecomeLinks)
{
    StatusConsole console;
    // The text mixes literal HTML tags, a link whose target is a local file, and a bare web
    // address.
    const QString text =
        QStringLiteral("remote: <b>bold</b> <a href=\"file:///etc/passwd\">x</a> see https://example.org/page");
    console.addText(text, StatusConsoleBase::Normal, 0);
    // The plain text equals the input, so the tags show as characters rather than being rendered.
    EXPECT_EQ(console.toPlainText(), text);
    QStringList anchors;
    for (QTextBlock::iterator it = console.document()->firstBlock().begin(); !it.atEnd(); ++it) {
        if (it.fragment().charFormat().isAnchor())
            anchors << it.fragment().charFormat().anchorHref();
    }
    // Only the bare https address becomes an anchor; the href inside the literal a tag does not.
    EXPECT_EQ(anchors, QStringList{"https://example.org/page"});

    // Clicking the link opens it in the desktop's handler.
    kvtest::UrlRecorder urls;
    // The widget must be shown and exposed so that cursor rectangles map to real screen positions
    // for the click.
    console.resize(800, 200);
    console.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&console));
    // Three characters past the start of https lands inside the link text, so the click hits the
    // anchor rather than its edge.
    const int position = int(console.toPlainText().indexOf(QStringLiteral("https://"))) + 3;
    QTextCursor cursor(console.document());
    cursor.setPosition(position);
    const QPoint at = console.cursorRect(cursor).center();
    QTest::mouseClick(console.viewport(), Qt::LeftButton, {}, at);
    // urls holds each URL the console handed on to be opened, and exactly one is expected.
    EXPECT_EQ(urls.opened, QList<QUrl>{QUrl(QStringLiteral("https://example.org/page"))});
}

TEST(StatusConsole, ClearAllEmptiesTheTextButKeepsCountsAndTranscript)
{
    StatusConsole console;
    console.addText(QStringLiteral("ERROR: one"), StatusConsoleBase::Auto, 0);
    console.addText(QStringLiteral("WARNING: two"), StatusConsoleBase::Auto, 0);
    // The transcript is saved before clearing, to show that Clear All leaves it untouched.
    const QString transcript = console.transcript();
    console.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&console));

    // The test opens the context menu as a user would and picks Clear All from it.
    chooseFromContextMenu(console, QStringLiteral("Clear All"));

    EXPECT_TRUE(console.toPlainText().isEmpty());
    // The counters survive the clear: one error and one warning from the two tagged entries.
    EXPECT_EQ(console.errorCount(), 1);
    EXPECT_EQ(console.warningCount(), 1);
    EXPECT_EQ(console.transcript(), transcript);
    console.addText(QStringLiteral("next"), StatusConsoleBase::Normal, 0);
    // The first entry after a clear starts the document with no empty paragraph in front of it.
    EXPECT_EQ(console.toPlainText(), QStringLiteral("next"));
}
