// Moving a package to another device: the command line and exit codes of the configurator's
// command-line variant (the fixture stand-in "pinwright-cli" ends as the design file says and
// logs its arguments beside it), the makefile restored after a failure, the choices the new
// template no longer offers, the template files and the capabilities.
#include "tests/bsp/bspmovetestsupport.h"
#include "tests/bsp/bsptestsupport.h"
#include "tests/bsp/templatetestsupport.h"

#include "query/api/program.h"
#include "query/api/programrunner.h"
#include "tests/common/testutils.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace bsptest;
using tessaly::zel::zelqueryapi::QueryAPIError;
using tessaly::zel::zelqueryapi::QueryAPIErrorList;
using velden::config_toolkit::BspDeviceInfo;

namespace {

// CRLF endings and a comment line; the tests check that both survive a change and a failed change,
// byte for byte.
const QByteArray kMakefile = "# board\r\nDEVICE:=M1\r\nBSP_COMPONENTS:=NET_A BOTH OTHER\r\nBSP_DEFINES:=DBG_A DBG\r\n";
// The capabilities hold "led" twice and a capital "Zeta", so the tests can check that a removal
// takes every copy and that the sort is case-sensitive.
const QByteArray kProps = R"({"core": {"id": "b"}, "opt": {"props": {"template": {"id": "move", "version": "1.0"},
 "capabilities": ["led", "Zeta", "adc", "led"]}}})";
// The two lines that follow the error for a given template that is not registered.
const QString kHints[] = {"This most commonly happens when using an older BSP template.",
                          "Upgrading the BSP template will usually fix this."};

/// Copies the fixture tool folders into the parent as plain files: no execute bits.
QString copyTools(const QString &parent, const QStringList &names)
{
    // The files are copied into the parent's subfolders with writeFile, so the copies lose their
    // execute bits.
    const QDir source(fixtureToolsFolder());
    for (const QString &name : names) {
        QDirIterator it(source.filePath(name), QDir::Files);
        while (it.hasNext()) {
            const QString path = it.next();
            kvtest::writeFile(parent + "/" + name + "/" + QFileInfo(path).fileName(), readBytes(path));
        }
    }
    return parent;
}

/// A loaded package "TARGET_MOVE" made from the template "move" for M1 (family alpha), with the
/// design file holding the stand-in's mode and the configurator "runcfg" beside it.
template <typename Model>
class MoveFixture
{
public:
    // The extra arguments go to the model's constructor after the error list, which lets
    // QueryProbe get its environment while ConfigProbe gets none.
    template <typename... Environment>
    explicit MoveFixture(const QByteArray &mode, const QByteArray &makefile, const QString &subfolder,
                         Environment... environment)
        : model(errors, environment...)
    {
        bsp = writeBsp(temp.path() + subfolder, "MOVE", makefile, kProps);
        // A null mode (QByteArray{}) writes no design file at all, while an empty "" writes an
        // empty design.velden beside design.run.
        if (!mode.isNull()) {
            kvtest::writeFile(bsp + "/design.velden", mode);
            kvtest::writeFile(bsp + "/design.run", "");
        }
        kvtest::writeFile(bsp + "/chip.c", "alpha chip\n");
        kvtest::writeFile(bsp + "/net/both.c", "both networks\n");
        model.tools = fixtureTools();
        // The output handlers are connected only after the load, so out and err only gather output
        // from the device change.
        loaded = model.loadBsp(QDir(bsp), QString(), QString());
        QObject::connect(&model, &Model::standardOutReady, [this](const QString &text) { out += text; });
        QObject::connect(&model, &Model::standardErrorReady, [this](const QString &text) { err += text; });
    }

    QByteArray makefile() const { return readBytes(bsp + "/bsp.mk"); }
    // The file where the program records the arguments it was called with, one per line, beside
    // the design file.
    QByteArray arguments() const { return readBytes(bsp + "/design.velden.args"); }
    QJsonObject props() const
    {
        return QJsonDocument::fromJson(readBytes(bsp + "/props.json")).object().value("opt").toObject().value("props").toObject();
    }

    AssetServicesScope services;
    QTemporaryDir temp;
    QueryAPIErrorList errors;
    Model model;
    QString bsp;
    bool loaded = false;
    QString out;
    QString err;
};

class ConfigMove : public MoveFixture<ConfigProbe>
{
public:
    explicit ConfigMove(const QByteArray &mode, const QByteArray &makefile = kMakefile,
                        const QString &subfolder = QString())
        : MoveFixture(mode, makefile, subfolder)
    {
        // M4 shares the family "alpha" with M1, but its template "other" is never added, which
        // drives a refusal row.
        BspDeviceInfo other = moveDevice("alpha");
        other.templateId = "other";
        // M1 and M3 are family alpha and M2 is family beta, so moving to M2 swaps the template's
        // "chip.c" for the beta one.
        model.setDeviceData({{"M1", moveDevice("alpha")}, {"M2", moveDevice("beta")}, {"M3", moveDevice("alpha")},
                             {"M4", other}},
                            {});
        // Only "move" at version "1.0" is added; the refusal rows depend on this.
        model.addTemplate("move", "1.0", templateFolder("move").absolutePath());
    }

    // Sets the DEVICE macro to the new MPN and the filter to "runcfg", then hands the rest to
    // changeDevice in its own order.
    bool change(const QString &mpn = "M2", const QString &additional = QString(), bool ignoreCurrent = false,
                const QString &templateId = QString(), const QString &version = QString(),
                const QList<QString> &removed = {}, const QList<QString> &added = {})
    {
        return model.changeDevice(mpn, additional, {{"DEVICE", {mpn}}}, {"runcfg"}, removed, added, ignoreCurrent,
                                  templateId, version);
    }
};

// Collects the texts of entries with severity 3, which these tests count as warnings.
QString warnings(const QueryAPIErrorList &errors)
{
    QStringList found;
    for (const QueryAPIError &error : errors) {
        if (error.severity() == 3)
            found.append(QString::fromUtf8(error.what()));
    }
    return found.join('\n');
}

TEST(DeviceChange, MovesThePackage)
{
    ConfigMove move("");
    ASSERT_TRUE(move.loaded) << texts(move.errors).join('\n').toStdString();
    // The change removes "led" and adds "adc" and "Beta"; the checks below show how each is
    // handled.
    ASSERT_TRUE(move.change("M2", QString(), false, QString(), QString(), {"led"}, {"adc", "Beta"}))
        << texts(move.errors).join('\n').toStdString();
    EXPECT_TRUE(move.errors.isEmpty()) << texts(move.errors).join('\n').toStdString();
    // Choices only the current template offered are gone; the others stay.
    EXPECT_EQ(move.makefile(), "# board\r\nDEVICE:=M2\r\nBSP_COMPONENTS:=BOTH OTHER\r\nBSP_DEFINES:=DBG\r\n");
    // Each argument is on its own line: the build flag, the full design path, the device flag, the
    // device list, then the force flag.
    EXPECT_EQ(move.arguments(), "--build\n" + (move.bsp + "/design.velden").toUtf8() + "\n--set-device\nM2\n--force\n");
    EXPECT_EQ(move.out, "building " + move.bsp + "/design.velden");
    EXPECT_EQ(move.err, "checking");
    EXPECT_EQ(readBytes(move.bsp + "/chip.c"), "beta chip\n");
    EXPECT_EQ(readBytes(move.bsp + "/net/both.c"), "both networks\n");
    // Removed wherever they were, added twice, sorted case-sensitively.
    EXPECT_EQ(move.props().value("capabilities").toArray(), QJsonArray({"Beta", "Zeta", "adc", "adc"}));
    EXPECT_EQ(move.props().value("template").toObject(), QJsonObject({{"id", "move"}, {"version", "1.0"}}));
    EXPECT_EQ(move.model.configuratorFilter, QList<QString>{"runcfg"});
    // No runner is left on the model once the change has finished.
    EXPECT_FALSE(move.model.runner);
}

// An additional device is joined to the MPN with a comma, "M2,M3", and a path with a blank stays
// whole on its one argument line.
TEST(DeviceChange, CommandLine)
{
    struct Case
    {
        const char *what;
        QString additional;
        QString subfolder;
        QByteArray devices;
    };
    const Case cases[] = {
        {"one device", "", "", "M2"},
        {"with an additional device", "M3", "", "M2,M3"},
        {"a design path with a blank", "", "/with blank", "M2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ConfigMove move("", kMakefile, c.subfolder);
        ASSERT_TRUE(move.loaded) << texts(move.errors).join('\n').toStdString();
        ASSERT_TRUE(move.change("M2", c.additional)) << texts(move.errors).join('\n').toStdString();
        EXPECT_EQ(move.arguments(),
                  "--build\n" + (move.bsp + "/design.velden").toUtf8() + "\n--set-device\n" + c.devices + "\n--force\n");
    }
}

TEST(DeviceChange, EndsOfTheProgram)
{
    struct Case
    {
        const char *what;
        QByteArray mode;
        QStringList tools; ///< copied without execute bits; empty: the fixture tools
        bool ok;
        QStringList errors;     ///< the leading errors
        QString warning;
        bool ran;
    };
    const Case cases[] = {
        {"exit code 0", "", {}, true, {}, "", true},
        {"exit code 2", "exit2", {}, true, {}, "Run pinwright and fix all of the discrepancies between the old and new MCUs.",
         true},
        {"exit code 1", "exit1", {}, false, {"Changing devices failed."}, "", true},
        {"a crash", "segv", {}, false, {"Changing devices failed."}, "", true},
        {"no start", "", {"run-tool", "pinwright-tool"}, false, {"Changing devices failed."}, "", false},
        {"not in the tools", "", {"run-tool"}, false, {"Unable to change devices because \"pinwright-cli\" was not found"},
         "", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ConfigMove move(c.mode);
        ASSERT_TRUE(move.loaded) << texts(move.errors).join('\n').toStdString();
        QTemporaryDir tools;
        // The tools database is swapped after the load, so the change looks up the program in
        // copies that cannot be run, or where it is missing.
        if (!c.tools.isEmpty())
            move.model.tools = scanTools(copyTools(tools.path(), c.tools));
        EXPECT_EQ(move.change(), c.ok);
        QStringList errors;
        for (const QueryAPIError &error : move.errors) {
            if (error.severity() == 4)
                errors.append(QString::fromUtf8(error.what()));
        }
        // Only the leading errors are compared, because text from the runner can follow them.
        EXPECT_EQ(errors.mid(0, c.errors.size()), c.errors) << errors.join('\n').toStdString();
        EXPECT_EQ(warnings(move.errors), c.warning);
        // The arguments file exists only when the program actually started.
        EXPECT_EQ(QFileInfo::exists(move.bsp + "/design.velden.args"), c.ran);
        EXPECT_FALSE(move.model.runner);
        if (c.ok) {
            EXPECT_EQ(errors, QStringList());
            EXPECT_EQ(readBytes(move.bsp + "/chip.c"), "beta chip\n");
            continue;
        }
        // The runner's own text follows where the program did not end by itself.
        if (QByteArray(c.mode) == "segv")
            EXPECT_TRUE(errors.value(1).contains("crashed")) << errors.join('\n').toStdString();
        // Two copied folders is the row where the program is found but cannot start.
        if (c.tools.size() == 2)
            EXPECT_TRUE(errors.value(1).contains("failed to start")) << errors.join('\n').toStdString();
        // The makefile is back byte for byte; template files and properties are untouched.
        EXPECT_EQ(move.makefile(), kMakefile);
        EXPECT_EQ(move.model.bspComponents(), QList<QString>({"NET_A", "BOTH", "OTHER"}));
        EXPECT_EQ(move.model.device(), "M1");
        EXPECT_EQ(readBytes(move.bsp + "/chip.c"), "alpha chip\n");
        EXPECT_EQ(move.props().value("capabilities").toArray().size(), 4);
    }
}

TEST(DeviceChange, WithoutDesignFileNothingRuns)
{
    // A null mode writes no design file, so there is no configurator to run and the tools may be
    // null.
    ConfigMove move(QByteArray{});
    ASSERT_TRUE(move.loaded);
    move.model.tools = nullptr;
    ASSERT_TRUE(move.change()) << texts(move.errors).join('\n').toStdString();
    EXPECT_TRUE(move.errors.isEmpty()) << texts(move.errors).join('\n').toStdString();
    EXPECT_TRUE(move.out.isEmpty());
    // The template files still follow the new device even though nothing ran.
    EXPECT_EQ(readBytes(move.bsp + "/chip.c"), "beta chip\n") << "the template files follow";
    // Without a design file, changing the design devices succeeds and needs no tools.
    EXPECT_TRUE(move.model.changeDesignDevices("M2", "M3"));
}

/// A model whose tools database is there for the design-file scan only.
class ToolsGoneAfterScan : public ConfigProbe
{
public:
    using ConfigProbe::ConfigProbe;
    // Counts how often the model asks for its tools database.
    mutable int asked = 0;

protected:
    std::shared_ptr<tessaly::zel::zelqueryapi::IToolDb> toolDatabase() const override
    {
        // The first request, made by the design-file scan, gets the tools; every later one gets
        // null.
        return asked++ == 0 ? tools : nullptr;
    }
};

TEST(DeviceChange, NoToolsDatabaseIsProgramNotFound)
{
    QTemporaryDir temp;
    const QString bsp = writeBsp(temp.path(), "T", "DEVICE:=M1\n");
    kvtest::writeFile(bsp + "/design.velden", "");
    kvtest::writeFile(bsp + "/design.run", "");
    QueryAPIErrorList errors;
    ToolsGoneAfterScan model(errors);
    ASSERT_TRUE(model.loadBsp(QDir(bsp), QString(), QString()));
    model.tools = fixtureTools();
    model.configuratorFilter = {"runcfg"};
    // The scan finds "runcfg", but the next lookup of the program gets no database, so this ends
    // as "not found".
    EXPECT_FALSE(model.changeDesignDevices("M2", QString()));
    // Two requests: one for the scan and one for the program lookup.
    EXPECT_EQ(model.asked, 2);
    EXPECT_TRUE(model.configurators.contains("runcfg"));
    EXPECT_EQ(texts(errors), QStringList{"Unable to change devices because \"pinwright-cli\" was not found"});
    EXPECT_FALSE(model.runner);
}

TEST(DeviceChange, ChoicesTheNewTemplateNoLongerOffers)
{
    struct Case
    {
        const char *what;
        QByteArray components;
        QByteArray defines;
        bool ignoreCurrent;
        QByteArray expected;
    };
    const Case cases[] = {
        {"offered by both, by the current only, by neither", "NET_A BOTH OTHER", "DBG_A DBG", false,
         "BSP_COMPONENTS:=BOTH OTHER\nBSP_DEFINES:=DBG\n"},
        {"offered by the new one only", "NET_B", "DBG", false, "BSP_COMPONENTS:=NET_B\nBSP_DEFINES:=DBG\n"},
        {"all dropped", "NET_A", "DBG_A", false, ""},
        {"the current template ignored", "NET_A BOTH OTHER", "DBG_A DBG", true,
         "BSP_COMPONENTS:=NET_A BOTH OTHER\nBSP_DEFINES:=DBG_A DBG\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The makefile is built with LF endings, and only its choices change from row to row.
        ConfigMove move("", "DEVICE:=M1\nBSP_COMPONENTS:=" + c.components + "\nBSP_DEFINES:=" + c.defines + "\n");
        ASSERT_TRUE(move.loaded) << texts(move.errors).join('\n').toStdString();
        ASSERT_TRUE(move.change("M2", QString(), c.ignoreCurrent)) << texts(move.errors).join('\n').toStdString();
        // When every choice is dropped, the component and define lines go away completely, not
        // just their values.
        EXPECT_EQ(move.makefile(), "DEVICE:=M2\n" + c.expected);
    }
}

// With the current template taken into account, the edited chip.c is kept as "chip.c.bak" and a
// warning is given; when it is ignored, the file is overwritten with no backup and no warning.
TEST(DeviceChange, IgnoringTheCurrentTemplateStartsFromNoFiles)
{
    for (const bool ignoreCurrent : {false, true}) {
        SCOPED_TRACE(ignoreCurrent ? "ignored" : "current template");
        ConfigMove move("");
        ASSERT_TRUE(move.loaded);
        kvtest::writeFile(move.bsp + "/chip.c", "my edits\n");
        ASSERT_TRUE(move.change("M2", QString(), ignoreCurrent)) << texts(move.errors).join('\n').toStdString();
        EXPECT_EQ(readBytes(move.bsp + "/chip.c"), "beta chip\n");
        // Only a file the current template gave is an edited file that gets a backup.
        EXPECT_EQ(QFileInfo::exists(move.bsp + "/chip.c.bak"), !ignoreCurrent);
        EXPECT_EQ(warnings(move.errors).isEmpty(), ignoreCurrent);
    }
}

TEST(DeviceChange, RefusalsChangeNothing)
{
    struct Case
    {
        const char *what;
        QString mpn;
        QString templateId;
        QString version;
        QStringList errors;
    };
    const Case cases[] = {
        {"an unknown device", "M9", "", "", {"Internal error: Migration map did not contain M9."}},
        {"a derived template that is not registered", "M4", "", "", {"Internal error: Template other has not been loaded."}},
        {"a derived template without the version", "M2", "", "9.9",
         {"Internal error: Template move has been loaded, but version 9.9 has not."}},
        {"a given template that is not registered", "M2", "nosuch", "1.0",
         {"Template nosuch not loaded.", kHints[0], kHints[1]}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ConfigMove move("");
        ASSERT_TRUE(move.loaded);
        EXPECT_FALSE(move.change(c.mpn, QString(), false, c.templateId, c.version));
        EXPECT_EQ(texts(move.errors), c.errors);
        EXPECT_EQ(move.makefile(), kMakefile);
        EXPECT_FALSE(QFileInfo::exists(move.bsp + "/design.velden.args"));
        EXPECT_EQ(readBytes(move.bsp + "/chip.c"), "alpha chip\n");
    }

    // Not loaded; then busy.
    QueryAPIErrorList errors;
    ConfigProbe unloaded(errors);
    // A model that has not loaded a package refuses at once.
    EXPECT_FALSE(unloaded.changeDevice("M2", "", {}, {}, {}, {}, false, "", ""));
    EXPECT_EQ(texts(errors), QStringList{"The BSP must be loaded first."});
    ConfigMove move("");
    ASSERT_TRUE(move.loaded);
    // A runner already on the model makes it busy, so the change is refused and the makefile is
    // left as it is.
    move.model.runner = move.model.tools->programById("pinwright-cli")->createRunner({});
    EXPECT_FALSE(move.change());
    EXPECT_EQ(texts(move.errors), QStringList{"Please wait while the current operation completes."});
    EXPECT_EQ(move.makefile(), kMakefile);
}

class QueryMove : public MoveFixture<QueryProbe>
{
public:
    // The null is cast so that the forwarded argument has the environment pointer type the
    // QueryProbe constructor takes.
    explicit QueryMove(const QByteArray &mode)
        : MoveFixture(mode, kMakefile, QString(), static_cast<tessaly::zel::zelqueryapi::IOrvaneEnv *>(nullptr))
    {
    }
};

TEST(DeviceChange, QueryLayerModel)
{
    QueryMove move("");
    ASSERT_TRUE(move.loaded) << texts(move.errors).join('\n').toStdString();
    const QMap<QString, QList<QString>> device{{"DEVICE", {"M2"}}};
    // Without template data the current template's questions cannot be had.
    EXPECT_FALSE(move.model.changeDevice("M2", "", device, {"runcfg"}, {}, {}, false));
    EXPECT_EQ(texts(move.errors), QStringList({"No template data was set.",
                                               "The component/define questions could not be retrieved."}));
    move.errors.clear();
    EXPECT_FALSE(move.model.changeDevice("M2", "", device, {"runcfg"}, {}, {}, true));
    EXPECT_EQ(texts(move.errors), QStringList{"No template data was set."});
    EXPECT_EQ(move.makefile(), kMakefile);

    move.errors.clear();
    // Template data maps each MPN to its family, which picks the template files, here "beta chip"
    // for M2.
    ASSERT_TRUE(move.model.setTemplateData(templateFolder("move").absolutePath(),
                                           {{"M1", {{"family", "alpha"}}}, {"M2", {{"family", "beta"}}}}));
    ASSERT_TRUE(move.model.changeDevice("M2", "M3", device, {"runcfg"}, {"led"}, {"net"}, false))
        << texts(move.errors).join('\n').toStdString();
    EXPECT_TRUE(move.errors.isEmpty()) << texts(move.errors).join('\n').toStdString();
    // The choices are neither filtered nor written.
    EXPECT_EQ(move.makefile(), "# board\r\nDEVICE:=M2\r\nBSP_COMPONENTS:=NET_A BOTH OTHER\r\nBSP_DEFINES:=DBG_A DBG\r\n");
    EXPECT_EQ(move.arguments(), "--build\n" + (move.bsp + "/design.velden").toUtf8() + "\n--set-device\nM2,M3\n--force\n");
    EXPECT_EQ(readBytes(move.bsp + "/chip.c"), "beta chip\n");
    // "led" is removed in both places and "net" is added, giving "Zeta", "adc", "net".
    EXPECT_EQ(move.props().value("capabilities").toArray(), QJsonArray({"Zeta", "adc", "net"}));

    // A failed run restores the makefile here too.
    QueryMove failing("exit1");
    ASSERT_TRUE(failing.loaded);
    ASSERT_TRUE(failing.model.setTemplateData(templateFolder("move").absolutePath(),
                                              {{"M1", {{"family", "alpha"}}}, {"M2", {{"family", "beta"}}}}));
    // The "exit1" mode makes the run fail, so the change reports one error and the makefile comes
    // back unchanged.
    EXPECT_FALSE(failing.model.changeDevice("M2", "", device, {"runcfg"}, {}, {}, false));
    EXPECT_EQ(texts(failing.errors), QStringList{"Changing devices failed."});
    EXPECT_EQ(failing.makefile(), kMakefile);
}

} // namespace
