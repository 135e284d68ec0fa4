/*
 * Writes the header, source and combined texts of the "kvgolden" file and compares them byte for
 * byte with the golden files. Setting KV_CODEGEN_UPDATE_GOLDENS rewrites the goldens first. The
 * goldens are then copied to a temporary folder and built: the C files in strict C11, the header
 * from C++, and the C object linked into a C++ program. The compiler paths come from the
 * KV_C_COMPILER and KV_CXX_COMPILER macros. A last test makes sure a failed compile reports the
 * compiler's own output.
 */
#include "tests/codegen/codegentestsupport.h"
#include "tests/common/testutils.h"
#include "toolkit/codegen/kvcodewriterfile.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velden::config_toolkit::codegen;

namespace {

// Pairs a golden file name with the KvCodeWriterFile member that writes its text, so one loop
// covers all three outputs.
struct Golden
{
    const char *file;
    QString (KvCodeWriterFile::*text)() const;
};

const Golden kGoldens[] = {
    {"kvgolden.h", &KvCodeWriterFile::headerFileText},
    {"kvgolden.c", &KvCodeWriterFile::sourceFileText},
    {"kvgolden_combined.c", &KvCodeWriterFile::combinedFileText},
};

/// Runs the compiler in the folder; the failure shows its output.
::testing::AssertionResult compiles(const QString &compiler, const QStringList &arguments, const QString &folder)
{
    // Merging the channels keeps stderr diagnostics in readAll. A run fails if it takes longer
    // than 120000 ms (two minutes), stops abnormally or exits non-zero.
    QProcess process;
    process.setWorkingDirectory(folder);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(compiler, arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        return ::testing::AssertionFailure()
            << compiler.toStdString() << ' ' << arguments.join(' ').toStdString() << " failed:\n"
            << process.readAll().toStdString() << process.errorString().toStdString();
    }
    return ::testing::AssertionSuccess();
}

} // namespace

TEST(KvCodeWriterGolden, TextsEqualTheGoldenFilesByteForByte)
{
    const std::unique_ptr<KvCodeWriterFile> file = codegentest::makeGoldenFile();
    // When the variable is set, each golden is overwritten with the current text before the
    // comparison, so the comparison then passes.
    const bool update = qEnvironmentVariableIsSet("KV_CODEGEN_UPDATE_GOLDENS");
    for (const Golden &golden : kGoldens) {
        SCOPED_TRACE(golden.file);
        const QString path = codegentest::goldenDir() + QLatin1Char('/') + QLatin1String(golden.file);
        const QByteArray actual = (file.get()->*golden.text)().toUtf8();
        if (update)
            kvtest::writeFile(path, actual);
        // Comparing std::string values lets gtest print both texts when they differ.
        EXPECT_EQ(actual.toStdString(), kvtest::readFile(path).toStdString());
        // Asking again gives the same text: the texts do not change the tree.
        EXPECT_EQ((file.get()->*golden.text)().toUtf8(), actual);
    }
}

TEST(KvCodeWriterGolden, GoldensCompileAsCAndTheHeaderLinksFromCxx)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // kvgolden_types.h and kvgolden_use.cpp are read from the golden folder next to the written
    // files. An empty read stops the test, because every compile below needs them.
    for (const char *name : {"kvgolden.h", "kvgolden.c", "kvgolden_combined.c", "kvgolden_types.h",
                             "kvgolden_use.cpp"}) {
        const QByteArray bytes = kvtest::readFile(codegentest::goldenDir() + QLatin1Char('/') + QLatin1String(name));
        ASSERT_FALSE(bytes.isEmpty()) << name;
        kvtest::writeFile(dir.filePath(QLatin1String(name)), bytes);
    }
    // With -Werror any warning fails the build, except unused ones, which -Wno-unused turns off.
    const QStringList strictC{QStringLiteral("-std=c11"), QStringLiteral("-Wall"), QStringLiteral("-Wno-unused"),
                              QStringLiteral("-Werror"), QStringLiteral("-c")};
    const QString cc = QStringLiteral(KV_C_COMPILER);
    const QString cxx = QStringLiteral(KV_CXX_COMPILER);

    EXPECT_TRUE(compiles(cc, strictC + QStringList{QStringLiteral("kvgolden.c"), QStringLiteral("-o"),
                                                   QStringLiteral("kvgolden.o")},
                         dir.path()));
    EXPECT_TRUE(compiles(cc, strictC + QStringList{QStringLiteral("kvgolden_combined.c"), QStringLiteral("-o"),
                                                   QStringLiteral("kvgolden_combined.o")},
                         dir.path()));
    // The conditional parts compile too.
    EXPECT_TRUE(compiles(cc, strictC + QStringList{QStringLiteral("-DKV_GOLDEN_TRACE"), QStringLiteral("kvgolden.c"),
                                                   QStringLiteral("-o"), QStringLiteral("kvgolden_trace.o")},
                         dir.path()));
    EXPECT_TRUE(compiles(cxx, {QStringLiteral("-std=c++17"), QStringLiteral("-Wall"), QStringLiteral("-Werror"),
                               QStringLiteral("-c"), QStringLiteral("kvgolden_use.cpp"), QStringLiteral("-o"),
                               QStringLiteral("kvgolden_use.o")},
                         dir.path()));
    // C++ names would not resolve against the C object.
    EXPECT_TRUE(compiles(cxx, {QStringLiteral("kvgolden_use.o"), QStringLiteral("kvgolden.o"), QStringLiteral("-o"),
                               QStringLiteral("kvgolden_use")},
                         dir.path()));
}

// The undeclared name must appear in the failure message, which shows that the merged compiler
// output is passed on.
TEST(KvCodeWriterGolden, FailingCompilePrintsTheCompilerOutput)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    kvtest::writeFile(dir.filePath(QStringLiteral("broken.c")), "int broken(void) { return undefined_name; }\n");
    const ::testing::AssertionResult result =
        compiles(QStringLiteral(KV_C_COMPILER), {QStringLiteral("-c"), QStringLiteral("broken.c")}, dir.path());
    EXPECT_FALSE(result);
    EXPECT_NE(std::string(result.message()).find("undefined_name"), std::string::npos) << result.message();
}
