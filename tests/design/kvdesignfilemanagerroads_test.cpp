// The design-file manager against the stand-in back end, in a throw-away suite.

#include "tests/common/kvfixturesuite.h"
#include "tests/common/testutils.h"
#include "tests/design/kvdesignfiletestsupport.h"
#include "tests/design/kvstandinroadtest.h"
#include "toolkit/design/izeldesignfiledevicemodifier.h"
#include "toolkit/design/kvserverlauncher.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>

using namespace kvtest;
using velden::config_toolkit::KvDeviceInfo;
using velden::config_toolkit::KvMpnCheckRequest;

namespace {

// Tests of KvDesignFileManager, run through the StandInRoadTest fixture. Each test builds a
// manager, opens a design from the suite and checks the devices, prompts and polling state. Most
// tests then save and close, and some check that the server process ends. Helpers in the anonymous
// namespace format optional signal arguments, read the server PID from the design's lock file and
// wait for that server to exit. saveAndReport packs the saveFileAttempted arguments into one
// string, so a whole save outcome is compared in one assertion.
QString opt(const std::optional<QString> &v)
{
    // A missing value prints as "-", so a report such as "1 - 1 1 -" means there was neither an
    // error nor a code-generation error.
    return v ? *v : QStringLiteral("-");
}

QString opt(const std::optional<bool> &v)
{
    // QString::number turns a bool into "1" or "0".
    return v ? QString::number(*v) : QStringLiteral("-");
}

pid_t lockPid(const QString &lockPath)
{
    // Takes the first line that starts with "PID=" and drops the four-character prefix; trimming
    // keeps a trailing CR or space from making toInt fail.
    for (const QByteArray &line : kvtest::readFile(lockPath).split('\n')) {
        if (line.startsWith("PID="))
            return line.mid(4).trimmed().toInt();
    }
    // Returns 0 when there is no PID line or the file cannot be read; serverEnded treats a pid of
    // 0 or less as a process that is already gone.
    return 0;
}

// Waits (bounded) until the lock file is gone and the process has ended.
bool serverEnded(const QString &lockPath, pid_t pid)
{
    QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired()) {
        // A child that has exited but has not been reaped still answers kill(pid, 0), so reaping
        // runs before each check.
        velden::config_hw::client::reapLaunchedServers();
        // Signal 0 only probes the process; only ESRCH counts as gone, and any other failure such
        // as EPERM counts as still alive.
        const bool processGone = pid <= 0 || (::kill(pid, 0) != 0 && errno == ESRCH);
        if (!QFile::exists(lockPath) && processGone)
            return true;
        // Polls every 20 ms until the 30-second deadline set above.
        QThread::msleep(20);
    }
    return false;
}

} // namespace

class DesignFileManagerRoads : public StandInRoadTest
{
protected:
    void SetUp() override
    {
        // The base SetUp runs first so it cannot overwrite the flag set below.
        StandInRoadTest::SetUp();
        // These roads close the design themselves and look at what is left.
        m_closeAtTearDown = false;
    }

    QStringList deviceNames()
    {
        QStringList names;
        for (const KvDeviceInfo &device : m_manager->devices())
            names << device.displayName();
        return names;
    }

    // Saves with code generation and answers the saveFileAttempted arguments.
    QString saveAndReport()
    {
        QString report;
        // report is filled only if saveFileAttempted is emitted before save returns; otherwise
        // this returns an empty string.
        QObject::connect(m_manager.get(), &KvDesignFileManager::saveFileAttempted,
                         [&report](bool saved, std::optional<QString> error, bool attempted,
                                   std::optional<bool> codeGenOk, std::optional<QString> codeGenError) {
                             report = QStringLiteral("%1 %2 %3 %4 %5")
                                          .arg(int(saved))
                                          .arg(opt(error))
                                          .arg(int(attempted))
                                          .arg(opt(codeGenOk), opt(codeGenError));
                         });
        m_manager->save(false);
        return report;
    }

};

TEST_F(DesignFileManagerRoads, OpensPollsSavesAndCloses)
{
    makeManager();
    const QString design = m_suite->designPath();
    const QString generated = QDir(m_suite->workDir()).filePath(QStringLiteral("GeneratedSource"));
    // The directory must be absent beforehand, so the later isDir check shows that the save
    // created it.
    ASSERT_FALSE(QFileInfo::exists(generated));

    ASSERT_TRUE(m_manager->openFile(design)) << m_prompts->shownText();
    EXPECT_TRUE(m_prompts->shown.empty());
    EXPECT_TRUE(m_manager->isPolling());
    EXPECT_NE(m_manager->deviceCatalog(), nullptr);
    EXPECT_EQ(deviceNames(), QStringList{KvFixtureSuite::sampleMpn()});
    EXPECT_EQ(m_manager->deviceModifier(QStringLiteral("dev0"))->device().mpn(), KvFixtureSuite::sampleMpn());
    EXPECT_FALSE(m_manager->serverLogFileName().isEmpty());
    // The lock path is the design path plus ".lock"; the PID is read now because the file is gone
    // after closing.
    const QString lock = design + QStringLiteral(".lock");
    const pid_t pid = lockPid(lock);
    ASSERT_GT(pid, 0);

    int count = 0;
    QObject::connect(m_manager.get(), &KvDesignFileManager::completeRefreshRequired, [&] { ++count; });
    QObject::connect(m_manager.get(), &KvDesignFileManager::snapshotsInvalid, [&] { ++count; });
    // With no pending server changes, processing messages should emit neither refresh signal.
    m_manager->processServerMessages();
    EXPECT_EQ(count, 0);

    // The fields are saved, error, attempted, codeGenOk and codeGenError.
    EXPECT_EQ(saveAndReport(), QStringLiteral("1 - 1 1 -"));
    EXPECT_TRUE(QFileInfo(generated).isDir());
    EXPECT_FALSE(QDir(generated).entryList(QDir::Files).isEmpty());
    EXPECT_FALSE(m_manager->isModified());

    ASSERT_TRUE(m_manager->closeWithPrompt());
    EXPECT_EQ(m_manager->serverConnection(), nullptr);
    EXPECT_TRUE(serverEnded(lock, pid));
    EXPECT_TRUE(m_prompts->shown.empty());
}

TEST_F(DesignFileManagerRoads, DesignWithTwoDevicesOfOneMpn)
{
    makeManager();
    ASSERT_TRUE(m_manager->openFile(m_suite->designPath(QStringLiteral("two-devices.velden")))) << m_prompts->shownText();
    const QString mpn = KvFixtureSuite::sampleMpn();
    // Two devices with the same MPN get display names that carry their index, " (0)" and " (1)".
    EXPECT_EQ(deviceNames(), (QStringList{mpn + QStringLiteral(" (0)"), mpn + QStringLiteral(" (1)")}));
    EXPECT_EQ(m_manager->deviceModifier(QStringLiteral("dev1"))->device().id(), QStringLiteral("dev1"));
    EXPECT_TRUE(m_manager->closeWithPrompt());
}

TEST_F(DesignFileManagerRoads, OldFormatDesignWarnsAndOpens)
{
    makeManager();
    const QString design = m_suite->designPath(QStringLiteral("old-format.velden"));
    ASSERT_TRUE(m_manager->openFile(design)) << m_prompts->shownText();
    ASSERT_EQ(m_prompts->shown.size(), 1u);
    EXPECT_EQ(m_prompts->shown[0].kind, QStringLiteral("warning"));
    EXPECT_FALSE(m_prompts->shown[0].text.isEmpty());
    EXPECT_EQ(m_prompts->shown[0].info, design);
    EXPECT_TRUE(m_manager->closeWithPrompt());
}

TEST_F(DesignFileManagerRoads, CreatesADesignFromTheCheckedMpns)
{
    // Given this check request, opening a path that does not exist creates a new design that holds
    // the sample MPN.
    makeManager(KvMpnCheckRequest(QString(), {}, {KvFixtureSuite::sampleMpn()}));
    const QString design = QDir(m_suite->workDir()).filePath(QStringLiteral("fresh.velden"));

    ASSERT_TRUE(m_manager->openFile(design)) << m_prompts->shownText();

    EXPECT_TRUE(m_prompts->shown.empty());
    EXPECT_EQ(m_manager->fileName(), design);
    EXPECT_EQ(deviceNames(), QStringList{KvFixtureSuite::sampleMpn()});
    // Only the first field, saved, is checked here.
    EXPECT_EQ(saveAndReport().left(1), QStringLiteral("1"));
    EXPECT_TRUE(QFileInfo(design).isFile());
    const QString lock = design + QStringLiteral(".lock");
    // The PID is read before closing, since the lock file is expected to disappear afterwards.
    const pid_t pid = lockPid(lock);
    ASSERT_TRUE(m_manager->closeWithPrompt());
    EXPECT_TRUE(serverEnded(lock, pid));
}

TEST_F(DesignFileManagerRoads, BackEndFailuresOfOneCallAreReported)
{
    // Set before makeManager, this makes code generation fail and leaves serverLogFileName empty,
    // as the assertions below expect.
    qputenv("TARNHOLD_STANDIN_FAULTS", "generateCode=error,logFileName=app");
    makeManager();
    ASSERT_TRUE(m_manager->openFile(m_suite->designPath())) << m_prompts->shownText();
    EXPECT_TRUE(m_manager->serverLogFileName().isEmpty());
    QStringList failures;
    QObject::connect(m_manager.get(), &KvDesignFileManager::codeGenerationFailed,
                     [&](const QString &msg, const QString &, const QString &) { failures << msg; });

    // The file is written; only the code generation failed.
    EXPECT_EQ(saveAndReport(), QStringLiteral("1 - 1 0 -"));
    // Exactly one codeGenerationFailed emission is expected for one save.
    EXPECT_EQ(failures.size(), 1);
    EXPECT_TRUE(m_prompts->shown.empty());
    EXPECT_TRUE(m_manager->closeWithPrompt());
    qunsetenv("TARNHOLD_STANDIN_FAULTS");
}
