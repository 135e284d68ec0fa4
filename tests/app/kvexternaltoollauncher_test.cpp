#include "app/kvexternaltoollauncher.h"
#include "tests/app/kvmodalwatcher.h"
#include "tests/common/qtprinters.h"
#include "tests/design/kvstandinroadtest.h"
#include "tests/windows/kvdialoganswerer.h"
#include "toolkit/notices/kvlocationinfolocation.h"
#include "toolkit/notices/zelcustomtoolview.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUndoStack>
#include <QWidget>

#include <gtest/gtest.h>

#include <map>

namespace {

using namespace velden::config_toolkit;
using velden::base_configurator::launchExternalTool;

// This question is the second box of a launch on a modified design, and comes after the
// confirmation.
const QString kSaveQuestion = QStringLiteral(
    "The configuration has been modified. External tools using this configuration will not allow edits until the "
    "changes have been saved.\nDo you want to save your changes before launching the external tool?");

/// The sample design on the stand-in back end and a tool script that records each run's
/// arguments, one per line, in a file of its own ("run-<pid>.txt").
class ExternalToolLaunch : public kvtest::StandInRoadTest
{
protected:
    void SetUp() override
    {
        StandInRoadTest::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(m_records.isValid());
        m_tool = m_records.filePath(QStringLiteral("record-args"));
        // The script writes to a .tmp file and then renames it to .txt. Because finishedRuns
        // matches only *.txt, a half-written run is never read. $$ is the shell's process id, so
        // every run has its own file.
        writeScript(m_tool, "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > \"" +
                                m_records.path().toUtf8() + "/run-$$.tmp\"\nmv \"" + m_records.path().toUtf8() +
                                "/run-$$.tmp\" \"" + m_records.path().toUtf8() + "/run-$$.txt\"\n");
        makeManager();
        ASSERT_TRUE(m_manager->openFile(m_suite->designPath())) << m_prompts->shownText();
        m_manager->enableUndo();
    }

    static void writeScript(const QString &path, const QByteArray &text)
    {
        kvtest::writeFile(path, text);
        // The owner's execute bit is needed for the script to be started at all.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void modify()
    {
        // Setting dev0's UART baud rate through the manager leaves the design modified, which is
        // what brings up the save question.
        std::map<std::string, std::string> values{{"baudRate", "9600"}};
        ASSERT_TRUE(m_manager
                        ->setParameters(QStringLiteral("dev0"),
                                        makeLocationInfoLocation(QStringLiteral("dev0"), QStringLiteral("uart[0]"), {}),
                                        QStringLiteral("uart[0]"), QStringLiteral("UART 0"), values)
                        .isSuccess());
        ASSERT_TRUE(m_manager->isModified());
    }

    QStringList finishedRuns() const
    {
        return QDir(m_records.path()).entryList({QStringLiteral("run-*.txt")}, QDir::Files);
    }

    /// The arguments of the one run that the launch started (waits for it to finish).
    QStringList awaitRun()
    {
        // The loop waits up to 30 seconds, processing events in 20 ms slices so the launcher's own
        // event handling can run while the script works.
        QDeadlineTimer deadline(30000);
        while (finishedRuns().isEmpty() && !deadline.hasExpired())
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        const QStringList runs = finishedRuns();
        // Exactly one finished run is expected; none, or a leftover from an earlier launch, fails
        // the test.
        if (runs.size() != 1) {
            ADD_FAILURE() << runs.size() << " runs recorded";
            return {};
        }
        const QString text = QString::fromUtf8(kvtest::readFile(m_records.filePath(runs.first())));
        // Skipping empty parts drops only the trailing break. An empty argument still arrives as
        // the line "[]".
        return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    QTemporaryDir m_records;
    QString m_tool;
    QWidget m_window;
};

TEST_F(ExternalToolLaunch, AnEmptyPathShowsOnlyItsBox)
{
    // Cases run first on the saved design and then on a modified one. Either way, an empty path
    // brings up only the one critical box, with no confirmation and no save question.
    for (const bool modified : {false, true}) {
        SCOPED_TRACE(modified ? "modified" : "saved");
        if (modified)
            modify();
        kvtest::DialogAnswerer answers;
        EXPECT_FALSE(launchExternalTool(&m_window, m_manager.get(), ZelCustomToolView(QString(), {"a"})));
        ASSERT_EQ(answers.seen.size(), 1);
        EXPECT_EQ(answers.seen[0].text,
                  "Unable to determine the path of the tool to launch. Check the Notice List for the cause.");
        EXPECT_EQ(answers.seen[0].icon, QMessageBox::Critical);
    }
    // The design is still modified afterwards, so the empty path saved nothing.
    EXPECT_TRUE(m_manager->isModified());
}

TEST_F(ExternalToolLaunch, ArgumentsWithBlanksArriveWholeAfterTheConfirmation)
{
    // The arguments include an inner double blank, an empty string and HTML-like text. Each must
    // be passed and shown exactly as given.
    const QStringList arguments{"--design", "/work/my design.velden", "two  words", "", "<b>x</b>"};
    kvtest::DialogAnswerer answers;
    answers.box(QMessageBox::Yes);
    EXPECT_TRUE(launchExternalTool(&m_window, m_manager.get(), ZelCustomToolView(m_tool, arguments)));
    ASSERT_EQ(answers.seen.size(), 1);
    EXPECT_EQ(answers.seen[0].text, "Launch this external tool?\nProgram: " + m_tool);
    // Plain text keeps "<b>x</b>" from being rendered as markup in either text of the box.
    EXPECT_EQ(answers.seen[0].format, Qt::PlainText);
    EXPECT_EQ(answers.seen[0].informativeFormat, Qt::PlainText);
    EXPECT_EQ(answers.seen[0].informativeText, "Arguments:\n  \"--design\"\n  \"/work/my design.velden\"\n"
                                               "  \"two  words\"\n  \"\"\n  \"<b>x</b>\"");
    EXPECT_EQ(awaitRun(), (QStringList{"[--design]", "[/work/my design.velden]", "[two  words]", "[]", "[<b>x</b>]"}));
    // A successful start puts nothing in the manager's prompts.
    EXPECT_TRUE(m_prompts->shown.empty()) << m_prompts->shownText();
}

TEST_F(ExternalToolLaunch, TheConfirmationShowsEachArgumentOnItsOwnLineAsPassed)
{
    struct Case
    {
        const char *name;
        QStringList arguments;
        QString shown; // the lines after "Arguments:"
    };
    // Each argument is shown on one quoted line with control and layout characters escaped. For
    // example, "a]\n  [b" appears as a single line and so cannot be confused with the two
    // arguments "a]" and "[b".
    const Case cases[] = {
        {"one argument that looks like two", {"a]\n  [b"}, "  \"a]\\n  [b\""},
        {"two arguments", {"a]", "[b"}, "  \"a]\"\n  \"[b\""},
        {"blanks at the ends", {" x ", "\t"}, "  \" x \"\n  \"\\t\""},
        {"quotes and backslashes", {"say \"hi\"", "C:\\dir"}, "  \"say \\\"hi\\\"\"\n  \"C:\\\\dir\""},
        {"breaks a layout would honour", {QString::fromUtf8("a\u2028b\rc\u200bd")},
         "  \"a\\u2028b\\rc\\u200bd\""},
        {"letters of any script stay", {QString::fromUtf8("gr\u00fc\u00dfe \U0001F600")},
         QString::fromUtf8("  \"gr\u00fc\u00dfe \U0001F600\"")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        kvtest::DialogAnswerer answers;
        answers.box(QMessageBox::No);
        EXPECT_FALSE(launchExternalTool(&m_window, m_manager.get(), ZelCustomToolView(m_tool, c.arguments)));
        ASSERT_EQ(answers.seen.size(), 1);
        EXPECT_EQ(answers.seen[0].informativeFormat, Qt::PlainText);
        EXPECT_EQ(answers.seen[0].informativeText, "Arguments:\n" + c.shown);
        // The header line plus one line per argument gives exactly as many line breaks as there
        // are arguments.
        EXPECT_EQ(answers.seen[0].informativeText.count('\n'), c.arguments.size());
    }
    // Every confirmation was answered No, so no run was started.
    EXPECT_TRUE(finishedRuns().isEmpty());
}

TEST_F(ExternalToolLaunch, TheSaveQuestionDecides)
{
    const struct
    {
        QMessageBox::StandardButton answer;
        bool started;
        bool modifiedAfter;
    } cases[] = {
        {QMessageBox::Cancel, false, true},
        {QMessageBox::No, true, true},
        {QMessageBox::Yes, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.answer);
        // Earlier cases' run files are removed, so awaitRun sees only this case's run.
        for (const QString &run : finishedRuns())
            QFile::remove(m_records.filePath(run));
        // The design is modified again only when the previous case saved it.
        if (!m_manager->isModified())
            modify();
        kvtest::DialogAnswerer answers;
        // The first answer is for the confirmation, the second for the save question that follows
        // it.
        answers.box(QMessageBox::Yes).box(c.answer);
        EXPECT_EQ(launchExternalTool(&m_window, m_manager.get(), ZelCustomToolView(m_tool, {c.started ? "x" : "y"})),
                  c.started);
        ASSERT_EQ(answers.seen.size(), 2);
        EXPECT_EQ(answers.seen[1].text, kSaveQuestion);
        EXPECT_EQ(answers.seen[1].buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        EXPECT_EQ(m_manager->isModified(), c.modifiedAfter);
        if (c.started)
            EXPECT_EQ(awaitRun(), QStringList{"[x]"});
    }
    // Runs are cleared at the top of each case, so the file left at the end is the one from the
    // final Yes case.
    EXPECT_TRUE(finishedRuns().size() == 1);
}

TEST_F(ExternalToolLaunch, ADeclinedConfirmationOrARelativePathStartsNothing)
{
    // A tool of the same name beside the design must not be found through the relative path.
    const QString besideDesign = QFileInfo(m_suite->designPath()).absolutePath() + QStringLiteral("/record-args");
    // An executable copy beside the design would be found if the relative name were resolved
    // against the design's folder.
    QFile::copy(m_tool, besideDesign);
    QFile::setPermissions(besideDesign, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    {
        kvtest::DialogAnswerer answers;
        answers.box(QMessageBox::No);
        EXPECT_FALSE(launchExternalTool(&m_window, m_manager.get(), ZelCustomToolView(m_tool, {"declined"})));
        EXPECT_EQ(answers.seen.size(), 1);
    }
    {
        kvtest::DialogAnswerer answers;
        answers.box(QMessageBox::Ok);
        // The relative name is refused with a critical box, which the queued Ok answers, and no
        // confirmation is asked.
        EXPECT_FALSE(launchExternalTool(&m_window, m_manager.get(), ZelCustomToolView("record-args", {"relative"})));
        ASSERT_EQ(answers.seen.size(), 1);
        EXPECT_EQ(answers.seen[0].text,
                  "The path of the tool to launch is not absolute, so the tool is not started:\nrecord-args");
        EXPECT_EQ(answers.seen[0].icon, QMessageBox::Critical);
    }
    // A run that is let through afterwards is the only one recorded.
    kvtest::DialogAnswerer answers;
    answers.box(QMessageBox::Yes);
    EXPECT_TRUE(launchExternalTool(&m_window, m_manager.get(), ZelCustomToolView(m_tool, {"accepted"})));
    // awaitRun fails on more than one run file, so a run from the declined or relative launch
    // would show up here.
    EXPECT_EQ(awaitRun(), QStringList{"[accepted]"});
}

TEST_F(ExternalToolLaunch, AProgramThatCannotStartIsReportedWithTheCommand)
{
    const QString unstartable = m_records.filePath(QStringLiteral("bad-interpreter"));
    // The script exists, so the confirmation is shown, but its interpreter does not, so the start
    // itself fails.
    writeScript(unstartable, "#!/nonexistent/interpreter\n");
    const struct
    {
        QString program;
        int boxes; // the confirmation comes only for a program that exists
    } cases[] = {
        {m_records.filePath(QStringLiteral("missing-tool")), 0},
        {m_records.path(), 0},
        {unstartable, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.program.toStdString());
        // Prompts are cleared so that each case counts only its own warning.
        m_prompts->shown.clear();
        kvtest::DialogAnswerer answers;
        answers.box(QMessageBox::Yes);
        EXPECT_FALSE(launchExternalTool(&m_window, m_manager.get(), ZelCustomToolView(c.program, {"-a", "b c"})));
        EXPECT_EQ(answers.seen.size(), c.boxes);
        ASSERT_EQ(m_prompts->shown.size(), 1u) << m_prompts->shownText();
        EXPECT_EQ(m_prompts->shown[0].kind, "warning");
        EXPECT_EQ(m_prompts->shown[0].text, "Failed to start external command.");
        // The command shown is the program followed by the arguments joined with blanks and
        // unquoted, so "b c" appears as just b c.
        EXPECT_EQ(m_prompts->shown[0].info, c.program + " -a b c");
    }
}

} // namespace
