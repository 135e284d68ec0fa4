// The package model's state: construction, the loaded and idle checks, clear(), and what a load
// drops; for the configurator library's model and the query layer's alike.
#include "tests/bsp/bsptestsupport.h"

#include "query/api/programrunner.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace bsptest;
using namespace tessaly::zel::zelqueryapi;
using velden::config_toolkit::BspDeviceInfo;

namespace {

const char kNotLoaded[] = "The BSP must be loaded first.";
const char kBusy[] = "Please wait while the current operation completes.";

template <typename Model>
class ModelState : public ::testing::Test
{
protected:
    // QueryProbe takes a second constructor argument. `if constexpr` drops the branch that does
    // not fit, so each model type compiles.
    std::unique_ptr<Model> make(QueryAPIErrorList &errors)
    {
        if constexpr (std::is_same_v<Model, QueryProbe>)
            return std::make_unique<Model>(errors, nullptr);
        else
            return std::make_unique<Model>(errors);
    }
};

using Models = ::testing::Types<ConfigProbe, QueryProbe>;
TYPED_TEST_SUITE(ModelState, Models);

// Five accessors are called before anything is loaded, yet only one not-loaded message is added.
TYPED_TEST(ModelState, NewModelAddsNothingAndAnswersNotLoadedOnce)
{
    QueryAPIErrorList errors;
    auto model = this->make(errors);
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_TRUE(model->bspName.isEmpty());
    EXPECT_FALSE(model->runner);
    EXPECT_TRUE(model->checkIdle());

    EXPECT_TRUE(model->mpnList().isEmpty());
    EXPECT_TRUE(model->device().isEmpty());
    EXPECT_TRUE(model->primaryMpn().isEmpty());
    EXPECT_TRUE(model->makefileValues("DEVICE").isEmpty());
    EXPECT_TRUE(model->bspDefines().isEmpty());
    EXPECT_EQ(texts(errors), QStringList{kNotLoaded});
}

TYPED_TEST(ModelState, NotLoadedComesBeforeBusy)
{
    QueryAPIErrorList errors;
    auto model = this->make(errors);
    // A runner makes the model busy. checkLoaded() fails first and `&&` skips checkIdle(), so only
    // the not-loaded message appears.
    model->runner = std::make_shared<ProgramRunner>(nullptr, QStringList());
    EXPECT_FALSE(model->checkLoaded() && model->checkIdle());
    EXPECT_EQ(texts(errors), QStringList{kNotLoaded});

    // Setting the name alone makes the model count as loaded. checkIdle() then reports the runner
    // and appends the busy message.
    model->bspName = QStringLiteral("X");
    EXPECT_TRUE(model->checkLoaded());
    EXPECT_FALSE(model->checkIdle());
    EXPECT_EQ(texts(errors), (QStringList{kNotLoaded, kBusy}));
}

TYPED_TEST(ModelState, ClearLeavesTheFolderAndLineBreakButIsNotLoaded)
{
    QTemporaryDir temp;
    const QString folder = copyFixtureBsp(QStringLiteral("TARGET_KIT"), temp.path());
    QueryAPIErrorList errors;
    auto model = this->make(errors);
    ASSERT_TRUE(model->loadBsp(QDir(folder), QString(), QString())) << texts(errors).join('\n').toStdString();
    EXPECT_EQ(model->bspName, QStringLiteral("KIT"));
    EXPECT_EQ(model->depsDirName, QStringLiteral("deps"));
    EXPECT_EQ(model->mpnList(), (QList<QString>{"VM0S32-QFN32", "VM0S32-QFN24"}));
    // "main" gives the first MPN and "count" gives the number of MPNs as text. An unknown key
    // gives an empty string.
    EXPECT_EQ(model->chip(QStringLiteral("main")), QStringLiteral("VM0S32-QFN32"));
    EXPECT_EQ(model->chip(QStringLiteral("count")), QStringLiteral("2"));
    EXPECT_TRUE(model->chip(QStringLiteral("absent")).isEmpty());
    EXPECT_TRUE(errors.isEmpty());

    // clear() drops the name and the makefile data but keeps the folder, the line break and the
    // deps folder name. The later mpnList() call then adds one not-loaded message.
    model->clear();
    EXPECT_TRUE(model->bspName.isEmpty());
    EXPECT_TRUE(model->makefileLines.isEmpty());
    EXPECT_TRUE(model->makefileVariables.isEmpty());
    EXPECT_EQ(model->bspDir.absolutePath(), QDir(folder).absolutePath());
    EXPECT_EQ(model->makefileLineBreak, QStringLiteral("\n"));
    EXPECT_EQ(model->depsDirName, QStringLiteral("deps"));
    EXPECT_TRUE(model->mpnList().isEmpty());
    EXPECT_EQ(texts(errors), QStringList{kNotLoaded});
}

TEST(ModelState, DeviceDataAndTemplatesAreDroppedByALoad)
{
    QTemporaryDir temp;
    const QString folder = copyFixtureBsp(QStringLiteral("TARGET_KIT"), temp.path());
    QueryAPIErrorList errors;
    ConfigProbe model(errors);
    BspDeviceInfo device;
    device.templateId = QStringLiteral("t");
    model.setDeviceData({{QStringLiteral("VM0S32-QFN32"), device}}, {{QStringLiteral("k"), {QStringLiteral("n")}}});
    model.addTemplate(QStringLiteral("t"), QStringLiteral("1.0"), temp.path());
    // The same id and version again: the second path replaces the first.
    model.addTemplate(QStringLiteral("t"), QStringLiteral("1.0"), folder); // replaces the first
    ASSERT_EQ(model.templates.value("t").value("1.0").absolutePath(), QDir(folder).absolutePath());

    // A load clears the devices, name sets and templates. Device data must therefore be set after
    // loading, as below.
    ASSERT_TRUE(model.loadBsp(QDir(folder), QString(), QString()));
    EXPECT_TRUE(model.devices.isEmpty());
    EXPECT_TRUE(model.nameSets.isEmpty());
    EXPECT_TRUE(model.templates.isEmpty());

    model.setDeviceData({{QStringLiteral("VM0S32-QFN32"), device}}, {});
    EXPECT_EQ(model.devices.value("VM0S32-QFN32").templateId, QStringLiteral("t"));
}

TEST(ModelState, LoadFailuresInOrder)
{
    QTemporaryDir temp;
    struct Case
    {
        const char *name;
        QString folder;
        bool loadedAfter;
        QString message;
    };
    // The folder exists but its lower-case prefix is rejected, and bspName stays empty.
    const QString lower = QDir(temp.path()).filePath("target_LOW");
    QDir().mkpath(lower);
    const QString noProps = writeBsp(temp.path(), "NOPROPS", "DEVICE:=A\n", QByteArray());
    const QString noMakefile = writeBsp(temp.path(), "NOMK", QByteArray());
    const QString badJson = writeBsp(temp.path(), "BADJSON", "DEVICE:=A\n", "{");
    // In the last three rows loadBsp() fails, yet bspName is already set. The bad-JSON row checks
    // only that some message was added.
    const Case cases[] = {
        {"lower-case prefix", lower, false, "BSP directory name target_LOW did not begin with TARGET_"},
        {"no props.json", noProps, true, "This BSP appears to be in an unsupported older format."},
        {"no makefile", noMakefile, true,
         QStringLiteral("BSP directory %1 did not contain a file named bsp.mk.").arg(QDir(noMakefile).absolutePath())},
        {"props.json not JSON", badJson, true, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QueryAPIErrorList errors;
        ConfigProbe model(errors);
        EXPECT_FALSE(model.loadBsp(QDir(c.folder), QString(), QString()));
        EXPECT_EQ(!model.bspName.isEmpty(), c.loadedAfter);
        ASSERT_FALSE(errors.isEmpty());
        if (!c.message.isEmpty())
            EXPECT_EQ(texts(errors), QStringList{c.message});
    }
}

TEST(ModelState, DownloadNeedsAManifestDatabase)
{
    QTemporaryDir temp;
    const QString folder = copyFixtureBsp(QStringLiteral("TARGET_KIT"), temp.path());
    QueryAPIErrorList errors;
    ConfigProbe model(errors);
    // A download commit makes the load require the manifest database, which this model lacks.
    EXPECT_FALSE(model.loadBsp(QDir(folder), QStringLiteral("kit-asset"), QStringLiteral("release-v1.0.0")));
    EXPECT_EQ(texts(errors), QStringList{"The manifest database is not available."});
    // Without a commit the download is not finished: the load goes through.
    errors.clear();
    EXPECT_TRUE(model.loadBsp(QDir(folder), QStringLiteral("kit-asset"), QString()));
    EXPECT_TRUE(errors.isEmpty());
}

TEST(ModelState, DestroyingABusyModelAddsNothing)
{
    QueryAPIErrorList errors;
    {
        ConfigProbe model(errors);
        QSignalSpy finished(&model, &ConfigProbe::runnerFinished);
        // The model is destroyed while a runner is still set. This must add no message to a list
        // that outlives it.
        model.runner = std::make_shared<ProgramRunner>(nullptr, QStringList());
    }
    EXPECT_TRUE(errors.isEmpty());
}

} // namespace
