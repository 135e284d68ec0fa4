/*
 * Exercises the plain-text helpers that classify console lines by a level word and move "(Git#N)"
 * job suffixes to the front of lines. It also covers turning simple HTML into console text and
 * wrapping text in an ANSI highlight. Each test walks a table of inputs and expected outputs, with
 * SCOPED_TRACE naming the failing row.
 */
#include "shared/consoletext.h"

#include <gtest/gtest.h>

#include <optional>

using namespace tessaly::zel::shared_toolkit;

namespace {

struct ClassifyCase
{
    const char *line;
    std::optional<int> level;
    const char *text;
};

} // namespace

TEST(ConsoleText, ClassifiesLinesByTheirLeadingLevelWord)
{
    // The level word must open the line, after optional spaces and an optional "Git#N>" prefix. It
    // matches in any case and must be followed, after optional spaces, by a colon; fatal counts as
    // 4 like error. "ERRORS" and level words later in the line do not count. When nothing matches,
    // the out text is overwritten with the whole line, which replaces "stale".
    const ClassifyCase cases[] = {
        {"ERROR: disk full", 4, "disk full"},
        {"  fatal :x", 4, "x"},
        {"Warning:ok", 3, "ok"},
        {"INFO: done", 2, "done"},
        {"Git#3> WARNING: slow", 3, "slow"},
        {"Git#12>error: bad", 4, "bad"},
        {"Note: INFO", std::nullopt, "Note: INFO"},
        {"ERRORS: x", std::nullopt, "ERRORS: x"},
        {"plain output", std::nullopt, "plain output"},
        {"", std::nullopt, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        QString text = QStringLiteral("stale");
        EXPECT_EQ(classifyConsoleLine(QString::fromUtf8(c.line), &text), c.level);
        EXPECT_EQ(text, QString::fromUtf8(c.text));
        EXPECT_EQ(classifyConsoleLine(QString::fromUtf8(c.line)), c.level);
        EXPECT_EQ(isErrorLine(QString::fromUtf8(c.line)), c.level == 4);
        EXPECT_EQ(isWarningLine(QString::fromUtf8(c.line)), c.level == 3);
        EXPECT_EQ(isInfoLine(QString::fromUtf8(c.line)), c.level == 2);
    }
}

TEST(ConsoleText, ClassifiesErrorAndWarningWordsAnywhereInTheLine)
{
    // Here error, warning or fatal followed by a colon may appear anywhere, but not glued to a
    // preceding letter as in "noerror:". The text keeps the whole line unless the line opens with
    // a level word, which is then stripped. An opening INFO gives no level yet is still stripped,
    // as "all good" shows.
    const ClassifyCase cases[] = {
        {"file.c:12: error: x", 4, "file.c:12: error: x"},
        {"compiling warning: x", 3, "compiling warning: x"},
        {"link;FATAL : y", 4, "link;FATAL : y"},
        {"WARNING: strict", 3, "strict"},
        {"INFO: all good", std::nullopt, "all good"},
        {"INFO: then, error: late", 4, "then, error: late"},
        {"noerror: glued", std::nullopt, "noerror: glued"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        QString text;
        EXPECT_EQ(classifyConsoleLineAnywhere(QString::fromUtf8(c.line), &text), c.level);
        EXPECT_EQ(text, QString::fromUtf8(c.text));
    }
}

TEST(ConsoleText, TakesTheGitJobSuffixOffTheLine)
{
    struct Case
    {
        const char *line;
        bool found;
        const char *rest;
        int number;
    };
    // The suffix must end the line, follow whitespace and spell "Git" in that case, and it may
    // have spaces inside the parentheses. On failure both the line and the number (-1) stay
    // untouched.
    const Case cases[] = {
        {"cloning (Git#12)", true, "cloning", 12},
        {"x ( Git#7 )", true, "x", 7},
        {"x (Git#7) trailing", false, "x (Git#7) trailing", -1},
        {"x (git#7)", false, "x (git#7)", -1},
        {"x(Git#7)", false, "x(Git#7)", -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        QString line = QString::fromUtf8(c.line);
        int number = -1;
        EXPECT_EQ(takeGitJobSuffix(line, number), c.found);
        EXPECT_EQ(line, QString::fromUtf8(c.rest));
        EXPECT_EQ(number, c.number);
    }
}

TEST(ConsoleText, MovesGitJobSuffixesToTheFrontOfEachLine)
{
    struct Case
    {
        QString text;
        bool changed;
        QString result;
    };
    // CRLF becomes LF and empty lines vanish in every row. The return value is true only when a
    // suffix moved, as the third row shows, where the text changes but the result is false.
    const Case cases[] = {
        {"cloning (Git#12)", true, "Git#12>cloning"},
        {"a (Git#1)\r\n\r\nb (Git#2)", true, "Git#1>a\nGit#2>b"},
        {"a\r\nb\n\nc", false, "a\nb\nc"},
        {"no suffix", false, "no suffix"},
        {"a (Git#1)\nplain", true, "Git#1>a\nplain"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        QString text = c.text;
        EXPECT_EQ(moveGitJobSuffixes(text), c.changed);
        EXPECT_EQ(text, c.result);
    }
}

TEST(ConsoleText, TurnsHtmlIntoConsoleText)
{
    // The expected target depends on the terminal check, so the expectations hold whether or not
    // the terminal running the test supports ANSI.
    const QString target = terminalSupportsAnsi() ? ansiHighlight("x.html") : QStringLiteral("x.html");
    struct Case
    {
        QString html;
        QString text;
    };
    // Tags and attributes match in any case, order and quoting, and a link becomes "[target]text".
    // p, h2 and div put the text on its own line, li gives "- ", and br and hr give a newline.
    // Whitespace between blocks collapses, inline tags vanish, and entities such as &amp; stay as
    // written.
    const Case cases[] = {
        {"<p>See <a href=\"x.html\">help</a></p>", "\nSee [" + target + "]help\n"},
        {"<P>See <A class='k' HREF = \"x.html\" target=_blank>help</A></P>", "\nSee [" + target + "]help\n"},
        {"Items:<ul><li>one</li><li>two</li></ul>", "Items:\n- one\n- two"},
        {"a<br/>b<BR>c<hr>d", "a\nb\nc\nd"},
        {"<h2>Title</h2>  \n\n  <div>body &amp; more</div>", "\nTitle\nbody &amp; more\n"},
        {"<b>bold</b> <i>it</i>", "bold it"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.html.toStdString());
        EXPECT_EQ(htmlToConsoleText(c.html), c.text);
    }
}

TEST(ConsoleText, HighlightsWithAnsiBoldUnderlineBrightWhite)
{
    // Codes 1, 4 and 97 select bold, underline and bright white, and 0 resets. The second check
    // only asks that the terminal answer is the same on each call.
    EXPECT_EQ(ansiHighlight("x"), QStringLiteral("\x1b[1;4;97mx\x1b[0m"));
    EXPECT_EQ(terminalSupportsAnsi(), terminalSupportsAnsi());
}
