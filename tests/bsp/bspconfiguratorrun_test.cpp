// Configurator runs: the start by short name, the busy rule, the output and end signals in
// order and the rescan after a successful run. The fixture program "runcfg" does what its
// design file says: "out" writes to both channels, "fail" exits 1, "twice" copies the design
// file into a subfolder (the rescan then fails), "args" writes its arguments beside it.
#include "tests/bsp/bsptestsupport.h"

#include "query/api/program.h"
#include "query/core/macroevaluator.h"
#include "tests/common/testutils.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace bsptest;
using tessaly::zel::zelqueryapi::QueryAPIErrorList;

namespace {

/// A loaded package "parent/TARGET_R" with "design.velden" and "design.run" holding the mode,
/// its configurators scanned from the fixture programs.
class RunFixture
{
public:
    // The macro evaluator is installed, the tools set and the package loaded before the
    // configurators are scanned; the signal handlers record what each run emits.
    explicit RunFixture(const QString &parent, const QByteArray &mode) : model(errors)
    {
        // What the query environment installs at start-up.
        tessaly::zel::zelqueryapi::installMacroEvaluator();
        bsp = writeBsp(parent, "R", "DEVICE:=M1\n");
        kvtest::writeFile(bsp + "/design.velden", "");
        kvtest::writeFile(bsp + "/design.run", mode);
        model.tools = fixtureTools();
        loaded = model.loadBsp(QDir(bsp), QString(), QString());
        // Set after the load and before scanDesignFiles, which uses it to limit the scan to the
        // two fixture programs.
        model.configuratorFilter = {"runcfg", "noopen"};
        // The scan runs only when the load succeeded, and loaded stays false if either step fails.
        loaded = loaded && model.scanDesignFiles(model.mpnList());
        // Each signal is recorded as a string, so that a test can compare the order of signals
        // with a list.
        QObject::connect(&model, &ConfigProbe::runnerFinished, [this](bool success) {
            events.append(success ? "finished(true)" : "finished(false)");
        });
        QObject::connect(&model, &ConfigProbe::errorDetected, [this] { events.append("error"); });
        QObject::connect(&model, &ConfigProbe::designFilesChanged, [this] { events.append("changed"); });
        QObject::connect(&model, &ConfigProbe::standardOutReady, [this](const QString &text) { out += text; });
        QObject::connect(&model, &ConfigProbe::standardErrorReady, [this](const QString &text) { err += text; });
    }

    /// Waits for the end of the run; false when it does not come.
    bool waitForEnd(QSignalSpy &finished)
    {
        // The spy is checked first because the run may have finished already; otherwise the wait
        // lasts up to 20 seconds.
        return !finished.isEmpty() || finished.wait(20000);
    }

    // Declared before model, so the list exists when model(errors) binds to it.
    QueryAPIErrorList errors;
    ConfigProbe model;
    QString bsp;
    bool loaded = false;
    QStringList events;
    QString out;
    QString err;
};

TEST(ConfiguratorRun, SignalsInOrder)
{
    struct Case
    {
        const char *name;
        QByteArray mode;
        QStringList events;
        QString out;
        QString err;
        int errorCount;
    };
    // In "twice", the copy of the design file makes the rescan fail, so "error" comes between
    // "finished(true)" and "changed", with one error counted; a failed run emits no "changed".
    const Case cases[] = {
        {"output on both channels", "out", {"finished(true)", "changed"}, "to out", "to err", 0},
        {"a silent run", "silent", {"finished(true)", "changed"}, "", "", 0},
        {"a failed run alone", "fail", {"finished(false)"}, "", "failing", 0},
        {"a failing rescan that changed the configurators", "twice", {"finished(true)", "error", "changed"}, "", "",
         1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir temp;
        RunFixture run(temp.path(), c.mode);
        ASSERT_TRUE(run.loaded) << texts(run.errors).join('\n').toStdString();
        ASSERT_TRUE(run.model.configurators.contains("runcfg"));
        // The spies are made before the run starts, so no emission is missed.
        QSignalSpy finished(&run.model, &ConfigProbe::runnerFinished);
        QSignalSpy outSpy(&run.model, &ConfigProbe::standardOutReady);
        ASSERT_TRUE(run.model.runConfigurator("runcfg")) << texts(run.errors).join('\n').toStdString();
        // runner is set while a run is going on and must be cleared once finished has been
        // emitted.
        EXPECT_TRUE(run.model.runner);
        ASSERT_TRUE(run.waitForEnd(finished));
        EXPECT_EQ(run.events, c.events);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, c.err);
        // A run without output must not emit standardOutReady at all, not even with empty text.
        if (c.out.isEmpty())
            EXPECT_EQ(outSpy.count(), 0);
        EXPECT_EQ(run.errors.errorCount(), c.errorCount) << texts(run.errors).join('\n').toStdString();
        EXPECT_FALSE(run.model.runner) << "idle again";
    }
}

TEST(ConfiguratorRun, SecondRunRefusedWhileBusy)
{
    QTemporaryDir temp;
    RunFixture run(temp.path(), "silent");
    ASSERT_TRUE(run.loaded);
    QSignalSpy finished(&run.model, &ConfigProbe::runnerFinished);
    ASSERT_TRUE(run.model.runConfigurator("runcfg")) << texts(run.errors).join('\n').toStdString();
    // The refused second call must leave the running runner in place and not replace it.
    const auto busy = run.model.runner;
    EXPECT_FALSE(run.model.runConfigurator("runcfg"));
    EXPECT_EQ(texts(run.errors), QStringList{"Please wait while the current operation completes."});
    EXPECT_EQ(run.model.runner, busy);
    ASSERT_TRUE(run.waitForEnd(finished));
}

TEST(ConfiguratorRun, HandlerStartingANewRun)
{
    // Connected directly the handler runs while the model is busy; queued, after it is idle.
    for (const Qt::ConnectionType type : {Qt::DirectConnection, Qt::QueuedConnection}) {
        SCOPED_TRACE(type == Qt::DirectConnection ? "direct" : "queued");
        QTemporaryDir temp;
        RunFixture run(temp.path(), "silent");
        ASSERT_TRUE(run.loaded);
        QList<bool> restarts;
        QObject context;
        QObject::connect(
            &run.model, &ConfigProbe::runnerFinished, &context,
            [&](bool) {
                // Only the first emission restarts, so the restarted run's own finish does not
                // start a third run.
                if (restarts.isEmpty())
                    restarts.append(run.model.runConfigurator("runcfg"));
            },
            type);
        QSignalSpy finished(&run.model, &ConfigProbe::runnerFinished);
        ASSERT_TRUE(run.model.runConfigurator("runcfg"));
        ASSERT_TRUE(finished.wait(20000));
        if (type == Qt::QueuedConnection) {
            // Queued, the handler runs after the model is idle, so the restart succeeds and its
            // end gives a second emission.
            ASSERT_TRUE(finished.count() >= 2 || finished.wait(20000));
            EXPECT_EQ(restarts, QList<bool>{true});
            EXPECT_TRUE(run.errors.isEmpty()) << texts(run.errors).join('\n').toStdString();
        } else {
            // Direct, the handler runs while the model is still busy, so the restart is refused;
            // runner is still cleared afterwards.
            EXPECT_EQ(restarts, QList<bool>{false});
            EXPECT_EQ(texts(run.errors), QStringList{"Please wait while the current operation completes."});
            EXPECT_FALSE(run.model.runner);
        }
    }
}

TEST(ConfiguratorRun, ShortNames)
{
    QTemporaryDir temp;
    RunFixture run(temp.path(), "args");
    ASSERT_TRUE(run.loaded);

    // Not loaded, then a name in neither map: nothing is started.
    QueryAPIErrorList otherErrors;
    // A probe that was never loaded refuses any name before it looks one up.
    ConfigProbe unloaded(otherErrors);
    EXPECT_FALSE(unloaded.runConfigurator("runcfg"));
    EXPECT_EQ(texts(otherErrors), QStringList{"The BSP must be loaded first."});
    EXPECT_FALSE(run.model.runConfigurator("nosuch"));
    EXPECT_EQ(texts(run.errors), QStringList{"There is no configurator with the short name 'nosuch'"});
    EXPECT_FALSE(run.model.runner);

    // A name in both maps starts the entry of the found design files.
    const auto found = run.model.configurators.value("runcfg");
    ASSERT_TRUE(found);
    // A second entry under the same short name points FINDFILE and the design file at "other.run".
    const QString other = run.bsp + "/other.run";
    kvtest::writeFile(other, "args");
    QMap<QString, QString> otherValues = found->macroValues;
    otherValues.insert("FINDFILE", other);
    run.model.creatableConfigurators.insert(
        "runcfg", std::make_shared<velden::config_toolkit::BSPConfiguratorInfo>("run", other, found->program, otherValues));
    QSignalSpy finished(&run.model, &ConfigProbe::runnerFinished);
    ASSERT_TRUE(run.model.runConfigurator("runcfg"));
    ASSERT_TRUE(run.waitForEnd(finished));
    // The arguments file appears beside "design.run" only, so the entry of the scanned design
    // files wins over the creatable one.
    EXPECT_TRUE(QFileInfo::exists(run.bsp + "/design.run.args"));
    EXPECT_FALSE(QFileInfo::exists(other + ".args"));
}

TEST(ConfiguratorRun, NoRunnerBuiltThenARetry)
{
    QTemporaryDir temp;
    RunFixture run(temp.path(), "silent");
    ASSERT_TRUE(run.loaded);
    // "noopen" is creatable but has no Open profile.
    ASSERT_TRUE(run.model.creatableConfigurators.contains("noopen"));
    // The failed build of a runner must leave the model idle, so that the next run below can
    // start.
    EXPECT_FALSE(run.model.runConfigurator("noopen"));
    EXPECT_EQ(texts(run.errors), QStringList{"the program 'noopen' does not support the 'Open' profile"});
    EXPECT_FALSE(run.model.runner);
    QSignalSpy finished(&run.model, &ConfigProbe::runnerFinished);
    EXPECT_TRUE(run.model.runConfigurator("runcfg"));
    ASSERT_TRUE(run.waitForEnd(finished));
    // The argument of the first emission is true, so the retry ran successfully.
    EXPECT_EQ(finished.first().first().toBool(), true);
}

TEST(ConfiguratorRun, DesignPathWithABlankIsOneArgument)
{
    QTemporaryDir temp;
    // The blank in the parent folder puts a blank into the design path.
    const QString parent = temp.path() + "/with blank";
    RunFixture run(parent, "args");
    ASSERT_TRUE(run.loaded) << texts(run.errors).join('\n').toStdString();
    QSignalSpy finished(&run.model, &ConfigProbe::runnerFinished);
    ASSERT_TRUE(run.model.runConfigurator("runcfg"));
    ASSERT_TRUE(run.waitForEnd(finished));
    // The fixture writes one argument per line, so the design path appears whole on one line after
    // "--open".
    EXPECT_EQ(QString::fromUtf8(readBytes(run.bsp + "/design.run.args")), "--open\n" + run.bsp + "/design.run\n");
}

} // namespace
