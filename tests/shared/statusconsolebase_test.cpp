/*
 * Tests the StatusConsoleBase logic without a widget, through the SurfaceConsole subclass, which
 * logs every surface call as text and keeps the shown paragraphs with the level colour in force
 * when each one was started. addText and its siblings classify each entry, add level prefixes, set
 * the colour through applyLevelColor, write through appendParagraph, insertPlain or replacePlain,
 * and update per-level counters and the transcript. The cases compare recorded paragraphs,
 * operations, counts and transcript. Other tests cover the stripping done before classification,
 * the log file that mirrors the transcript, and the table that maps severities to levels.
 */
#include "shared/statusconsolebase.h"

#include "query/api/queryapierrorlist.h"
#include "tests/common/qtprinters.h"
#include "tests/common/testutils.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QMap>
#include <QStringList>
#include <QTemporaryDir>

using namespace tessaly::zel::shared_toolkit;

namespace {

// A console whose surface is a list of paragraphs, each with the colour it was written in;
// every surface call is also written to a list of operations.
class SurfaceConsole : public StatusConsoleBase
{
public:
    // One shown paragraph: its text and the level colour applied last when it was started;
    // equality lets whole lists be compared with EXPECT_EQ.
    struct Paragraph
    {
        QString text;
        int color;
        bool operator==(const Paragraph &o) const { return text == o.text && color == o.color; }
    };

    // Clearing drops the paragraphs but keeps color, so the next paragraph takes the colour
    // applied last.
    void clearConsole() override
    {
        paragraphs.clear();
        operations << "clear";
    }
    // A list of paragraphs has no cursor to move, so only the call is logged.
    void moveCursorToEnd() override { operations << "end"; }
    void appendParagraph(const QString &text) override
    {
        paragraphs.append({text, color});
        operations << "append " + text;
    }
    void insertPlain(const QString &text) override
    {
        // With nothing shown yet, inserted text starts a paragraph in the current colour instead
        // of reaching into an empty list.
        if (paragraphs.isEmpty())
            paragraphs.append({QString(), color});
        paragraphs.last().text += text;
        operations << "insert " + text;
    }
    void replacePlain(const QString &text) override
    {
        // Replacing leaves exactly one paragraph, in the current colour.
        paragraphs = {{text, color}};
        operations << "replace " + text;
    }
    void applyLevelColor(const int &level) override
    {
        // The level number itself stands for the colour, so paragraphs can be checked against
        // levels.
        color = level;
        operations << "color " + QString::number(level);
    }

    QMap<int, int> counts() const
    {
        QMap<int, int> result;
        // Walks every level from Normal to Auto and keeps only non-zero counts, so a console with
        // nothing counted gives an empty map equal to Counts().
        for (int level = Normal; level <= Auto; ++level) {
            if (messageCount(level) != 0)
                result.insert(level, messageCount(level));
        }
        return result;
    }

    QList<Paragraph> paragraphs;
    QStringList operations;
    // -1 marks that no colour has been applied yet.
    int color = -1;
};

// Lets gtest print a Paragraph as {text, colour} when a comparison fails.
std::ostream &operator<<(std::ostream &os, const SurfaceConsole::Paragraph &p)
{
    return os << '{' << p.text.toStdString() << ", " << p.color << '}';
}

using P = SurfaceConsole::Paragraph;
using Counts = QMap<int, int>;

} // namespace

TEST(StatusConsoleBase, ClassifiesPrefixesAndCountsToolJobAndQueryLayerLines)
{
    // Short names for the level numbers 0 to 5, in the order Normal, Warning, Problem, Error,
    // Success, Auto, which the paragraph colours are checked against.
    enum : int { N = 0, W = 1, Pr = 2, E = 3, S = 4, A = 5 };
    struct Case
    {
        const char *name;
        QString text;
        int level;
        bool highlighting;
        QList<P> shown;
        Counts counts;
        QString transcript;
    };
    // Problem text is split into lines, and each line becomes an error unless it has a warning
    // word: " disk warning \n" gives WARNING:disk warning, trimmed, plus an empty error paragraph
    // for what follows the line feed. The lines of one entry are joined in the transcript without
    // separators, and one line feed ends the entry. An empty Normal text is not counted, but an
    // empty Problem text counts as an error.
    const Case cases[] = {
        {"untagged error", "disk full", E, true, {{"ERROR:disk full", E}}, {{E, 1}}, "ERROR:disk full\n"},
        {"tagged error", "ERROR: disk full", E, true, {{"ERROR: disk full", E}}, {{E, 1}}, "ERROR: disk full\n"},
        {"fatal tag", "fatal : gone", E, true, {{"fatal : gone", E}}, {{E, 1}}, "fatal : gone\n"},
        {"untagged warning", "low space", W, true, {{"WARNING:low space", W}}, {{W, 1}}, "WARNING:low space\n"},
        {"tagged warning", "Warning: low", W, true, {{"Warning: low", W}}, {{W, 1}}, "Warning: low\n"},
        {"plain output", "cloning into x", N, true, {{"cloning into x", N}}, {{N, 1}}, "cloning into x\n"},
        {"success level", "done", S, true, {{"done", S}}, {{S, 1}}, "done\n"},
        {"auto warning tag", "WARNING: careful", A, true, {{"WARNING: careful", W}}, {{W, 1}},
         "WARNING: careful\n"},
        {"job error line", "Git#3>ERROR: clone failed", A, true, {{"Git#3>ERROR: clone failed", E}}, {{E, 1}},
         "Git#3>ERROR: clone failed\n"},
        {"query-layer manifest error", "Can't find a valid super-manifest.", A, true,
         {{"ERROR:Can't find a valid super-manifest.", E}}, {{E, 1}},
         "ERROR:Can't find a valid super-manifest.\n"},
        {"info tag with error word", "INFO: no error found", A, true, {{"INFO: no error found", A}}, {{A, 1}},
         "INFO: no error found\n"},
        {"error word only quoted", "  copied \"error.txt\" aside  ", A, true,
         {{"copied \"error.txt\" aside", N}}, {{N, 1}}, "copied \"error.txt\" aside\n"},
        {"error word only in a path", "wrote /tmp/failed-builds/x.o", A, true, {{"wrote /tmp/failed-builds/x.o", N}},
         {{N, 1}}, "wrote /tmp/failed-builds/x.o\n"},
        {"quoted line with escaped quotes", "\"build \\\"x\\\" failed\"", A, true, {{"ERROR:build \"x\" failed", E}},
         {{E, 1}}, "ERROR:build \"x\" failed\n"},
        {"lines classified one by one", "fetch failed\nretrying\nSuccessfully created repo", A, true,
         {{"ERROR:fetch failed", E}, {"retrying", N}, {"Successfully created repo", S}}, {{E, 1}, {N, 1}, {S, 1}},
         "ERROR:fetch failedretryingSuccessfully created repo\n"},
        {"unclassified auto text", "nothing special", A, true, {{"nothing special", A}}, {{A, 1}},
         "nothing special\n"},
        {"problem lines", "a\nb\nc", Pr, true, {{"ERROR:a", E}, {"ERROR:b", E}, {"ERROR:c", E}}, {{E, 3}},
         "ERROR:aERROR:bERROR:c\n"},
        {"problem with warning and final line feed", " disk warning \n", Pr, true,
         {{"WARNING:disk warning", W}, {"", E}}, {{W, 1}, {E, 1}}, "WARNING:disk warning\n"},
        {"problem without highlighting", "a\nb", Pr, false, {{"a\nb", Pr}}, {{Pr, 1}}, "a\nb\n"},
        {"success line without highlighting", "Successfully created x\nnext", A, false,
         {{"Successfully created x", S}, {"next", N}}, {{S, 1}, {N, 1}}, "Successfully created xnext\n"},
        {"error without highlighting", "fetch failed", A, false, {{"fetch failed", A}}, {{A, 1}}, "fetch failed\n"},
        {"empty normal text", "", N, true, {{"", N}}, {}, "\n"},
        {"empty problem text", "", Pr, true, {{"", E}}, {{E, 1}}, "\n"},
    };
    // An Auto line takes its level from its tag or its words: a Git#3> job prefix does not hide an
    // ERROR tag, an INFO tag keeps error words from counting, words only inside quotes or paths
    // are ignored, escaped quotes inside a quoted line are unescaped, and a line with nothing to
    // go by stays Auto.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SurfaceConsole console;
        // Without highlighting, Problem text stays one paragraph at its own level and error words
        // are not looked for, yet success lines are still picked out and split from what follows.
        console.setHighlighting(c.highlighting);
        console.addText(c.text, c.level, 0);
        EXPECT_EQ(console.paragraphs, c.shown);
        EXPECT_EQ(console.counts(), c.counts);
        EXPECT_EQ(console.transcript(), c.transcript);
        // errorCount and warningCount equal the Error and Warning entries of the per-level counts;
        // a level missing from the map reads as zero through value().
        EXPECT_EQ(console.errorCount(), c.counts.value(E));
        EXPECT_EQ(console.warningCount(), c.counts.value(W));
    }
}

TEST(StatusConsoleBase, StripsQuotesPathsAndAFinalUrlBeforeClassifying)
{
    // The phrase For Any Warnings Or Errors is removed, as are quoted strings with their quotes
    // and slash-led paths, so a file named fail.txt or a folder named errors does not make a line
    // look like an error.
    const QPair<QString, QString> cases[] = {
        {"Check the log For Any Warnings Or Errors.", "Check the log ."},
        {"copy 'fail.txt' and \"error.c\" now", "copy  and  now"},
        {"see /opt/x-1/fail_2.log and /b", "see  and "},
        // Paths go first: what stays of a URL of path characters is its scheme.
        {"fetched from https://host.example/errors/list", "fetched from https:/"},
        {"ask ftp://\xC3\xBC" "bung.example/x%20y", "ask "},
        {"ftp://\xC3\xBC" "bung.example then error", "ftp://\xC3\xBC" "bung.example then error"},
    };
    SurfaceConsole console;
    for (const auto &c : cases)
        EXPECT_EQ(console.stripForClassification(c.first), c.second) << c.first.toStdString();
    // Tags outrank words: a WARNING or Info tag keeps error words from making a line an error, and
    // an ERROR tag keeps warning words from making it a warning.
    EXPECT_FALSE(console.isErrorText("WARNING: the error is harmless"));
    EXPECT_FALSE(console.isErrorText("Info: failed over"));
    EXPECT_TRUE(console.isErrorText("it is corrupt"));
    EXPECT_FALSE(console.isWarningText("ERROR: warning about it"));
    // Success words are matched whatever their case.
    EXPECT_TRUE(console.isSuccessText("The design WAS SUCCESSFULLY EXPORTED TO x"));
}

TEST(StatusConsoleBase, AddTextSurroundsTheEntryAsItsFlagsSay)
{
    // Test-side names for the flag bits passed to addText; what each bit does is read off the
    // operations the cases record.
    enum : unsigned { Clear = 1, Before = 2, After = 4, NoCopy = 8 };
    struct Case
    {
        unsigned flags;
        QStringList operations;
        QString transcript;
    };
    // With no flags, the colour is set and the entry is appended between two moves to the end.
    // Clear empties the surface first, Before and After add an empty paragraph around the entry,
    // and NoCopy keeps the entry out of the transcript while it is still shown and counted.
    const Case cases[] = {
        {0, {"end", "color 3", "color 3", "append ERROR:x", "end"}, "ERROR:x\n"},
        {Clear | Before | After,
         {"clear", "append ", "color 3", "color 3", "append ERROR:x", "append ", "end"},
         "ERROR:x\n"},
        {NoCopy | After, {"end", "color 3", "color 3", "append ERROR:x", "append ", "end"}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.flags);
        SurfaceConsole console;
        console.addText("x", StatusConsoleBase::Error, c.flags);
        EXPECT_EQ(console.operations, c.operations);
        EXPECT_EQ(console.transcript(), c.transcript);
        // Every flag combination still counts the one error.
        EXPECT_EQ(console.errorCount(), 1);
    }

    // Insert and replace neither move the cursor nor end the transcript's line.
    SurfaceConsole console;
    // insertText keeps the line feed inside the inserted text and adds the WARNING: prefix;
    // replaceText swaps everything shown for a single paragraph.
    console.insertText("low\n", StatusConsoleBase::Warning, 0);
    console.replaceText("all new", StatusConsoleBase::Normal, 0);
    EXPECT_EQ(console.operations,
              (QStringList{"color 1", "insert WARNING:low\n", "color 0", "replace all new"}));
    // The transcript gets both texts exactly as written, with no line feed added after all new.
    EXPECT_EQ(console.transcript(), "WARNING:low\nall new");
    // Another write mode shows and copies nothing, though the text counts.
    console.writeMessage("lost", StatusConsoleBase::Normal, 0, 7);
    EXPECT_EQ(console.paragraphs, (QList<P>{{"all new", 0}}));
    EXPECT_EQ(console.transcript(), "WARNING:low\nall new");
    // One Normal count from replaceText and one from the write-mode-7 message make two.
    EXPECT_EQ(console.messageCount(StatusConsoleBase::Normal), 2);

    // reset(false) clears every counter and leaves highlighting off.
    console.reset(false);
    EXPECT_EQ(console.counts(), Counts());
    EXPECT_FALSE(console.highlighting());
}

TEST(StatusConsoleBase, AddsErrorsDecodedAsUtf8AtTheLevelOfTheirSeverity)
{
    SurfaceConsole console;
    const QString umlauts = QStringLiteral("Gr\u00f6\u00dfe ung\u00fcltig \u2603");
    // Severities 4, 3 and 2 become Error, Warning and Normal, as in the consoleSeverity table
    // below, and each error is shown followed by an empty paragraph in its own colour; the
    // transcript gets one line per error, with the non-ASCII text intact.
    console.addErrors({tessaly::zel::zelqueryapi::QueryAPIError(4, umlauts), tessaly::zel::zelqueryapi::QueryAPIError(3, "old tool"),
                       tessaly::zel::zelqueryapi::QueryAPIError(2, "note")});
    EXPECT_EQ(console.paragraphs, (QList<P>{{"ERROR:" + umlauts, 3},
                                            {"", 3},
                                            {"WARNING:old tool", 1},
                                            {"", 1},
                                            {"note", 0},
                                            {"", 0}}));
    EXPECT_EQ(console.transcript(), "ERROR:" + umlauts + "\nWARNING:old tool\nnote\n");
}

TEST(StatusConsoleBase, MirrorsTheTranscriptIntoItsLogFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QDir folder(dir.path());
    const QString umlaut = QStringLiteral("\u00fc");
    {
        SurfaceConsole console;
        console.addText("before " + umlaut, StatusConsoleBase::Normal, 0);
        console.addText("hidden", StatusConsoleBase::Normal, StatusConsoleBase::NoTranscript);
        // setLogFile writes the transcript so far, then one line feed, in UTF-8; the NoTranscript
        // entry reaches neither the transcript nor the file.
        console.setLogFile(folder, "first.log");
        EXPECT_EQ(console.logFileName(), folder.absoluteFilePath("first.log"));
        EXPECT_EQ(kvtest::readFile(folder.filePath("first.log")), "before \xC3\xBC\n\n");

        // The same file again: kept open, not rewritten.
        console.addText("after", StatusConsoleBase::Warning, 0);
        // The same file named through a different spelling of its folder is recognised, so nothing
        // is written again, and NoTranscript entries still stay out of the file.
        console.setLogFile(QDir(dir.path() + "/."), "first.log");
        console.addText("more", StatusConsoleBase::Normal, StatusConsoleBase::NoTranscript);
        EXPECT_EQ(kvtest::readFile(folder.filePath("first.log")), "before \xC3\xBC\n\nWARNING:after\n");
        EXPECT_EQ(console.transcript(), "before " + umlaut + "\nWARNING:after\n");

        // Another file: the first is left as it was and the transcript starts afresh.
        console.setLogFile(folder, "second.log");
        EXPECT_EQ(console.transcript(), QString());
        console.addText("new", StatusConsoleBase::Normal, 0);
        // A new file also begins with the line feed written when it was set, followed by each
        // later entry.
        EXPECT_EQ(kvtest::readFile(folder.filePath("second.log")), "\nnew\n");
        EXPECT_EQ(kvtest::readFile(folder.filePath("first.log")), "before \xC3\xBC\n\nWARNING:after\n");

        console.clearTranscript();
        EXPECT_EQ(console.transcript(), QString());
        console.closeLogFile();
        EXPECT_EQ(console.logFileName(), QString());
        // After closing, entries still reach the transcript but not the file, which keeps its
        // earlier content.
        console.addText("closed", StatusConsoleBase::Normal, 0);
        EXPECT_EQ(kvtest::readFile(folder.filePath("second.log")), "\nnew\n");

        // A file that cannot be made keeps its name; entries still reach the transcript.
        console.setLogFile(QDir(folder.filePath("missing")), "x.log");
        console.addText("kept", StatusConsoleBase::Normal, 0);
        EXPECT_EQ(console.logFileName(), folder.absoluteFilePath("missing/x.log"));
        EXPECT_FALSE(QFileInfo::exists(folder.filePath("missing")));
        EXPECT_EQ(console.transcript(), "closed\nkept\n");
    }
    // Once the console is gone, only the two files that were opened exist; the failed log left
    // neither a file nor a folder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files, QDir::Name), (QStringList{"first.log", "second.log"}));
}

TEST(StatusConsoleBase, MapsSeveritiesToConsoleLevelsForEveryWriter)
{
    // Severities 0, 1 and 6 give Auto (5), 2 gives Normal, 3 gives Warning, and 4 and 5 give Error
    // (3), which is why addErrors shows severity 4 as an error.
    const int expected[] = {5, 5, 0, 1, 3, 3, 5};
    for (int severity = 0; severity < 7; ++severity)
        EXPECT_EQ(consoleSeverity(severity), expected[severity]) << severity;
}
