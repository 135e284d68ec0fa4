/*
 * Tests MacroEvaluator, which expands "$$NAME$$" and "$$NAME:arg:...$$" sequences against a
 * FakeEnv and an optional FakeProject. The evaluator either appends text or appends whole
 * arguments, and appends error lines in both cases. It returns 0 on success, 1 when a lookup
 * marked as tolerant finds nothing, and 2 on any other failure. Predefined values take precedence
 * over built-in names. The fixture's project path is only known at run time, so expected strings
 * write it as "<P>" and expand() puts in the real path before comparing. The last test goes
 * through the global API seam, where the evaluator must be installed before expansion works and is
 * reset afterwards.
 */
#include "query/core/macroevaluator.h"

#include "query/api/macroexpansion.h"
#include "query/api/tool.h"
#include "tests/query/macrofakes.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <optional>

using namespace tessaly::zel::zelqueryapi;
using querytest::FakeEnv;
using querytest::FakeProject;

namespace {

using Values = QMap<QString, QString>;

// A project whose folder name holds "$$", "\$", ":" and blanks, with one file in it.
class MacroEvaluatorTest : public ::testing::Test
{
protected:
    // The odd folder name means any rescanning, unescaping or splitting of an inserted value would
    // make the output differ from the plain path.
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        project.path = root.filePath(QStringLiteral("my proj $$DEVICE$$ \\$x:y"));
        // The single file gives FINDFILE exactly one possible match.
        ASSERT_TRUE(querytest::writeFile(project.path + QStringLiteral("/main.c")));
        // These feed ADDITIONAL_DEVICES and MPN_LIST_OPT in the argument tests.
        project.extraDevices = {QStringLiteral("A"), QStringLiteral("B")};
        project.mpns = {QStringLiteral("M1"), QStringLiteral("M2")};
    }

    QString expand(const QString &text) const
    {
        QString out = text;
        return out.replace(QStringLiteral("<P>"), project.path);
    }

    QTemporaryDir root;
    FakeProject project;
    FakeEnv env;
};

TEST_F(MacroEvaluatorTest, ScansSequencesEscapesAndFailures)
{
    struct Case
    {
        const char *input;
        Values predefined;
        bool inProject;
        int status;
        const char *output;
        const char *errors;
    };
    // A backslash only escapes "$", and a lone "$" stays literal. Names are case-sensitive, even
    // when a predefined value differs only in case. Scanning stops at the first failing sequence:
    // "A $$PROJECT_DIR$$ B $$BAD$$ C" leaves "A <P> B " in the output and never appends " C". Each
    // error message quotes the whole input after the colon.
    const Case cases[] = {
        {"", {}, true, 0, "", ""},
        {"plain text", {}, true, 0, "plain text", ""},
        {"price \\$5", {}, true, 0, "price $5", ""},
        {"a\\b", {}, true, 0, "a\\b", ""},
        {"cost $", {}, true, 0, "cost $", ""},
        {"$", {}, true, 0, "$", ""},
        {"a $ b", {}, true, 0, "a $ b", ""},
        {"$$$$", {}, true, 2, "", "empty pseudo variable sequence '$$$$' is not allowed: $$$$\n"},
        {"x $$$$ y", {}, true, 2, "x ", "empty pseudo variable sequence '$$$$' is not allowed: x $$$$ y\n"},
        {"$$$", {}, true, 2, "", "missing trailing '$$' characters: $$$\n"},
        {"x $$PROJECT_DIR", {}, true, 2, "x ", "missing trailing '$$' characters: x $$PROJECT_DIR\n"},
        {"$$PROJECT_DIR$", {}, true, 2, "", "missing trailing '$$' characters: $$PROJECT_DIR$\n"},
        {"$$PROJECT_DIR\\$$", {}, true, 2, "", "missing trailing '$$' characters: $$PROJECT_DIR\\$$\n"},
        {"$$UNKNOWN$$", {}, true, 2, "", "pseudo variable 'UNKNOWN' is not a valid value\n"},
        {"$$project_dir$$", {}, true, 2, "", "pseudo variable 'project_dir' is not a valid value\n"},
        {"$$APP_INFO$$", {}, true, 2, "", "pseudo variable 'APP_INFO' is not a valid value\n"},
        {"$$:x$$", {}, true, 2, "", "pseudo variable '' is not a valid value\n"},
        {"$$PROJECT_DIR$$", {}, true, 0, "<P>", ""},
        {"$$PROJECTDIR$$/$$DEVICE$$!", {}, true, 0, "<P>/DEV1!", ""},
        // "\$" inside a sequence reaches the handler as "$".
        {"$$FINDDIR:a\\$b:all:full:error$$", {}, true, 2, "",
         "did not found a directory that matched the expressions 'a$b'.\n"},
        // An empty first argument is an argument: the empty pattern matches the one file.
        {"$$FINDFILE::all:relative$$", {}, true, 0, "main.c", ""},
        {"$$FINDFILE::all$$", {}, true, 2, "",
         "invalid number of arguments for 'FINDFILE' pseudo variable, expected 3 (regexp, search_scope and "
         "return_type), got 2\n"},
        // A predefined name wins, arguments and all; its value is never scanned.
        {"$$DEVICE:x:y$$", {{"DEVICE", "mine"}}, false, 0, "mine", ""},
        {"[$$CONFIG_FILE$$]", {{"CONFIG_FILE", "a$$DEVICE$$:\\$b"}}, true, 0, "[a$$DEVICE$$:\\$b]", ""},
        {"$$project_dir$$", {{"PROJECT_DIR", "x"}}, true, 2, "", "pseudo variable 'project_dir' is not a valid value\n"},
        {"$$DEVICE:x$$", {}, false, 2, "",
         "invalid number of arguments for 'DEVICE' pseudo variable, expected 0 (), got 1,'DEVICE' must be used in "
         "the context of a project.\n"},
        {"A $$PROJECT_DIR$$ B $$BAD$$ C", {}, true, 2, "A <P> B ", "pseudo variable 'BAD' is not a valid value\n"},
        {"A $$FINDDIR:none:all:full:ignore$$ B", {}, true, 1, "A ", "\n"},
        {"$$FINDFILE:none:all:full$$", {}, true, 1, "", "No files found that match the expression given\n"},
    };
    // Each case gets a new evaluator so predefined values do not carry over, and a null project
    // tests names that need one.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.input);
        MacroEvaluator evaluator(&env, c.inProject ? &project : nullptr);
        evaluator.predefinedValues = c.predefined;
        QString output;
        QString errors;
        EXPECT_EQ(evaluator.evaluate({}, QString::fromUtf8(c.input), output, errors), c.status);
        EXPECT_EQ(output, expand(QString::fromUtf8(c.output)));
        EXPECT_EQ(errors, QString::fromUtf8(c.errors));
    }
}

TEST_F(MacroEvaluatorTest, AppendsToOutputAndErrorsWithoutClearingThem)
{
    MacroEvaluator evaluator(&env, &project);
    QString output = QStringLiteral("pre:");
    QString errors = QStringLiteral("old\n");
    // Output and errors are appended to, not replaced; the failing $$NOPE$$ adds only its error
    // line and leaves "pre:DEV1" as it was.
    EXPECT_EQ(evaluator.evaluate({}, QStringLiteral("$$DEVICE$$"), output, errors), MacroEvaluator::Ok);
    EXPECT_EQ(evaluator.evaluate({}, QStringLiteral("$$NOPE$$"), output, errors), MacroEvaluator::Error);
    EXPECT_EQ(output, QStringLiteral("pre:DEV1"));
    EXPECT_EQ(errors, QStringLiteral("old\npseudo variable 'NOPE' is not a valid value\n"));
}

TEST_F(MacroEvaluatorTest, CopyEvaluatesLikeTheOriginalAfterItIsGone)
{
    std::optional<MacroEvaluator> original;
    original.emplace(&env, &project);
    original->predefinedValues = {{QStringLiteral("OUT"), QStringLiteral("o.txt")}};
    // The copy must keep its own predefined values and the environment and project it points to,
    // because the original is destroyed before the copy is used.
    const MacroEvaluator copy(*original);
    original.reset();
    QString output;
    QString errors;
    EXPECT_EQ(copy.evaluate({}, QStringLiteral("$$OUT$$ $$DEVICE$$"), output, errors), MacroEvaluator::Ok);
    EXPECT_EQ(output, QStringLiteral("o.txt DEV1"));
    // The copy still reports the built-in names, 18 of them.
    EXPECT_EQ(copy.registeredNames().size(), 18);
}

TEST_F(MacroEvaluatorTest, ArgumentFormKeepsEveryValueWhole)
{
    // CFGARGS searches these files under the project folder.
    querytest::writeFile(project.path + QStringLiteral("/cfg/board.cfgx"));
    querytest::writeFile(project.path + QStringLiteral("/cfg/top.modus"));
    const QString library = root.filePath(QStringLiteral("lib one"));
    // With this kind, DEVICE_SUPPORT_LIB_OPT produces "--library" followed by devicesupport.xml in
    // the library folder, written "<L>" in the cases.
    project.libraryKind = ProjectInfo::DeviceSupportLibraries;
    project.libraries = {library};
    // The values hold blanks, "$$", "\$", ":" and an empty string, to show that inserted values
    // are never split or rescanned.
    const Values values{{"FILE", "my file.c"}, {"OUT", "a$$DEVICE$$b"}, {"ESC", "\\$ and :"}, {"EMPTY", ""}};

    struct Case
    {
        const char *input;
        int status;
        QStringList arguments;
    };
    // Only blanks written in the template split arguments. "$$EMPTY$$" alone gives one empty
    // argument, while an empty template gives none. "\\$$$EMPTY$$" reads as an escaped "$"
    // followed by an empty value. "%space" splits the device list into separate arguments, so text
    // around the sequence joins the first and last devices, as in "xA" and "By". An empty CFGARGS
    // option drops the option word before the design file.
    const Case cases[] = {
        {"--in $$FILE$$ --out $$OUT$$", 0, {"--in", "my file.c", "--out", "a$$DEVICE$$b"}},
        {"$$ESC$$", 0, {"\\$ and :"}},
        {"-p$$PROJECT_DIR$$/x", 0, {"-p<P>/x"}},
        {"$$FILE$$$$OUT$$", 0, {"my file.ca$$DEVICE$$b"}},
        {"$$EMPTY$$", 0, {""}},
        {"\\$$$EMPTY$$", 0, {"$"}},
        {"  a   b  ", 0, {"a", "b"}},
        {"", 0, {}},
        {"$$DEVICE_SUPPORT_LIB_OPT$$", 0, {"--library", "<L>/devicesupport.xml"}},
        {"$$MPN_LIST_OPT$$", 0, {"--check-mpn-list", "M1,M2"}},
        {"$$CFGARGS:board\\.cfgx:top.modus:board.cfgx:--design:--config:all$$", 0,
         {"--design", "<P>/cfg/top.modus", "--config", "<P>/cfg/board.cfgx"}},
        {"$$CFGARGS:board\\.cfgx:top.modus:board.cfgx::--config:all$$", 0,
         {"<P>/cfg/top.modus", "--config", "<P>/cfg/board.cfgx"}},
        {"$$ADDITIONAL_DEVICES:%space$$", 0, {"A", "B"}},
        {"$$ADDITIONAL_DEVICES:,$$", 0, {"A,B"}},
        {"x$$ADDITIONAL_DEVICES:%space$$y", 0, {"xA", "By"}},
        // A literal blank in the template separates, even inside what looks like a sequence.
        {"$$ADDITIONAL_DEVICES: $$", 2, {}},
        {"ok $$BAD$$", 2, {}},
        {"$$PROJECT_DIR$$ $$FINDDIR:none:all:full:ignore$$", 1, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.input);
        MacroEvaluator evaluator(&env, &project);
        evaluator.predefinedValues = values;
        // The list starts with "keep" to show results are appended; on any nonzero status nothing
        // is added, not even the text before the failing sequence.
        QStringList arguments{QStringLiteral("keep")};
        QString errors;
        EXPECT_EQ(evaluator.evaluateArguments({}, QString::fromUtf8(c.input), arguments, errors), c.status);
        QStringList expected{QStringLiteral("keep")};
        for (const QString &argument : c.arguments)
            expected.append(expand(argument).replace(QStringLiteral("<L>"), library));
        EXPECT_EQ(arguments, expected);
        EXPECT_EQ(errors.isEmpty(), c.status == 0);
        // A failure leaves exactly one error line.
        EXPECT_EQ(errors.count(QLatin1Char('\n')), c.status == 0 ? 0 : 1) << errors.toStdString();
    }
}

TEST_F(MacroEvaluatorTest, OptionNamesOutsideAProjectGiveNoArgumentAndEmptyText)
{
    // Without a project both option names expand to nothing: no argument, empty text and no error.
    MacroEvaluator evaluator(&env, nullptr);
    QStringList arguments;
    QString output;
    QString errors;
    EXPECT_EQ(evaluator.evaluateArguments({}, QStringLiteral("a $$DEVICE_SUPPORT_LIB_OPT$$ $$MPN_LIST_OPT$$ b"),
                                          arguments, errors),
              MacroEvaluator::Ok);
    EXPECT_EQ(evaluator.evaluate({}, QStringLiteral("[$$DEVICE_SUPPORT_LIB_OPT$$$$MPN_LIST_OPT$$]"), output, errors),
              MacroEvaluator::Ok);
    EXPECT_EQ(arguments, QStringList({"a", "b"}));
    EXPECT_EQ(output, QStringLiteral("[]"));
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(MacroEvaluatorTest, ApiSeamFailsUntilTheEvaluatorIsInstalled)
{
    // Clearing the global expanders gives a known starting state whatever earlier tests installed.
    setMacroExpanders({}, {});
    MacroContext context;
    context.environment = &env;
    context.project = &project;
    context.variables = {{QStringLiteral("OUT"), QStringLiteral("out file")}};
    QString output;
    QString errors;
    QStringList arguments;
    EXPECT_EQ(expandMacroText(context, QStringLiteral("$$OUT$$"), output, errors), MacroFailed);
    EXPECT_EQ(errors, QStringLiteral("pseudo variables cannot be expanded: no evaluator is installed\n"));

    installMacroEvaluator();
    // Only the errors are cleared, so output accumulates across the calls below.
    errors.clear();
    EXPECT_EQ(expandMacroText(context, QStringLiteral("$$OUT$$ $$DEVICE$$"), output, errors), MacroExpanded);
    EXPECT_EQ(expandMacroArguments(context, QStringLiteral("-o $$OUT$$ $$MPN_LIST_OPT$$"), arguments, errors),
              MacroExpanded);
    // TOOLDIR needs a tool in the context, which is not set here, so the call fails and adds
    // nothing to the output.
    EXPECT_EQ(expandMacroText(context, QStringLiteral("$$TOOLDIR:absolute$$"), output, errors), MacroFailed);
    // Reset before the checks so later tests again find no evaluator installed.
    setMacroExpanders({}, {});

    // The output holds only the first expansion, because the failing TOOLDIR call appended
    // nothing.
    EXPECT_EQ(output, QStringLiteral("out file DEV1"));
    EXPECT_EQ(arguments, QStringList({"-o", "out file", "--check-mpn-list", "M1,M2"}));
    EXPECT_EQ(errors, QStringLiteral("'TOOLDIR' must be used in the context of a tool.\n"));
}

} // namespace
