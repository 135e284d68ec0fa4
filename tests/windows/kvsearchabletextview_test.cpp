/*
 * Tests ErrorFrame's red border and KvSearchableTextView's search: its state after construction,
 * which characters it highlights, how find steps and wraps, how it keeps the scroll position when
 * the text is replaced, and how the find shortcut moves focus. Highlighting is checked against
 * QTextDocument::find with default flags, so the view must mark the same case-insensitive,
 * non-overlapping, per-line matches. The file-local helpers read character formats and frame
 * style, and build long texts for scrolling. Tests that check focus or scrolling show their
 * widget, and the focus test also waits for its window to become active.
 */
#include "toolkit/core/kvlineeditwithbutton.h"
#include "toolkit/windows/errorframe.h"
#include "toolkit/windows/kvsearchabletextview.h"

#include <QAction>
#include <QApplication>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QToolButton>

#include <gtest/gtest.h>

using tessaly::zel::shared_toolkit::ErrorFrame;
using velden::config_toolkit::KvSearchableTextView;

namespace {

// True when the character at the position has a yellow background and weight 700 (bold).
bool isHighlighted(QPlainTextEdit *edit, int position)
{
    // QTextCursor::charFormat returns the format of the character before the cursor, so the cursor
    // goes one past the position to read the character at it.
    QTextCursor cursor(edit->document());
    cursor.setPosition(position + 1);
    const QTextCharFormat format = cursor.charFormat();
    return format.background().color() == QColor(Qt::yellow) && format.fontWeight() == 700;
}

// The style sheet must match this exact text, so any change to ErrorFrame's border string must be
// made here as well.
bool frameIsRed(ErrorFrame *frame)
{
    return !frame->isValid() && frame->styleSheet() == QStringLiteral(".QFrame {border: 1px solid red}");
}

// Joins the lines with '\n' and adds no trailing newline, so count lines give count blocks,
// numbered from 0.
QString manyLines(int count)
{
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines << QStringLiteral("line %1 of the preview").arg(i);
    return lines.join(QLatin1Char('\n'));
}

} // namespace

TEST(ErrorFrame, RedBorderOnlyWhileInvalid)
{
    // The frame reparents the edit, as the next check shows, so the frame's destructor deletes it
    // at the end of the test.
    auto *edit = new QLineEdit;
    ErrorFrame frame(edit);
    EXPECT_EQ(edit->parentWidget(), &frame);
    EXPECT_TRUE(frame.isValid());
    EXPECT_EQ(frame.frameShape(), QFrame::NoFrame);
    EXPECT_TRUE(frame.styleSheet().isEmpty());

    // The border goes on the frame's own style sheet, so the wrapped edit's style sheet stays
    // empty.
    frame.setValid(false);
    EXPECT_TRUE(frameIsRed(&frame));
    EXPECT_EQ(frame.frameStyle(), int(QFrame::StyledPanel | QFrame::Plain));
    EXPECT_TRUE(edit->styleSheet().isEmpty());

    frame.setValid(true);
    EXPECT_TRUE(frame.isValid());
    EXPECT_EQ(frame.frameShape(), QFrame::NoFrame);
    EXPECT_TRUE(frame.styleSheet().isEmpty());
}

TEST(KvSearchableTextView, ConstructionState)
{
    KvSearchableTextView view;
    QPlainTextEdit *edit = view.textEdit();
    EXPECT_TRUE(edit->isReadOnly());
    EXPECT_EQ(edit->wordWrapMode(), QTextOption::NoWrap);
    // Tab stops are four average character widths of the edit's current font.
    EXPECT_DOUBLE_EQ(edit->tabStopDistance(), 4 * QFontMetricsF(edit->font()).averageCharWidth());
    EXPECT_EQ(view.searchBox()->lineEdit()->placeholderText(), QStringLiteral("Enter search text..."));
    EXPECT_EQ(view.searchBox()->button()->defaultAction(), view.findNextAction());
    EXPECT_TRUE(view.findNextAction()->isEnabled());
    EXPECT_TRUE(view.findPreviousAction()->isEnabled());
    EXPECT_TRUE(view.errorFrame()->isValid());
    // The context keeps each shortcut to focus inside the view, and adding the actions to the view
    // lets them fire there.
    for (QAction *action : {view.findNextAction(), view.findPreviousAction(), view.findAction()}) {
        EXPECT_EQ(action->shortcutContext(), Qt::WidgetWithChildrenShortcut);
        EXPECT_TRUE(view.actions().contains(action));
    }
    EXPECT_EQ(view.findAction()->shortcut(), QKeySequence::keyBindings(QKeySequence::Find).value(0));
}

TEST(KvSearchableTextView, HighlightsCaseInsensitiveMatchesInsideWords)
{
    KvSearchableTextView view;
    // In "Print x\nPROC y\nzzz", "pr" matches "Pr" at 0 and "PR" at 8, after the 7-character first
    // line and its newline; position 3 is the 'n' of "Print".
    view.setTextKeepingScroll(QStringLiteral("Print x\nPROC y\nzzz"));
    EXPECT_FALSE(view.findNextAction()->isEnabled());  // empty search text
    EXPECT_TRUE(view.errorFrame()->isValid());

    view.setSearchText(QStringLiteral("pr"));
    EXPECT_TRUE(view.hasMatches());
    EXPECT_TRUE(isHighlighted(view.textEdit(), 0));
    EXPECT_TRUE(isHighlighted(view.textEdit(), 8));
    EXPECT_FALSE(isHighlighted(view.textEdit(), 3));
    EXPECT_TRUE(view.findNextAction()->isEnabled());
    EXPECT_TRUE(view.findPreviousAction()->isEnabled());
    EXPECT_TRUE(view.errorFrame()->isValid());

    view.setSearchText(QStringLiteral("absent"));
    EXPECT_FALSE(view.hasMatches());
    EXPECT_TRUE(frameIsRed(view.errorFrame()));
    EXPECT_FALSE(view.findNextAction()->isEnabled());
    EXPECT_FALSE(view.findPreviousAction()->isEnabled());
    EXPECT_FALSE(isHighlighted(view.textEdit(), 0));

    // Clearing the search removes the red border even though nothing matches.
    view.setSearchText(QString());
    EXPECT_TRUE(view.errorFrame()->isValid());
    EXPECT_FALSE(view.findNextAction()->isEnabled());
}

TEST(KvSearchableTextView, HighlightsExactlyTheOccurrencesFindStepsTo)
{
    const QString nbsp(QChar::Nbsp);
    const QString longLine(600, u'x');
    const struct
    {
        QString text;
        QString search;
    } cases[] = {
        {QStringLiteral("aaaaa\naa"), QStringLiteral("aa")},           // next one after the end of the last
        {QStringLiteral("aaaaa"), QStringLiteral("aaa")},               // overlapping candidates
        {QStringLiteral("x AB\nab\n\nAb"), QStringLiteral("ab")},      // line ends, an empty line, the very end
        {QStringLiteral("ab\nab\n"), QStringLiteral("ab")},             // at both ends of a line, empty last line
        {QStringLiteral("a") + nbsp + QStringLiteral("b a b"), QStringLiteral("a b")},  // no-break space as space
        {QStringLiteral("a") + nbsp + QStringLiteral("b"), QStringLiteral("a") + nbsp + QStringLiteral("b")},
        {QStringLiteral("\u00c4rger \u00e4rger"), QStringLiteral("\u00e4r")},         // case beyond ASCII
        {QStringLiteral("\u212aelvin Kelvin MA\u017f\u017f \u0130stanbul"), QStringLiteral("ss")},  // folds to ASCII
        {QStringLiteral("\u212aelvin Kelvin \u0130stanbul istanbul"), QStringLiteral("kelvin")},
        {QStringLiteral("\u0130stanbul istanbul \u0131stanbul"), QStringLiteral("istanbul")},
        {longLine + QStringLiteral("\u212aELVIN kelvin"), QStringLiteral("KELVIN")},  // a long line
        {QStringLiteral("\U00010400x \U00010428X"), QStringLiteral("\U00010428x")},  // beyond 16 bits
        {QStringLiteral("ab\nab"), QStringLiteral("b\na")},             // never across lines
        {QStringLiteral("ab\nab"), QStringLiteral("b") + QChar(QChar::ParagraphSeparator) + QStringLiteral("a")},
        {QStringLiteral("abc"), QString()},                             // empty search
        {QStringLiteral("ab"), QStringLiteral("abc")},                  // longer than the text
        {QString(), QStringLiteral("a")},
    };
    for (const auto &c : cases) {
        KvSearchableTextView view;
        view.setTextKeepingScroll(c.text);
        QTextDocument *document = view.textEdit()->document();
        const auto formatAt = [&](int at) {
            QTextCursor cursor(document);
            cursor.setPosition(at + 1);
            return cursor.charFormat();
        };
        // The text's own format, and that with the highlight merged in.
        const QTextCharFormat plain = QTextCursor(document).charFormat();
        QTextCharFormat highlight = plain;
        highlight.setBackground(QBrush(Qt::yellow, Qt::SolidPattern));
        highlight.setForeground(QBrush(Qt::black, Qt::SolidPattern));
        highlight.setFontWeight(700);

        view.setSearchText(c.search);
        // characterCount counts the block separator that always ends the document, so one is
        // subtracted: "aaaaa" gives five flags, and an empty text gives none.
        QList<bool> expected(document->characterCount() - 1, false);
        // Each search starts at the previous selection end, so matches never overlap: "aaa" in
        // "aaaaa" marks 0 to 2 and leaves 3 and 4 unmarked.
        for (QTextCursor found = document->find(c.search, 0); !found.isNull();
             found = document->find(c.search, found)) {
            for (int at = found.selectionStart(); at < found.selectionEnd(); ++at)
                expected[at] = true;
        }
        EXPECT_EQ(view.hasMatches(), expected.contains(true)) << c.text.toStdString();
        for (int at = 0; at < expected.size(); ++at) {
            // Block separators are skipped, so only characters within a line are compared.
            if (document->characterAt(at) == QChar::ParagraphSeparator)
                continue;
            EXPECT_EQ(isHighlighted(view.textEdit(), at), expected[at]) << c.text.toStdString() << " at " << at;
            // The full format must equal the plain format with exactly the three highlight
            // properties merged in, so the view may change no other property.
            EXPECT_EQ(formatAt(at), expected[at] ? highlight : plain) << c.text.toStdString() << " at " << at;
        }
    }
}

TEST(KvSearchableTextView, FindWrapsAroundBothWays)
{
    KvSearchableTextView view;
    // "ab" matches at 0, at 3 ("AB") and at 6, the start of the second line.
    view.setTextKeepingScroll(QStringLiteral("ab AB\nab"));
    view.setSearchText(QStringLiteral("ab"));
    const auto selectionStart = [&] { return view.textEdit()->textCursor().selectionStart(); };

    view.findNext();
    EXPECT_EQ(selectionStart(), 0);
    view.findNext();
    EXPECT_EQ(selectionStart(), 3);
    view.findNext();
    EXPECT_EQ(selectionStart(), 6);
    view.findNext();  // last to first
    EXPECT_EQ(selectionStart(), 0);
    view.findPrevious();  // first to last
    EXPECT_EQ(selectionStart(), 6);
    view.findPrevious();
    EXPECT_EQ(selectionStart(), 3);
    // The selection covers the document's own text, so a case-differing match is selected as "AB".
    EXPECT_EQ(view.textEdit()->textCursor().selectedText(), QStringLiteral("AB"));
}

TEST(KvSearchableTextView, ReplacingTextKeepsScrollAndHighlight)
{
    KvSearchableTextView view;
    view.resize(300, 200);
    view.show();
    view.setTextKeepingScroll(manyLines(400));
    view.setSearchText(QStringLiteral("preview"));
    QScrollBar *bar = view.textEdit()->verticalScrollBar();
    EXPECT_EQ(bar->value(), 0);  // typing scrolls to the start
    // Half of the maximum puts the view well away from both ends, so the check after the
    // replacement cannot pass by chance.
    bar->setValue(bar->maximum() / 2);
    const int kept = bar->value();
    ASSERT_GT(kept, 0);

    const QString replaced = QStringLiteral("first\n") + manyLines(400);
    // One line is added at the top; the test expects the same scrollbar value, not a value shifted
    // by the added line.
    view.setTextKeepingScroll(replaced);
    EXPECT_EQ(bar->value(), kept);
    EXPECT_TRUE(view.hasMatches());
    // The search is applied again to the new text, while "first" at position 0 stays unmarked.
    EXPECT_TRUE(isHighlighted(view.textEdit(), replaced.indexOf(QStringLiteral("preview"))));
    EXPECT_FALSE(isHighlighted(view.textEdit(), 0));

    view.setSearchText(QStringLiteral("line 30"));
    // A new search text returns the scrollbar to 0, as the first search did.
    EXPECT_EQ(bar->value(), 0);
}

TEST(KvSearchableTextView, FindKeyFocusesSearchFieldWithTextSelected)
{
    QWidget window;
    auto *view = new KvSearchableTextView(&window);
    window.resize(300, 200);
    window.show();
    // Focus and key events only reach the widgets once the window is active; the view is owned by
    // the window.
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    view->setTextKeepingScroll(QStringLiteral("alpha beta"));
    view->setSearchText(QStringLiteral("beta"));
    view->textEdit()->setFocus();
    ASSERT_TRUE(view->textEdit()->hasFocus());

    const QKeySequence find = QKeySequence::keyBindings(QKeySequence::Find).value(0);
    // On a platform with no binding for Find the key sequence would be empty, and the test stops
    // here.
    ASSERT_FALSE(find.isEmpty());
    // The key goes to the text edit, a child of the view, which the WidgetWithChildrenShortcut
    // context requires for the find action to fire.
    QTest::keySequence(view->textEdit(), find);
    QLineEdit *field = view->searchBox()->lineEdit();
    EXPECT_TRUE(field->hasFocus());
    EXPECT_EQ(field->selectedText(), QStringLiteral("beta"));
}
