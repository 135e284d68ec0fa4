/*
 * Checks how a Program turns its profile templates into argument lists for a ProgramRunner. The
 * fixture installs the macro evaluator before each test and clears the expanders afterwards;
 * makeProgram adds a fresh program "conv" to one shared tool per case. Templates are split into
 * tokens on blanks before macros expand, so a value with spaces stays one argument and its "$$"
 * text is not expanded again. A refused request returns no runner and records its error once, and
 * runners need a program owned by a shared pointer.
 */
#include "query/api/macroexpansion.h"
#include "query/api/program.h"
#include "query/api/programrunner.h"
#include "query/api/queryapierrorlist.h"
#include "query/api/tool.h"
#include "query/core/macroevaluator.h"
#include "tests/query/macrofakes.h"
#include "tests/query/querytestutils.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace tessaly::zel::zelqueryapi;

namespace {

class ProgramProfiles : public ::testing::Test
{
protected:
    // Templates can only be expanded once the evaluator is installed; TearDown empties the
    // expanders so later tests start without it.
    void SetUp() override { installMacroEvaluator(); }
    void TearDown() override { setMacroExpanders({}, {}); }

    // A program "conv" with the given templates; empty ones are absent.
    std::shared_ptr<const Program> makeProgram(const QString &newFile, const QString &openFile,
                                               const QString &exportMemory, const QString &generatorArgs)
    {
        // Each call adds another program with the same short name to m_tool and returns the last
        // one added, which is this new one. The code generator "gen" carries the generator
        // template.
        Program program(m_tool, "conv-id", "Converter", "conv", "none");
        program.setShortName("conv");
        program.setNewFile(newFile);
        program.setOpenFile(openFile);
        program.setExportMemory(exportMemory);
        program.addCodeGenerator({"gen", {}, {}, generatorArgs, {}});
        m_tool->addProgram(program);
        return m_tool->programs().last();
    }

    std::shared_ptr<Tool> m_tool = std::make_shared<Tool>("t", "tool", QDir("/opt/tool"));
    querytest::FakeEnv m_env;
};

} // namespace

TEST_F(ProgramProfiles, BuildsArgumentsTokenWise)
{
    // The caller values hold a blank, "$$" text and an empty string, to show that values go in
    // whole, are not expanded again, and can vanish.
    const QMap<QString, QString> callerValues{{"CONFIG_FILE", "/my designs/a b.velden"},
                                              {"OUTPUT_FILE", "out $$X$$ file"},
                                              {"EMPTY", ""}};
    // A second program whose generator is passed in the case that must be refused.
    const auto other = makeProgram("x", "x", "x", "x");
    struct Case
    {
        const char *name;
        QString newFile, openFile, exportMemory;
        ProgramProfile profile;
        bool useOtherGenerator;
        std::optional<QStringList> arguments; // none: refused
        QString error;
    };
    // An empty template means the program lacks that profile. Runs of blanks give no empty tokens,
    // and a token that expands to nothing is dropped, so "$$EMPTY$$" gives an empty list. Text
    // glued to a macro stays in its token. A profile value outside the enum gives an empty list
    // with no error.
    const Case cases[] = {
        {"new missing", "", "o", "e", ProgramProfile::New, false, std::nullopt,
         "the program 'conv' does not support the 'New' profile"},
        {"open missing", "n", "", "e", ProgramProfile::Open, false, std::nullopt,
         "the program 'conv' does not support the 'Open' profile"},
        {"export missing", "n", "o", "", ProgramProfile::ExportMemory, false, std::nullopt,
         "the program 'conv' does not support the 'ExportMemory' profile"},
        {"export present", "", "", "-c $$CONFIG_FILE$$ -o $$OUTPUT_FILE$$", ProgramProfile::ExportMemory, false,
         QStringList{"-c", "/my designs/a b.velden", "-o", "out $$X$$ file"}, ""},
        {"double blanks", "--new  a   b c", "", "", ProgramProfile::New, false, QStringList{"--new", "a", "b", "c"},
         ""},
        {"empty expansion", "", "$$EMPTY$$", "", ProgramProfile::Open, false, QStringList{}, ""},
        {"glued value", "", "--in=$$CONFIG_FILE$$", "", ProgramProfile::Open, false,
         QStringList{"--in=/my designs/a b.velden"}, ""},
        {"own generator", "", "", "", ProgramProfile::CodeGenerator, false, QStringList{"-g", "out $$X$$ file"}, ""},
        {"other generator", "", "", "", ProgramProfile::CodeGenerator, true, std::nullopt,
         "the program 'conv' does not contain the code generator 'gen'"},
        {"unknown value", "$$NOPE$$", "", "", ProgramProfile::New, false, std::nullopt,
         "the program 'conv', profile 'new' failed macro evaluation - pseudo variable 'NOPE' is not a valid value\n"},
        {"unknown in export", "", "", "$$NOPE$$", ProgramProfile::ExportMemory, false, std::nullopt,
         "the program 'conv', profile 'ExportMemory' failed macro evaluation - pseudo variable 'NOPE' is not a "
         "valid value\n"},
        {"other profile", "", "", "", ProgramProfile(9), false, QStringList{}, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto program = makeProgram(c.newFile, c.openFile, c.exportMemory, "-g $$OUTPUT_FILE$$");
        // Either this program's own generator, or the other program's, which must be refused.
        const auto generator = c.useOtherGenerator ? other->codeGenerators().first()
                                                   : program->codeGenerators().first();
        QueryAPIErrorList errors;
        const auto runner = program->createProfileRunner(c.profile, &m_env, callerValues, errors, generator);
        if (c.arguments) {
            ASSERT_TRUE(runner);
            EXPECT_EQ(runner->arguments(), *c.arguments);
            EXPECT_TRUE(errors.isEmpty()) << querytest::entries(errors).join('|').toStdString();
            EXPECT_EQ(runner->program(), program);
        } else {
            EXPECT_FALSE(runner);
            EXPECT_EQ(querytest::entries(errors), QStringList{"4:" + c.error});
            // The same request again adds nothing.
            EXPECT_FALSE(program->createProfileRunner(c.profile, &m_env, callerValues, errors, generator));
            EXPECT_EQ(errors.size(), 1);
        }
    }
}

TEST_F(ProgramProfiles, CodeGeneratorRunnerGivesTheProjectToTheEvaluation)
{
    querytest::FakeProject project;
    project.path = "/work/my project";
    // PROJECT_DIR comes from the project passed to createCodeGeneratorRunner. Its blank-containing
    // path stays one argument, as does the caller value "a b".
    const auto program = makeProgram("", "", "", "--dir $$PROJECT_DIR$$ $$NAME$$");
    QueryAPIErrorList errors;
    const auto runner = program->createCodeGeneratorRunner(ProgramProfile::CodeGenerator, &m_env, &project,
                                                           {{"NAME", "a b"}}, errors,
                                                           program->codeGenerators().first());
    ASSERT_TRUE(runner) << querytest::entries(errors).join('|').toStdString();
    EXPECT_EQ(runner->arguments(), (QStringList{"--dir", "/work/my project", "a b"}));
}

TEST_F(ProgramProfiles, AppendsToTheCallersArguments)
{
    const auto program = makeProgram("$$A$$ b", "", "", "");
    QStringList arguments{"first"};
    QueryAPIErrorList errors;
    // buildProfileArguments appends to the list it is given and returns true on success; a null
    // project and a null generator are accepted for the New profile.
    EXPECT_TRUE(program->buildProfileArguments(ProgramProfile::New, &m_env, nullptr, arguments, {{"A", "a"}}, errors,
                                               nullptr));
    EXPECT_EQ(arguments, (QStringList{"first", "a", "b"}));
}

TEST_F(ProgramProfiles, ListsTheVariableNamesOfATemplate)
{
    // Names come in template order with duplicates kept and only the part before the first colon;
    // the escaped "\\$5" is skipped. The CodeGenerator profile gives an empty list even though the
    // generator's template names GEN.
    const auto program = makeProgram("$$A$$ x $$B:arg:more$$ \\$5 $$A$$", "$$OPEN$$", "", "$$GEN$$");
    EXPECT_EQ(program->profileVariableNames(ProgramProfile::New), (QStringList{"A", "B", "A"}));
    EXPECT_EQ(program->profileVariableNames(ProgramProfile::Open), QStringList{"OPEN"});
    EXPECT_TRUE(program->profileVariableNames(ProgramProfile::ExportMemory).isEmpty());
    EXPECT_TRUE(program->profileVariableNames(ProgramProfile::CodeGenerator).isEmpty());
}

TEST_F(ProgramProfiles, NeedsAProgramOwnedBySharedPointer)
{
    const auto owned = makeProgram("n", "", "", "");
    // The copy is not held by any shared_ptr, so creating a runner, which takes a shared pointer
    // to the program, throws std::bad_weak_ptr.
    const Program loose(*owned);
    QueryAPIErrorList errors;
    EXPECT_THROW(loose.createProfileRunner(ProgramProfile::New, &m_env, {}, errors), std::bad_weak_ptr);
}
