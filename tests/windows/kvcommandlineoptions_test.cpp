/*
 * Tests KvCommandLineOptions as built by programOptions. They cover lenient rewriting of bad
 * lines, parsed values and paths resolved against kBase, the option table and help text, and the
 * outcome predicted before a line is processed. They also check the report on standard error and
 * in a message box. Help, version and strict errors end the process, so commandLineRole lets the
 * test binary run again as a child with a mode argument. runChild starts that child and returns
 * its exit code and combined output.
 */
#include "tests/common/testutils.h"
#include "toolkit/windows/kvcommandlineoptions.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

using velden::config_toolkit::KvCommandLineOptions;

namespace {

// The start folder for relative paths, so "sub/a.velden" resolves to "/work/start/sub/a.velden".
const QString kBase = QStringLiteral("/work/start");

std::unique_ptr<KvCommandLineOptions> programOptions()
{
    // --design, --library and the check options used by the tests are not added here, so they come
    // with this constructor call. Only --set-device is added on top.
    auto options = std::make_unique<KvCommandLineOptions>(
        QStringLiteral("Provides graphical configuration of hardware peripherals."), true, QDir(kBase));
    options->addSetDeviceOption();
    return options;
}

// Help, version and a strict parse error end the process: they run in a child.
int commandLineRole(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The child is a fresh process, and argv[2] is the mode runChild passes after the role flag.
    // The version is set so "version" mode has a known text to print.
    QCoreApplication::setApplicationVersion(QStringLiteral("5.50.0.1"));
    const QString mode = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    auto options = programOptions();
    QStringList arguments{QStringLiteral("prog")};
    bool lenient = true;
    if (mode == QStringLiteral("help"))
        arguments << QStringLiteral("--help");
    else if (mode == QStringLiteral("help-alias"))
        arguments << QStringLiteral("-?");
    else if (mode == QStringLiteral("version"))
        arguments << QStringLiteral("--version");
    else if (mode == QStringLiteral("help-on-bad-line"))
        arguments << QStringLiteral("--help") << QStringLiteral("--bogus");
    else if (mode == QStringLiteral("strict-error")) {
        arguments << QStringLiteral("--bogus");
        lenient = false;
    }
    // Help, version and a strict error leave the process inside this call. Returning 42 shows the
    // call let the program go on, as "help-on-bad-line" expects.
    options->processArgumentList(arguments, lenient);
    return 42;  // the program goes on
}

// Registered during static initialisation under the name that runChild passes in --kv-child-role.
const bool registered = kvtest::registerChildRole("command-line", commandLineRole);

struct ChildResult
{
    int exitCode = -1;
    QString out;
};

ChildResult runChild(const QString &mode)
{
    QProcess process;
    process.setProgram(kvtest::testBinaryPath());
    process.setArguments({QStringLiteral("--kv-child-role=command-line"), mode});
    process.start();
    // A crash or a kill after the 60 s wait maps to -1, so it never matches an expected code. Both
    // output streams are joined, so the text is found whichever one it went to.
    process.waitForFinished(60000);
    ChildResult result;
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
    return result;
}

} // namespace

TEST(KvCommandLineOptions, LenientCasesTable)
{
    struct Case
    {
        const char *name;
        QStringList arguments;
        QStringList processed;
        QString errors;
        QString designFile;
    };
    const QString prog = QStringLiteral("prog");
    // Worked case: {prog, --bogus, a, b} loses the unknown option, gets "--" before the
    // positionals, and reports two errors. Parsing the result still yields kBase + "/a.velden" as
    // the design file.
    const std::vector<Case> cases = {
        {"two positional arguments parse", {prog, "a.velden", "b.velden"}, {prog, "a.velden", "b.velden"}, {},
         kBase + "/a.velden"},
        {"unknown option with two positional arguments", {prog, "--bogus", "a.velden", "b.velden"},
         {prog, "--", "a.velden", "b.velden"},
         "Unknown option 'bogus'.\nExpected 1 positional argument(s), received 2\n", kBase + "/a.velden"},
        {"option beats positional design", {prog, "--design", "a.velden", "b.velden"},
         {prog, "--design", "a.velden", "b.velden"}, {}, kBase + "/a.velden"},
        {"unknown option keeps the known ones", {prog, "-x", "-d", "sub/a.velden", "--library", "/l"},
         {prog, "-d", "sub/a.velden", "--library", "/l"}, "Unknown option 'x'.\n", kBase + "/sub/a.velden"},
        {"at arguments dropped", {prog, "@resp.txt", "-d", "x.velden", "@more"}, {prog, "-d", "x.velden"}, {},
         kBase + "/x.velden"},
        {"help and flags dropped from a bad line", {prog, "--help", "--bogus", "c.velden"}, {prog, "--", "c.velden"},
         "Unknown option 'bogus'.\n", kBase + "/c.velden"},
        {"empty value kept", {prog, "--design=", "--bogus"}, {prog, "--design", ""}, "Unknown option 'bogus'.\n", {}},
        {"missing value dropped", {prog, "--bogus", "--design"}, {prog}, "Missing value after '--design'.\n", {}},
        {"relative path against the start folder", {prog, "design.velden"}, {prog, "design.velden"}, {},
         kBase + "/design.velden"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto options = programOptions();
        QString errors;
        const QStringList processed = options->lenientArguments(c.arguments, &errors);
        EXPECT_EQ(processed, c.processed);
        if (c.errors.isEmpty())
            EXPECT_TRUE(errors.isEmpty()) << errors.toStdString();
        else
            EXPECT_TRUE(errors.startsWith(c.errors.section(QLatin1Char('\n'), 0, 0))) << errors.toStdString();
        // The positional-count error must appear exactly in the cases that list it.
        EXPECT_EQ(errors.contains(QStringLiteral("Expected 1 positional argument(s), received 2\n")),
                  c.errors.contains(QStringLiteral("Expected")));
        ASSERT_TRUE(options->parse(processed)) << options->errorText().toStdString();
        EXPECT_EQ(options->designFile(), c.designFile);
        // Arguments starting with '@' are dropped, so none may reach the design option's values.
        for (const QString &value : options->values(options->designOptionName))
            EXPECT_FALSE(value.startsWith(QLatin1Char('@')));
    }
}

TEST(KvCommandLineOptions, CheckRequestsAndPathLists)
{
    auto options = programOptions();
    // The values hold blanks around commas, a carriage return and an empty list item.
    ASSERT_TRUE(options->parse({"prog", "--check-mpn-list", "A, B,C\r", "--library", "a,,b", "--check-coprocessors",
                                "P Q"}));
    const auto request = options->mpnCheckRequest();
    ASSERT_TRUE(request.has_value());
    // The MPN list is split at commas and trimmed, which also drops the '\r'. Coprocessors are
    // split at the blank.
    EXPECT_EQ(request->mpnList(), (QStringList{"A", "B", "C"}));
    EXPECT_EQ(request->coprocessorMpns(), (QStringList{"P", "Q"}));
    EXPECT_TRUE(request->mcuMpn().isEmpty());
    // pathListValue skips the empty item between the commas and resolves each part against kBase.
    // pathValue treats the whole value as one path.
    EXPECT_EQ(options->pathListValue(options->libraryOptionName), (QStringList{kBase + "/a", kBase + "/b"}));
    EXPECT_EQ(options->pathValue(options->libraryOptionName), kBase + "/a,,b");

    auto mcuOnly = programOptions();
    ASSERT_TRUE(mcuOnly->parse({"prog", "--check-mcu", "X, Y"}));
    const auto mcu = mcuOnly->mpnCheckRequest();
    ASSERT_TRUE(mcu.has_value());
    // --check-mcu keeps its value whole, comma and blank included, and leaves the other two lists
    // empty.
    EXPECT_EQ(mcu->mcuMpn(), QStringLiteral("X, Y"));
    EXPECT_TRUE(mcu->coprocessorMpns().isEmpty());
    EXPECT_TRUE(mcu->mpnList().isEmpty());

    auto none = programOptions();
    ASSERT_TRUE(none->parse({"prog", "d.velden"}));
    EXPECT_FALSE(none->mpnCheckRequest().has_value());
    EXPECT_FALSE(none->wasGiven(none->outputDirOptionName));
    // wasGiven also takes an option object. Its names match the output-dir option, which the line
    // did not give.
    EXPECT_FALSE(none->wasGiven(QCommandLineOption(QStringList{"o", "output-dir"})));
    EXPECT_TRUE(none->pathListValue(none->libraryOptionName).isEmpty());
}

TEST(KvCommandLineOptions, OptionTableAndNames)
{
    // false with an empty description sets up no options at all.
    KvCommandLineOptions options(QString(), false, QDir(kBase));
    EXPECT_TRUE(options.addedOptionNames().isEmpty());
    EXPECT_FALSE(options.wasGiven(QStringLiteral("design")));
    options.addDesignFileArgument(false);
    EXPECT_EQ(options.positionalArgumentCount(), 0);
    options.addConfigFileArgument();  // a QApplication exists: one positional argument
    EXPECT_EQ(options.positionalArgumentCount(), 1);
    options.addOutputDirOption();
    options.addCleanOption();
    options.addNameOption();
    options.addAppDirOption(QStringLiteral("More."));
    options.addLibraryOption(QStringLiteral("Extra."), false);
    options.addCheckOptions(QStringLiteral("L"), QStringLiteral("M"), QStringLiteral("C"));
    options.addSetDeviceOption();
    // addOption refuses a name already taken; "clean" came from addCleanOption above.
    EXPECT_FALSE(options.addOption(QCommandLineOption(QStringLiteral("clean"))));
    EXPECT_EQ(options.addedOptionNames(),
              (QSet<QString>{"d", "design", "c", "config", "o", "output-dir", "clean", "n", "name", "app-dir", "l",
                             "library", "check-mpn-list", "check-mcu", "check-coprocessors", "set-device"}));
    const QString help = options.helpText();
    // One check option's help is the given text prefixed by a deprecation note naming
    // --check-mpn-list.
    EXPECT_TRUE(help.contains(QStringLiteral("[DEPRECATED] Replaced by --check-mpn-list. M")));
    EXPECT_TRUE(help.contains(QStringLiteral("Extra.")));
    EXPECT_FALSE(help.contains(QStringLiteral("More.")));  // app-dir is hidden
    EXPECT_TRUE(help.contains(QStringLiteral("[config_file]")));

    // "cfg.xml" fills the config file argument, and designFile returns it resolved against kBase.
    ASSERT_TRUE(options.parse({"prog", "--clean", "-o", "gen", "cfg.xml"}));
    EXPECT_TRUE(options.wasGiven(options.cleanOptionName));
    EXPECT_EQ(options.pathValue(options.outputDirOptionName), kBase + "/gen");
    EXPECT_EQ(options.designFile(), kBase + "/cfg.xml");
    // An empty path stays empty instead of turning into kBase.
    EXPECT_TRUE(options.absolutePath(QString()).isEmpty());
    EXPECT_EQ(options.absolutePath(QStringLiteral("/abs/x")), QStringLiteral("/abs/x"));
}

// Every spelling of help and version the parser takes ends the process, as "-?" does; a
// lenient line that does not parse never does.
TEST(KvCommandLineOptions, OutcomeOfALineIsKnownBeforeItIsProcessed)
{
    using Outcome = KvCommandLineOptions::Outcome;
    struct Case
    {
        QStringList arguments;
        bool lenient;
        Outcome outcome;
    };
    // "-hv" and "-h?" are grouped short flags, and "--h" or "--?" spell a short name with two
    // dashes. After "--", "--help" is a positional, and after "--design" it is that option's
    // value. "-help" and "--hel" are not help and fail to parse. A strict line fails only on the
    // bad option, while "-?" still shows help.
    const Case cases[] = {
        {{"--help"}, true, Outcome::EndsWithText},
        {{"-h"}, true, Outcome::EndsWithText},
        {{"--h"}, true, Outcome::EndsWithText},
        {{"-?"}, true, Outcome::EndsWithText},
        {{"--?"}, true, Outcome::EndsWithText},
        {{"--help-all"}, true, Outcome::EndsWithText},
        {{"--version"}, true, Outcome::EndsWithText},
        {{"-v"}, true, Outcome::EndsWithText},
        {{"--v"}, true, Outcome::EndsWithText},
        {{"-hv"}, true, Outcome::EndsWithText},
        {{"-d", "a.velden", "-h?"}, true, Outcome::EndsWithText},
        {{"@resp.txt", "--version"}, true, Outcome::EndsWithText},
        {{"a.velden", "--library", "/l"}, true, Outcome::Starts},
        {{"--", "--help"}, true, Outcome::Starts},
        {{"--design", "--help"}, true, Outcome::Starts},
        {{"--help", "--bogus"}, true, Outcome::StartsAfterReport},
        {{"-help"}, true, Outcome::StartsAfterReport},
        {{"--hel"}, true, Outcome::StartsAfterReport},
        {{"--bogus"}, false, Outcome::EndsWithError},
        {{"-?"}, false, Outcome::EndsWithText},
        {{"a.velden"}, false, Outcome::Starts},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.arguments.join(QLatin1Char(' ')) + (c.lenient ? " (lenient)" : " (strict)")).toStdString());
        auto options = programOptions();
        // outcomeOf only predicts; nothing is processed, so no case ends this test process.
        EXPECT_EQ(options->outcomeOf(QStringList{QStringLiteral("prog")} + c.arguments, c.lenient), c.outcome);
    }
    // "-?" stays out of the help text, which is the parser's own.
    EXPECT_FALSE(programOptions()->helpText().contains(QStringLiteral("-?")));
}

// The box's text as the box shows it: its lines, and the font of the line that holds a text.
struct ShownText
{
    QStringList lines;
    std::function<QFont(const QString &)> fontOf;
};

ShownText shownText(const QMessageBox &box)
{
    // The label showing the box's text supplies the default font, so characters without their own
    // font resolve to it as the box draws them.
    QFont labelFont = box.font();
    for (const QLabel *label : box.findChildren<QLabel *>()) {
        if (label->text() == box.text())
            labelFont = label->font();
    }
    // Shared so the fontOf lambda keeps the document alive after shownText returns.
    auto document = std::make_shared<QTextDocument>();
    document->setDefaultFont(labelFont);
    // The text is rendered the way the box's format says. Markup in the user's input therefore
    // shows as tags only when the box treats it as plain text.
    if (box.textFormat() == Qt::PlainText)
        document->setPlainText(box.text());
    else
        document->setHtml(box.text());
    ShownText shown;
    shown.lines = document->toPlainText().split(QLatin1Char('\n'));
    shown.fontOf = [document](const QString &text) {
        const QTextCursor found = document->find(text);
        // resolve fills unset properties from the default font. A text not found gives a default
        // QFont, so the fixed-pitch check would then test the application font.
        return found.isNull() ? QFont() : found.charFormat().font().resolve(document->defaultFont());
    };
    return shown;
}

QStringList nonEmptyLines(const QStringList &lines)
{
    QStringList kept;
    for (const QString &line : lines) {
        // Blank lines are ignored because the box and the report may space their paragraphs
        // differently.
        if (!line.trimmed().isEmpty())
            kept.append(line);
    }
    return kept;
}

// The report quotes the user's input as it is, never as markup; the help below it keeps its
// columns in the fixed-pitch font.
TEST(KvCommandLineOptions, BadLineIsReportedOnStandardErrorAndInABoxWithTheHelpInAFixedFont)
{
    auto options = programOptions();
    QString boxTitle;
    std::optional<ShownText> shown;
    QTimer closer;
    // Polls every 10 ms for the modal box opened inside processArgumentList. It records the box
    // and accepts it so that call can return.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            shown = shownText(*box);
            boxTitle = box->windowTitle();
            box->accept();
        }
    });
    closer.start(10);
    testing::internal::CaptureStderr();
    // The markup in the option name checks that the user's text is quoted literally on standard
    // error and in the box.
    options->processArgumentList({"prog", "--<b>bogus</b>", "a.velden", "b.velden"}, true);
    const QString stderrText = QString::fromStdString(testing::internal::GetCapturedStderr());

    const QString expected =
        QStringLiteral("Unknown option '<b>bogus</b>'.\nExpected 1 positional argument(s), received 2\n");
    EXPECT_TRUE(stderrText.contains(expected)) << stderrText.toStdString();
    EXPECT_EQ(boxTitle, QStringLiteral("Command line arguments:"));
    ASSERT_TRUE(shown.has_value());
    const QString help = options->helpText();
    // The box must show the errors, then the full help text, line for line apart from blank lines.
    const QStringList reported = (expected + QLatin1Char('\n') + help).split(QLatin1Char('\n'));
    EXPECT_EQ(nonEmptyLines(shown->lines), nonEmptyLines(reported));
    for (const QString &helpLine : {QStringLiteral("Displays version information."),
                                    QStringLiteral("--check-mpn-list <mpn-list>")}) {
        SCOPED_TRACE(helpLine.toStdString());
        // Columns line up when every character is as wide as any other (some monospaced
        // families, such as Noto Sans Mono, do not say they are fixed-pitch).
        const QFontMetricsF metrics(shown->fontOf(helpLine));
        // A narrow and a wide letter must have the same advance, so the help columns line up.
        EXPECT_EQ(metrics.horizontalAdvance(QLatin1Char('i')), metrics.horizontalAdvance(QLatin1Char('W')));
        EXPECT_EQ(metrics.horizontalAdvance(QLatin1Char('.')), metrics.horizontalAdvance(QLatin1Char('m')));
    }
    // Even after the report, the lenient run keeps both positionals, and the first one becomes the
    // design file.
    EXPECT_EQ(options->positionalArguments(), (QStringList{"a.velden", "b.velden"}));
    EXPECT_EQ(options->designFile(), kBase + "/a.velden");
}

TEST(KvCommandLineOptions, HelpAndVersionEndTheProcessWithZero)
{
    struct Case { const char *mode; int exitCode; const char *output; };
    // Help and version exit with 0. Help on a bad line is not honoured: the report is shown and
    // the program goes on (42). A strict error exits with 1.
    const Case cases[] = {
        {"help", 0, "Provides graphical configuration of hardware peripherals."},
        {"help-alias", 0, "Provides graphical configuration of hardware peripherals."},
        {"version", 0, "5.50.0.1"},
        {"help-on-bad-line", 42, "Unknown option 'bogus'."},
        {"strict-error", 1, "Unknown option 'bogus'."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        const ChildResult result = runChild(QString::fromLatin1(c.mode));
        EXPECT_EQ(result.exitCode, c.exitCode) << result.out.toStdString();
        EXPECT_TRUE(result.out.contains(QString::fromLatin1(c.output))) << result.out.toStdString();
    }
}
