/*
 * Drives KvCliCodeGenerator against small shell scripts written into a temporary folder. These
 * "twins" record their arguments, print output, exit with a chosen code, sleep or signal
 * themselves. The fixture attaches each generator to a ToyFileManager, whose path becomes the
 * --config value. The tests check the program path rules, the argument lists, and the failure
 * message built from the status, the command lines and the captured output. They also check the
 * wait limit and the ownership link between manager and generator.
 */
#include "tests/windows/kvconfigtoys.h"

#include "platform/kvprocess.h"
#include "toolkit/windows/kvclicodegenerator.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

using namespace velden::config_toolkit;
using namespace velden::config_toolkit::configtest;
using velden::config_toolkit::config_hw::codegen::KvCliCodeGenerator;

namespace {

class KvCliCodeGeneratorTest : public ::testing::Test
{
protected:
    /// An executable shell script of the given body in the test's folder.
    QString script(const QString &name, const QByteArray &body)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n" + body + "\n");
        file.close();
        // Only the owner gets the execute bit. Without it the twin could not be started, and run
        // would report a start failure instead of the twin's exit code.
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return path;
    }
    /// A twin that writes each argument on a line of its own into "args.txt" and exits with the code.
    QString recordingTwin(int exitCode = 0)
    {
        // printf '%s\n' writes each argument exactly as received, one per line. The whole loop's
        // output is redirected once, so each run replaces args.txt rather than adding to it.
        return script(QStringLiteral("twin"), "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '"
                                                  + dir.filePath(QStringLiteral("args.txt")).toUtf8() + "'\nexit "
                                                  + QByteArray::number(exitCode));
    }
    QStringList recordedArguments() const
    {
        QFile file(dir.filePath(QStringLiteral("args.txt")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        // Every argument ends with a newline, so split leaves one empty element at the end.
        // Removing it leaves exactly the arguments. An argument that holds a newline would come
        // back as two lines.
        lines.removeLast();
        return lines;
    }
    /// A generator for the twin, attached to the manager whose file is the path.
    KvCliCodeGenerator *attached(const QString &twin, const QString &configPath = QStringLiteral("/c/conf.toy"))
    {
        // The path is set before createFor, and the tests expect this exact path as the value
        // after --config.
        manager.path = configPath;
        return KvCliCodeGenerator::createFor(&manager, twin);
    }

    // Holds the twins and args.txt. It is removed with the fixture, so each test starts without a
    // recorded argument file.
    QTemporaryDir dir;
    ToyFileManager manager;
};

QString applicationFolder()
{
    // The folder of the running test binary, against which program names without a folder are
    // placed.
    return QFileInfo(QCoreApplication::applicationFilePath()).absoluteDir().path();
}

} // namespace

TEST_F(KvCliCodeGeneratorTest, ProgramPathRules)
{
    // baseName drops the folder and everything from the first dot. For a binary "/b/kv_tests" an
    // empty name is expected to become "/b/kv_tests-cli".
    const QString base = QFileInfo(QCoreApplication::applicationFilePath()).baseName();
    const struct
    {
        QString given;
        QString expected;
    } cases[] = {
        {QString(), applicationFolder() + QLatin1Char('/') + base + QStringLiteral("-cli")},
        {QStringLiteral("x"), applicationFolder() + QStringLiteral("/x")},
        {QStringLiteral("x.exe"), applicationFolder() + QStringLiteral("/x.exe")},
        {QStringLiteral("sub/x"), applicationFolder() + QStringLiteral("/sub/x")},
        {QStringLiteral("/opt/tool/x"), QStringLiteral("/opt/tool/x")},
    };
    // Empty names, bare names, names with an extension and names with a subfolder all end up under
    // the binary's folder. Only the absolute path is kept as given.
    for (const auto &c : cases)
        EXPECT_EQ(KvCliCodeGenerator(c.given).programPath(), c.expected) << c.given.toStdString();
}

TEST_F(KvCliCodeGeneratorTest, ArgumentsOfGenerateAndCleanAndGenerate)
{
    const QDir out(dir.filePath(QStringLiteral("out")));
    KvCliCodeGenerator *generator = attached(recordingTwin());

    // generate passes --config with the manager's path and then --output-dir with the absolute
    // output folder. cleanAndGenerate adds --clean after these four arguments.
    EXPECT_TRUE(generator->generate(out).isSuccess());
    EXPECT_EQ(recordedArguments(), QStringList({QStringLiteral("--config"), QStringLiteral("/c/conf.toy"),
                                                QStringLiteral("--output-dir"), out.absolutePath()}));

    EXPECT_TRUE(generator->cleanAndGenerate(out).isSuccess());
    EXPECT_EQ(recordedArguments(),
              QStringList({QStringLiteral("--config"), QStringLiteral("/c/conf.toy"), QStringLiteral("--output-dir"),
                           out.absolutePath(), QStringLiteral("--clean")}));
}

TEST_F(KvCliCodeGeneratorTest, PathWithBlankIsQuotedInTheTextButPassedWhole)
{
    const QString config = dir.filePath(QStringLiteral("my conf; $(touch pwned).toy"));
    KvCliCodeGenerator *generator =
        attached(script(QStringLiteral("twin"), "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '"
                                                    + dir.filePath(QStringLiteral("args.txt")).toUtf8()
                                                    + "'\nexit 4"),
                 config);

    // Exit code 4 makes run fail, so the message repeats the whole command line.
    const KvErrorInfo result = generator->run({QStringLiteral("a b"), QStringLiteral("c\td"), QStringLiteral("e")});
    EXPECT_EQ(recordedArguments(), QStringList({QStringLiteral("--config"), config, QStringLiteral("a b"),
                                                QStringLiteral("c\td"), QStringLiteral("e")}));
    EXPECT_FALSE(QFile::exists(QStringLiteral("pwned")));
    const QString program = generator->programPath();
    // The message is "<program>: Failed with exit code N", a blank line, the program on its own
    // line, then the arguments joined by blanks with a closing newline. Only arguments holding a
    // blank or tab are wrapped in double quotes. The twin printed nothing, so nothing follows.
    EXPECT_EQ(result.message(), program + QStringLiteral(": Failed with exit code 4\n\n") + program
                                    + QStringLiteral("\n--config \"") + config
                                    + QStringLiteral("\" \"a b\" \"c\td\" e\n"));
}

TEST_F(KvCliCodeGeneratorTest, QuoteArgumentWrapsOnlyBlanksAndTabs)
{
    EXPECT_EQ(KvCliCodeGenerator::quoteArgument(QStringLiteral("plain")), QStringLiteral("plain"));
    EXPECT_EQ(KvCliCodeGenerator::quoteArgument(QStringLiteral("a b")), QStringLiteral("\"a b\""));
    EXPECT_EQ(KvCliCodeGenerator::quoteArgument(QStringLiteral("a\tb")), QStringLiteral("\"a\tb\""));
    // A newline is not a reason to quote; only blanks and tabs are.
    EXPECT_EQ(KvCliCodeGenerator::quoteArgument(QStringLiteral("a\nb")), QStringLiteral("a\nb"));
    EXPECT_EQ(KvCliCodeGenerator::quoteArguments({QStringLiteral("x"), QStringLiteral("y z")}),
              QStringList({QStringLiteral("x"), QStringLiteral("\"y z\"")}));
}

TEST_F(KvCliCodeGeneratorTest, CapturedOutputKeepsExactlyTheLimitWithTheCommandLines)
{
    KvCliCodeGenerator *generator =
        attached(script(QStringLiteral("twin"), "head -c 20000 /dev/zero | tr '\\0' x\necho oops >&2\nexit 7"));
    const KvErrorInfo result = generator->run({});
    const QString prefix = generator->programPath() + QStringLiteral(": Failed with exit code 7\n\n");
    ASSERT_TRUE(result.message().startsWith(prefix)) << result.message().left(200).toStdString();
    const QString output = result.message().mid(prefix.size());
    // After the status prefix the text is cut to exactly maxOutputLength characters, and the two
    // command lines count toward that limit. The remaining 'x' characters and the "oops" line fall
    // past the cut.
    EXPECT_EQ(output.size(), KvCliCodeGenerator::maxOutputLength);
    const QString command = generator->programPath() + QStringLiteral("\n--config /c/conf.toy\n");
    EXPECT_TRUE(output.startsWith(command));
    // If the command lines take 40 characters, exactly maxOutputLength − 40 'x' characters must
    // follow them.
    EXPECT_EQ(output.mid(command.size()), QString(KvCliCodeGenerator::maxOutputLength - command.size(), 'x'));
}

TEST_F(KvCliCodeGeneratorTest, MergedOutputDecodesCharactersSplitBetweenReads)
{
    // "é" is written as two bytes with a pause between them; error output joins standard output.
    KvCliCodeGenerator *generator = attached(
        script(QStringLiteral("twin"), "printf '\\303'; sleep 0.2; printf '\\251\\n'; echo fail >&2; exit 1"));
    const KvErrorInfo result = generator->run({});
    // This only holds if the first byte is kept until the second arrives. Decoding each read by
    // itself would give two replacement characters instead of é. "fail" follows because error
    // output is merged in the order it was written.
    EXPECT_TRUE(result.message().endsWith(QStringLiteral("/c/conf.toy\n\u00e9\nfail\n")))
        << result.message().toStdString();
}

TEST_F(KvCliCodeGeneratorTest, FailuresAndTheirMessages)
{
    // With no manager there is no config path. run returns -1 with the skip text without starting
    // the twin, so args.txt is never written.
    KvCliCodeGenerator unattached(recordingTwin());
    const KvErrorInfo skipped = unattached.run({});
    EXPECT_EQ(skipped.code(), -1);
    EXPECT_EQ(skipped.message(),
              QStringLiteral("Code generation skipped because configuration file path was not specified"));
    EXPECT_TRUE(recordedArguments().isEmpty());

    const QString missing = dir.filePath(QStringLiteral("missing-cli"));
    KvCliCodeGenerator *absent = attached(missing);
    const KvErrorInfo notStarted = absent->run({});
    EXPECT_EQ(notStarted.code(), -1);
    // The reason after "<path>: " comes from the failed start. The test only requires it to be
    // non-empty, not any fixed wording.
    EXPECT_TRUE(notStarted.message().startsWith(missing + QStringLiteral(": "))) << notStarted.message().toStdString();
    EXPECT_GT(notStarted.message().size(), missing.size() + 2);

    KvCliCodeGenerator *failing = attached(recordingTwin(3));
    const KvErrorInfo failed = failing->run({});
    EXPECT_EQ(failed.code(), -1);
    EXPECT_EQ(failed.message(), failing->programPath() + QStringLiteral(": Failed with exit code 3\n\n")
                                    + failing->programPath() + QStringLiteral("\n--config /c/conf.toy\n"));

    KvCliCodeGenerator *fine = attached(recordingTwin(0));
    const KvErrorInfo succeeded = fine->run({});
    // Success is the only case with code 0. Every failure above, whether skipped, not started or
    // non-zero exit, returns -1.
    EXPECT_EQ(succeeded.code(), 0);
    EXPECT_EQ(succeeded.message(), KvErrorInfo::success().message());
}

TEST_F(KvCliCodeGeneratorTest, CrashIsJudgedByTheExitCode)
{
    // Killed by a signal: Qt reports a crash and the signal number as the exit code.
    KvCliCodeGenerator *generator = attached(script(QStringLiteral("twin"), "echo dying\nkill -TERM $$"));
    const KvErrorInfo result = generator->run({});
    EXPECT_EQ(result.code(), -1);
    const QString expected = generator->programPath() + QStringLiteral(": Failed with exit code 15\n\n");
    EXPECT_TRUE(result.message().startsWith(expected))
        << result.message().toStdString();
    // Output printed before the signal is still captured and ends the message.
    EXPECT_TRUE(result.message().endsWith(QStringLiteral("dying\n")));
}

TEST_F(KvCliCodeGeneratorTest, TimedOutTwinIsKilled)
{
    KvCliCodeGenerator *generator =
        attached(script(QStringLiteral("twin"), "echo started\nexec sleep 60"));
    generator->setWaitLimit(500);
    const KvErrorInfo result = generator->run({});
    EXPECT_EQ(result.code(), -1);
    EXPECT_TRUE(result.message().startsWith(generator->programPath() + QStringLiteral(": Timed out\n\n")))
        << result.message().toStdString();
    // After a timeout the message still carries the command lines and the output read so far.
    EXPECT_TRUE(result.message().endsWith(QStringLiteral("--config /c/conf.toy\nstarted\n")))
        << result.message().toStdString();
}

TEST_F(KvCliCodeGeneratorTest, TimedOutTwinIsStoppedWithWhatItStarted)
{
    const QString pidFile = dir.filePath(QStringLiteral("child.pid"));
    KvCliCodeGenerator *generator = attached(
        script(QStringLiteral("twin"), "sleep 60 &\necho $! > '" + pidFile.toUtf8() + "'\necho started\nwait"));
    generator->setWaitLimit(1000);
    const KvErrorInfo result = generator->run({});
    EXPECT_TRUE(result.message().startsWith(generator->programPath() + QStringLiteral(": Timed out\n\n")))
        << result.message().toStdString();
    QFile file(pidFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const long long child = file.readAll().trimmed().toLongLong();
    ASSERT_GT(child, 0);
    // Ending the child may lag behind run's return, so its state is polled every 20 ms for up to
    // 10 s before the final check.
    QDeadlineTimer deadline(10000);
    while (velden::platform::isProcessRunning(child) && !deadline.hasExpired())
        QThread::msleep(20);
    EXPECT_FALSE(velden::platform::isProcessRunning(child));
}

TEST_F(KvCliCodeGeneratorTest, FollowsTheManagersPathAndDetachesWhenDestroyed)
{
    // With an empty path, createFor still registers the generator as manager.codeGenerator and
    // makes the manager its QObject parent.
    QPointer<KvCliCodeGenerator> generator = attached(recordingTwin(), QString());
    EXPECT_EQ(manager.codeGenerator, generator.data());
    EXPECT_EQ(generator->parent(), &manager);
    EXPECT_TRUE(generator->configFile().isEmpty());

    const QString config = dir.filePath(QStringLiteral("saved.toy"));
    // saveAs gives the manager a path. The generator reads the new path, and the save runs one
    // generation whose twin records it after --config.
    manager.saveAs(config);
    EXPECT_EQ(generator->configFile(), config);
    EXPECT_EQ(manager.generatedCount, 1);
    EXPECT_EQ(recordedArguments().mid(0, 2), QStringList({QStringLiteral("--config"), config}));

    // Deleting the generator clears manager.codeGenerator. args.txt is removed first, so its
    // absence after save proves no generation ran, matching the unchanged generatedCount.
    delete generator.data();
    EXPECT_EQ(manager.codeGenerator, nullptr);
    QFile::remove(dir.filePath(QStringLiteral("args.txt")));
    EXPECT_EQ(manager.save().status, 0);
    EXPECT_EQ(manager.generatedCount, 1);
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("args.txt"))));
}

TEST_F(KvCliCodeGeneratorTest, ManagerDestroyedWithItsGenerator)
{
    auto owner = std::make_unique<ToyFileManager>();
    // The generator is a QObject child of the manager, so resetting the owner deletes it and the
    // QPointer turns null.
    QPointer<KvCliCodeGenerator> generator = KvCliCodeGenerator::createFor(owner.get(), recordingTwin());
    owner.reset();
    EXPECT_TRUE(generator.isNull());
}

TEST_F(KvCliCodeGeneratorTest, FailedGenerationOnSaveIsStatusTwo)
{
    attached(recordingTwin(5));
    // A save whose file write succeeds but whose generation fails is status 2, carrying the
    // generator's message.
    const KvConfigSaveResult result = manager.saveAs(dir.filePath(QStringLiteral("a.toy")));
    EXPECT_EQ(result.status, 2);
    EXPECT_TRUE(result.error.message().contains(QStringLiteral("Failed with exit code 5")));
}
