#pragma once

// Runs the test program (the program's entry under watch) as `pinwright` in a fixture suite.

#include "tests/common/kvfixturesuite.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace kvtest {

struct PinwrightRun
{
    int exitCode = -1;
    bool finished = false;
    QString out;
    QString err;

    /// The records of one kind ("BOX", "SHOWN", ...), each without its kind.
    QList<QStringList> records(const QString &kind) const
    {
        QList<QStringList> found;
        for (const QString &line : out.split(QLatin1Char('\n'))) {
            QStringList fields = line.split(QLatin1Char('|'));
            if (fields.size() > 1 && fields.first() == kind) {
                fields.removeFirst();
                found.append(fields);
            }
        }
        return found;
    }
    /// Everything the run printed, for failure messages.
    std::string transcript() const { return (out + QStringLiteral("\n--- stderr ---\n") + err).toStdString(); }
};

/// A suite holding the test program as its `pinwright`; made once per test suite, since the
/// program is a large copy.
class PinwrightSuite
{
public:
    static std::unique_ptr<KvFixtureSuite> make(QString *error)
    {
        auto suite = std::make_unique<KvFixtureSuite>(KVTEST_FIXTURES_DIR, KVTEST_SERVER_EXE);
        if (!suite->isValid()) {
            *error = suite->errorString();
            return nullptr;
        }
        if (!suite->installProgram(QStringLiteral(KV_PINWRIGHT_TEST_PROGRAM))) {
            *error = QStringLiteral("cannot install the test program");
            return nullptr;
        }
        return suite;
    }

    /// Runs the program with the arguments in the suite's environment plus the variables (a
    /// null value takes the variable away).
    static PinwrightRun run(const KvFixtureSuite &suite, const QStringList &arguments,
                            const std::vector<std::pair<QString, QString>> &variables = {}, int timeoutMs = 120000)
    {
        QProcess process;
        start(process, suite, arguments, variables);
        return finish(process, timeoutMs);
    }

    /// Runs the program once per argument list, up to `parallel` runs at a time; the results
    /// in the order of the lists.
    static std::vector<PinwrightRun> runEach(const KvFixtureSuite &suite, const std::vector<QStringList> &argumentLists,
                                             const std::vector<std::pair<QString, QString>> &variables, int parallel,
                                             int timeoutMs = 120000)
    {
        std::vector<PinwrightRun> results;
        for (std::size_t first = 0; first < argumentLists.size(); first += std::size_t(parallel)) {
            const std::size_t end = std::min(argumentLists.size(), first + std::size_t(parallel));
            std::vector<std::unique_ptr<QProcess>> processes;
            for (std::size_t i = first; i < end; ++i) {
                processes.push_back(std::make_unique<QProcess>());
                start(*processes.back(), suite, argumentLists[i], variables);
            }
            for (const auto &process : processes)
                results.push_back(finish(*process, timeoutMs));
        }
        return results;
    }

private:
    static void start(QProcess &process, const KvFixtureSuite &suite, const QStringList &arguments,
                      const std::vector<std::pair<QString, QString>> &variables)
    {
        QProcessEnvironment env = suite.environment();
        env.insert(QStringLiteral("TARNHOLD_STANDIN_IDLE_MS"), QStringLiteral("1000"));
        for (const auto &[name, value] : variables) {
            if (value.isNull())
                env.remove(name);
            else
                env.insert(name, value);
        }
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(suite.workDir());
        process.start(QDir(suite.programDir()).filePath(QStringLiteral("pinwright")), arguments);
    }

    static PinwrightRun finish(QProcess &process, int timeoutMs)
    {
        PinwrightRun result;
        if (!process.waitForStarted(30000))
            return result;
        result.finished = process.waitForFinished(timeoutMs);
        if (!result.finished) {
            process.kill();
            process.waitForFinished(5000);
        }
        result.out = QString::fromUtf8(process.readAllStandardOutput());
        result.err = QString::fromUtf8(process.readAllStandardError());
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        return result;
    }
};

/// Tests that share one suite with the test program installed, made once per test suite;
/// Derived::prepareSuite may add to it.
template <typename Derived>
class PinwrightSuiteTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        QString error;
        s_suite = PinwrightSuite::make(&error);
        s_error = error;
        if (s_suite)
            Derived::prepareSuite(*s_suite);
    }
    static void TearDownTestSuite() { s_suite.reset(); }
    void SetUp() override
    {
        if (KVTEST_SERVER_EXE.isEmpty())
            GTEST_SKIP() << "the stand-in back end is not built";
        ASSERT_TRUE(s_suite) << s_error.toStdString();
    }
    static void prepareSuite(KvFixtureSuite &) {}

    static inline std::unique_ptr<KvFixtureSuite> s_suite;
    static inline QString s_error;
};

} // namespace kvtest
