/*
 * Tests the free functions createOrvaneEnv and destroyOrvaneEnv. The tests cover how the first
 * argument is checked, the argument forms accepted, the settings-file watch option and how a
 * failure is reported. They also check that a made environment installs the macro evaluator and
 * hands out the real manifest writer and local content storage.
 */
#include "query/core/orvaneenvfactory.h"

#include "query/api/iorvaneenv.h"
#include "query/api/isettings.h"
#include "query/api/imanifestwriter.h"
#include "query/api/macroexpansion.h"
#include "query/api/queryapierrorlist.h"
#include "query/core/content/localcontentstorage.h"
#include "query/core/manifests/manifestwriter.h"
#include "tests/query/orvaneenvfixture.h"
#include "tests/query/querytestutils.h"

#include <QCoreApplication>
#include <QSignalSpy>

using namespace tessaly::zel::zelqueryapi;
using querytest::OrvaneEnvTest;

TEST_F(OrvaneEnvTest, FactoryRefusesAReservedValueSilently)
{
    QueryAPIErrorList errors;
    char program[] = "prog";
    char *argv[] = {program};
    // A first argument of 1, and of -1 below, gives no environment, and no entry is added even
    // when a list is passed.
    EXPECT_EQ(createOrvaneEnv(1, 1, argv, errors), nullptr);
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_EQ(createOrvaneEnv(-1), nullptr);
}

TEST_F(OrvaneEnvTest, FactoryFormsMakeEnvironments)
{
    char program[] = "prog";
    char variable[] = "@NAME=value";
    // The count of 3 includes the null slot. The logged line "prog  @NAME=value" shows it as an
    // empty item between two spaces.
    char *argv[] = {program, nullptr, variable};
    QueryAPIErrorList errors;
    OrvaneEnvPtr withList(createOrvaneEnv(0, 3, argv, errors));
    ASSERT_TRUE(withList);
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_TRUE(logLines().contains("zelqueryapi command line arguments overridden by unit test: prog  @NAME=value"));

    OrvaneEnvPtr withoutList(createOrvaneEnv(0, 3, argv));
    EXPECT_TRUE(withoutList);
    // With no count or array the process arguments are used; a count of 0 with a null array also
    // makes an environment.
    OrvaneEnvPtr processArguments(createOrvaneEnv(0));
    EXPECT_TRUE(processArguments);
    OrvaneEnvPtr none(createOrvaneEnv(0, 0, nullptr));
    EXPECT_TRUE(none);
    // Passing null is accepted.
    destroyOrvaneEnv(nullptr);
}

TEST_F(OrvaneEnvTest, FactoryFormsWatchTheSettingsFolderUnlessToldNot)
{
    char program[] = "prog";
    char *argv[] = {program};
    QueryAPIErrorList errors;
    OrvaneEnvPtr watching(createOrvaneEnv(0, 1, argv, errors));
    OrvaneEnvPtr unwatched(createOrvaneEnv(0, 1, argv, errors, SettingsWatch::Off));
    ASSERT_TRUE(watching && unwatched);
    EXPECT_TRUE(errors.isEmpty());
    QSignalSpy watchingChanged(watching->settings().get(), &ISettings::settingsChanged);
    QSignalSpy unwatchedChanged(unwatched->settings().get(), &ISettings::settingsChanged);

    // Rewrites the settings file, as another tool writing it would.
    writeSettings(R"("lcs_path": "/foreign")"); // another tool writes the file
    ASSERT_TRUE(watchingChanged.wait(10000));
    // Lets any pending signal of the unwatched environment arrive before checking that none did.
    QCoreApplication::processEvents();
    EXPECT_TRUE(unwatchedChanged.isEmpty());
    // Unwatched or not, values follow the file.
    EXPECT_EQ(watching->settings()->value(SettingLcsPath), QVariant("/foreign"));
    EXPECT_EQ(unwatched->settings()->value(SettingLcsPath), QVariant("/foreign"));
}

TEST_F(OrvaneEnvTest, FactoryFailureIsOneFatalEntry)
{
    // A leading "@" makes the argument name a response file, one that does not exist.
    const QByteArray missing = QFile::encodeName(path("missing.rsp")).prepend('@');
    char program[] = "prog";
    char *argv[] = {program, const_cast<char *>(missing.constData())};
    QueryAPIErrorList errors;
    EXPECT_EQ(createOrvaneEnv(0, 2, argv, errors), nullptr);
    const QString text = "Failed to create the IOrvaneEnv object. ERROR:cannot open response file '" +
                         path("missing.rsp") + "' for reading: No such file or directory";
    EXPECT_EQ(querytest::entries(errors), QStringList{"5:" + text});
    const QString log = QString::fromUtf8(kvtest::readFile(path("query.log")));
    EXPECT_EQ(log.count(text), 1);
    EXPECT_EQ(createOrvaneEnv(0, 2, argv), nullptr);
}

TEST_F(OrvaneEnvTest, FactoryPutsTheEvaluatorBehindTools)
{
    // Clears the global expanders first, so their presence afterwards comes from creating the
    // environment.
    setMacroExpanders({}, {});
    ASSERT_FALSE(hasMacroExpanders());
    OrvaneEnvPtr env(createOrvaneEnv(0));
    ASSERT_TRUE(env);
    EXPECT_TRUE(hasMacroExpanders());
    MacroContext context;
    context.environment = env.get();
    QString output;
    QString errors;
    // Plain text expands to itself with MacroExpanded when the context points at the environment.
    EXPECT_EQ(expandMacroText(context, "plain", output, errors), MacroExpanded);
    EXPECT_EQ(output, "plain");
    setMacroExpanders({}, {});
}

TEST_F(OrvaneEnvTest, FactoryEnvironmentsHandOutTheManifestWriter)
{
    OrvaneEnvPtr env(createOrvaneEnv(0));
    ASSERT_TRUE(env);
    const std::unique_ptr<IManifestWriter> writer = env->createManifestWriter();
    const auto *manifestWriter = dynamic_cast<ManifestWriter *>(writer.get());
    ASSERT_NE(manifestWriter, nullptr);
    // 1 is the operating mode of a fresh environment, handed to the writer.
    EXPECT_EQ(manifestWriter->operatingMode(), 1);
    EXPECT_TRUE(env->errors().isEmpty());
}

TEST_F(OrvaneEnvTest, FactoryEnvironmentHandsOutTheLocalContentStorageOfTheSettings)
{
    writeSettings(fill(R"("lcs_path": "$/content/lcs")").toUtf8());
    char program[] = "prog";
    char *argv[] = {program};
    QueryAPIErrorList errors;
    OrvaneEnvPtr env(createOrvaneEnv(0, 1, argv, errors));
    ASSERT_TRUE(env);
    const std::shared_ptr<ILocalContentStorage> storage = env->localContentStorage(0);
    const auto *real = dynamic_cast<LocalContentStorage *>(storage.get());
    // On failure the message prints the environment's error entries.
    ASSERT_NE(real, nullptr) << querytest::entries(env->errors()).join('\n').toStdString();
    EXPECT_EQ(real->storageDirectory().absolutePath(), path("content/lcs"));
    EXPECT_TRUE(QFileInfo(path("content/lcs")).isDir()); // made with its parents
    // The first storage is kept; a later level does not replace it.
    EXPECT_EQ(env->localContentStorage(2), storage);
    EXPECT_TRUE(storage->writeWatchlist({"entry"}));
    EXPECT_EQ(storage->readWatchlist(), QStringList{"entry"});
    EXPECT_TRUE(QFileInfo::exists(path("content/lcs/watchlist.json")));
    // No error entry may mention local content, whatever its severity.
    for (const QString &entry : querytest::entries(env->errors()))
        EXPECT_FALSE(entry.contains("local content", Qt::CaseInsensitive)) << entry.toStdString();
}
