/*
 * Tests KvServerOptions::parse, which reads an argument list together with a separate
 * QProcessEnvironment, and KvFaultPlan::parse, which reads a comma-separated fault specification.
 * The good cases show a relative --config made absolute against the current folder, --create split
 * into part numbers, and library paths taken from the environment unless --library gives them. The
 * refusal cases each expect parse to fail with a message that contains a given fragment, so a
 * change to any error wording must keep that fragment.
 */
#include "backend/kvfaultplan.h"
#include "backend/kvserveroptions.h"

#include <gtest/gtest.h>

#include <QDir>

using namespace velden::config_hw::server;

TEST(KvServerOptions, ReadsCommandLineAndEnvironment)
{
    QProcessEnvironment env;
    // The double comma yields an empty item, which is dropped from the list of libraries.
    env.insert(QStringLiteral("ZEL_DEVICE_LIBRARY_PATHS"), QStringLiteral("/l/a/devicesupport.xml,,/l/b/props.json"));
    env.insert(QStringLiteral("TARNHOLD_STANDIN_IDLE_MS"), QStringLiteral("250"));
    env.insert(QStringLiteral("TARNHOLD_STANDIN_RECEIVE_TIMEOUT_MS"), QStringLiteral("900"));
    QString error;
    const auto options = KvServerOptions::parse(
        {QStringLiteral("--config"), QStringLiteral("new.velden"), QStringLiteral("--create"), QStringLiteral("A-1,B.2")},
        env, &error);
    ASSERT_TRUE(options) << error.toStdString();
    EXPECT_EQ(options->designPath, QDir::current().absoluteFilePath(QStringLiteral("new.velden")));
    EXPECT_TRUE(options->create);
    EXPECT_EQ(options->mpns, (std::vector<std::string>{"A-1", "B.2"}));
    EXPECT_EQ(options->libraries, (std::vector<std::string>{"/l/a/devicesupport.xml", "/l/b/props.json"}));
    EXPECT_EQ(options->idleMs, 250);
    EXPECT_EQ(options->receiveTimeoutMs, 900);
    // No variable for the first client is set here, so firstClientMs takes the idle value of 250.
    EXPECT_EQ(options->firstClientMs, 250);

    const auto manual = KvServerOptions::parse({QStringLiteral("--config"), QStringLiteral("/d.velden"),
                                                QStringLiteral("--library"), QStringLiteral("/x/devicesupport.xml")},
                                               env, &error);
    ASSERT_TRUE(manual) << error.toStdString();
    EXPECT_FALSE(manual->create);
    // --library replaces the environment's list rather than adding to it.
    EXPECT_EQ(manual->libraries, std::vector<std::string>{"/x/devicesupport.xml"});
}

TEST(KvServerOptions, RefusesWhatItCannotServe)
{
    struct Case
    {
        QStringList arguments;
        const char *variable;
        const char *value;
        const char *message;
    };
    // A ';' inside a library path is refused because the lock text uses ';' to separate libraries.
    // A negative timeout counts as not a number, and "../evil" is refused as a part number.
    const Case cases[] = {
        {{}, "", "", "--config <design> is required"},
        {{"--config"}, "", "", "--config needs a value"},
        {{"--config", "d", "--config", "e"}, "", "", "--config is given twice"},
        {{"--config", "d", "--verbose"}, "", "", "unknown argument \"--verbose\""},
        {{"--config", "d", "--create", ""}, "", "", "--create needs at least one part number"},
        {{"--config", "d", "--create", "../evil"}, "", "", "is not a valid part number"},
        {{"--config", "d"}, "ZEL_DEVICE_LIBRARY_PATHS", "/a;b", "cannot be published"},
        {{"--config", "d"}, "TARNHOLD_STANDIN_IDLE_MS", "soon", "must be a number"},
        {{"--config", "d"}, "TARNHOLD_STANDIN_RECEIVE_TIMEOUT_MS", "-5", "must be a number"},
        {{"--config", "d"}, "TARNHOLD_STANDIN_FAULTS", "getDevices=explode", "unknown fault kind"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        QProcessEnvironment env;
        // An empty variable name means the case sets nothing in the environment.
        if (*c.variable)
            env.insert(QLatin1String(c.variable), QLatin1String(c.value));
        QString error;
        EXPECT_FALSE(KvServerOptions::parse(c.arguments, env, &error));
        EXPECT_TRUE(error.contains(QLatin1String(c.message))) << error.toStdString();
    }
}

TEST(KvFaultPlan, ReadsEveryKindAndRefusesMismatches)
{
    std::string error;
    // Method=kind pairs are mixed with bare flags and valued settings in one comma-separated list.
    const KvFaultPlan plan = KvFaultPlan::parse(
        "getDevices=app,saveFile=error,initialize=warning,getServerMessages=exit,getNotices=hang,"
        "getParamDocs=muxarm,exitcode=7,nolock,emptylock,slowlock=300,savekill=beforerename",
        &error);
    ASSERT_EQ(error, "");
    EXPECT_EQ(plan.faultFor("getDevices"), KvFaultPlan::Kind::App);
    EXPECT_EQ(plan.faultFor("saveFile"), KvFaultPlan::Kind::Error);
    EXPECT_EQ(plan.faultFor("initialize"), KvFaultPlan::Kind::Warning);
    EXPECT_EQ(plan.faultFor("getServerMessages"), KvFaultPlan::Kind::Exit);
    EXPECT_EQ(plan.faultFor("getNotices"), KvFaultPlan::Kind::Hang);
    EXPECT_EQ(plan.faultFor("getParamDocs"), KvFaultPlan::Kind::MuxArm);
    // A method the plan does not name gets Kind::None.
    EXPECT_EQ(plan.faultFor("takeSnapshot"), KvFaultPlan::Kind::None);
    EXPECT_EQ(plan.exitCode(), std::optional<int>(7));
    EXPECT_TRUE(plan.noLock());
    EXPECT_TRUE(plan.emptyLock());
    EXPECT_EQ(plan.lockDelayMs(), 300);
    EXPECT_EQ(plan.saveKill(), std::optional(KvFaultPlan::SaveStep::BeforeRename));
    EXPECT_EQ(KvFaultPlan::parse("savekill=midwrite", &error).saveKill(), std::optional(KvFaultPlan::SaveStep::MidWrite));
    EXPECT_EQ(KvFaultPlan::parse("", &error).saveKill(), std::nullopt);

    // Refused specifications: a kind a method does not allow, a method that takes no faults, an
    // unknown method, an exit code of 300, a negative delay, a value on the bare flag nolock, and
    // an unknown save step.
    for (const char *bad : {"getDevices=error", "saveFile=muxarm", "discardEditsAsync=app", "noSuchMethod=app",
                            "exitcode=300", "slowlock=-1", "nolock=1", "savekill=later"}) {
        SCOPED_TRACE(bad);
        // The returned plan is ignored; only the error text is checked.
        KvFaultPlan::parse(bad, &error);
        EXPECT_NE(error, "");
    }
}
