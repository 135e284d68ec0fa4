/*
 * Exercises the module view reader end to end. Each test writes a view.xml under a temporary part
 * folder, builds the view through createModuleView and checks what its getters return. Without
 * validation the file is first read by a getter rather than by the factory, and only once, so a
 * failed read stays failed. The broken-file tests capture the single warning from that read and
 * show that whatever was parsed before the failure is still visible. Components each get a package
 * built from the module's external and internal pins, plus parameter, capability and feature lists
 * whose contents depend on where those lists sit in the file.
 */
#include "toolkit/devicedb/kvhwpinpackage.h"
#include "toolkit/devicedb/kvmoduleview.h"

#include "shared/xmlschemaset.h"
#include "tests/devicedb/kvstudioviewtestsupport.h"

#include <gtest/gtest.h>

#include <vector>

using namespace velden::config_toolkit::devicedb;
using namespace velden::config_toolkit::devicedb::viewmodule;
using kvdevicedbtest::LogCapture;
using kvdevicedbtest::viewXml;
using viewlodra::KvHwPinPackage;

namespace {

/// A part folder with a module view whose view.xml the test writes.
class ModuleFolder
{
public:
    // The part folder is a child of the temporary folder, so a test can create the module
    // subfolder itself or leave it out.
    QString part() const { return m_dir.path() + QStringLiteral("/part"); }
    QString viewXmlPath() const { return part() + QStringLiteral("/module/view.xml"); }
    void write(const QByteArray &bytes) const { kvtest::writeFile(viewXmlPath(), bytes); }
    // The factory is given the part folder, not the module folder.
    // FactoryNeedsViewFolderWithViewXml shows it returns null until part/module/view.xml exists.
    std::unique_ptr<KvModuleView> view(bool validate = false) const { return createModuleView(part(), nullptr, validate); }

private:
    // Removed with its contents when the fixture goes out of scope, so each test and each loop
    // case starts from an empty folder.
    QTemporaryDir m_dir;
};

// Wraps the body as a view document tagged with the module schema name, so the tests never write
// that wrapper by hand.
QByteArray moduleXml(const QByteArray &body)
{
    return viewXml(body, "kvmoduleview_v1");
}

// Shared opening tag: a GRID layout of 4 by 5 on package P40. Tests close it themselves so they
// can put pins and components inside.
const QByteArray kModuleHead = R"(<Module name="SOM" package="P40" layout="GRID" x="4" y="5">)";

TEST(KvModuleView, FactoryNeedsViewFolderWithViewXml)
{
    ModuleFolder folder;
    // No module folder exists yet, so the factory has nothing to open and gives null.
    EXPECT_EQ(folder.view(), nullptr);
    QDir().mkpath(folder.part() + QStringLiteral("/module"));
    // The folder alone is still not enough; a view.xml file must be in it.
    EXPECT_EQ(folder.view(), nullptr);
    folder.write(moduleXml(kModuleHead + "</Module>"));
    const auto view = folder.view();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->getName(), QStringLiteral("SOM"));
    EXPECT_TRUE(view->getComponents().empty());
    // The header keeps the layout as an int, so the enum is cast for the comparison.
    EXPECT_EQ(view->getPackageHeader().layout, int(KvHwPinPackage::LayoutType::GRID));
    EXPECT_EQ(view->getPackageHeader().x, 4);
}

TEST(KvModuleView, PinsAndWiring)
{
    ModuleFolder folder;
    // Two external pins share position 1. Inner pins point at external positions, internal names
    // or both, and some point at a position or name that does not exist.
    folder.write(moduleXml(kModuleHead + R"(
    <ExternalPin position="1" name="VDD" displayPosition="A1"/>
    <ExternalPin position="1" name="SECOND"/>
    <ExternalPin position="2" name="GND" moduleConnection="MODULE"/>
    <ExternalPin position="3" name="FREE"/>
    <InternalPin name="LINK"/>
    <InternalPin name="UNUSED"/>
    <Component name="U1" partNumber="VM0S32">
      <InnerPin position="5" external="1"/>
      <InnerPin position="6" external="1" internal="LINK"/>
      <InnerPin position="7" internal="LINK"/>
      <InnerPin position="8"/>
      <InnerPin position="9" internal="NOPE"/>
      <InnerPin position="10" external="99"/>
      <InnerPin position="11" external="2"/>
    </Component>
  </Module>)"));
    const auto view = folder.view();
    ASSERT_EQ(view->getComponents().size(), 1u);
    const KvModuleComponent &component = view->getComponents().front();
    EXPECT_EQ(component.moduleName, QStringLiteral("SOM"));
    ASSERT_NE(component.package, nullptr);
    const auto &external = component.package->externalPins;
    // Three entries, not four: the second pin at position 1 adds no entry, and the first one keeps
    // its name VDD.
    ASSERT_EQ(external.size(), 3u);
    EXPECT_EQ(external.at(QStringLiteral("1")).name, QStringLiteral("VDD"));
    EXPECT_EQ(external.at(QStringLiteral("1")).displayPosition, QStringLiteral("A1"));
    // Inner pins 5 and 6 both name external 1 and are kept in file order. Pin 10's unknown
    // external 99 adds nothing anywhere.
    EXPECT_EQ(external.at(QStringLiteral("1")).innerPins, (std::vector<QString>{QStringLiteral("5"), QStringLiteral("6")}));
    EXPECT_FALSE(external.at(QStringLiteral("1")).hasModuleConnection);
    EXPECT_TRUE(external.at(QStringLiteral("1")).moduleConnection.isEmpty());
    EXPECT_TRUE(external.at(QStringLiteral("2")).hasModuleConnection);
    EXPECT_EQ(external.at(QStringLiteral("2")).moduleConnection, QStringLiteral("MODULE"));
    // Position 3 is declared, but no inner pin points at it, so it stays with an empty list.
    EXPECT_TRUE(external.at(QStringLiteral("3")).innerPins.empty());
    const auto &internal = component.package->internalPins;
    ASSERT_EQ(internal.size(), 2);
    // Pin 6 names both external 1 and LINK, yet it appears only under external 1. Only pin 7,
    // which has no external, is listed under LINK, and pin 9's unknown NOPE adds nothing.
    EXPECT_EQ(internal.value(QStringLiteral("LINK")), std::vector<QString>{QStringLiteral("7")});
    EXPECT_TRUE(internal.value(QStringLiteral("UNUSED")).empty());
    EXPECT_EQ(component.package->name, QStringLiteral("P40"));
    // The Module's package attribute becomes the package name, while innerPackage stays empty for
    // this file.
    EXPECT_TRUE(component.package->innerPackage.isEmpty());
}

TEST(KvModuleView, ListsAndWhatComponentsCopy)
{
    struct Case
    {
        const char *name;
        QByteArray body;
        int features;
        QString param;
        QString devCap;
    };
    const QByteArray component = R"(<Component name="U1" partNumber="VM0S32"/>)";
    // Foo is given twice and FOO once, to show how a repeated key and a key differing only in case
    // are kept.
    const QByteArray params = R"(<Parameters><Param name="Foo" value="first"/><Param name="Foo" value="second"/>
      <Param name="FOO" value="upper"/></Parameters>)";
    // Two DevCap entries share the name C. The expected "b,c" shows the later entry replaces the
    // earlier, and its types are split at commas with the space dropped.
    const QByteArray caps = R"(<DeviceCapabilities><DevCap name="C" types="a"/><DevCap name="C" types="b, c"/></DeviceCapabilities>)";
    const QByteArray features = R"(<DeviceFeatures><Feature name="F" types="mcu"/></DeviceFeatures>)";
    // Both orders give the same parameters and capabilities. The component's feature list is
    // filled only when the lists follow the Module element.
    const std::vector<Case> cases = {
        {"lists after Module", kModuleHead + component + "</Module>" + params + caps + features, 1,
         QStringLiteral("upper"), QStringLiteral("b,c")},
        {"lists before Module", params + caps + features + kModuleHead + component + "</Module>", 0,
         QStringLiteral("upper"), QStringLiteral("b,c")},
    };
    // Each case gets its own folder, so nothing read in one case leaks into the next.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ModuleFolder folder;
        folder.write(moduleXml(c.body));
        const auto view = folder.view();
        ASSERT_EQ(view->getComponents().size(), 1u);
        const KvModuleComponent &entry = view->getComponents().front();
        // The view keeps both spellings, the first value of each.
        EXPECT_EQ(view->getParameters().size(), 2u);
        // Foo keeps its first value, "first", while FOO is counted as a separate key, which gives
        // two entries.
        EXPECT_EQ(view->getParameters().at(QStringLiteral("Foo")), QStringLiteral("first"));
        ASSERT_EQ(entry.parameters.parameters.size(), 1u);
        // The component holds only FOO with the value "upper" in both orders, not the Foo entries
        // the view keeps.
        EXPECT_EQ(entry.parameters.parameters.begin()->first, QStringLiteral("FOO"));
        EXPECT_EQ(entry.parameters.parameters.begin()->second, c.param);
        EXPECT_EQ(view->getDeviceCapabilities().at(QStringLiteral("C")).join(QLatin1Char(',')), c.devCap);
        // Capabilities are copied to the component whichever side of the Module they appear on.
        EXPECT_EQ(entry.deviceCapabilities, view->getDeviceCapabilities());
        EXPECT_EQ(int(entry.deviceFeatures.size()), c.features);
        EXPECT_EQ(view->getDeviceFeatures().size(), 1u);
    }
}

TEST(KvModuleView, SecondModuleStartsComponentsAgainAndKeepsPins)
{
    ModuleFolder folder;
    // A second Module follows the first. Its x is not a number, and its y is too large for an int.
    folder.write(moduleXml(kModuleHead + R"(<ExternalPin position="1" name="A"/>
      <Component name="OLD" partNumber="X"/></Module>
      <Module name="SOM2" package="P2" layout="COORDINATE_SQ" x="not" y="99999999999">
      <ExternalPin position="1" name="B"/><ExternalPin position="2" name="C"/>
      <Component name="NEW" partNumber="Y"><InnerPin position="4" external="2"/></Component></Module>)"));
    const auto view = folder.view();
    EXPECT_EQ(view->getName(), QStringLiteral("SOM2"));
    // Both unreadable coordinates come out as 0, and the read still succeeds.
    EXPECT_EQ(view->getPackageHeader().x, 0);
    EXPECT_EQ(view->getPackageHeader().y, 0);
    // Components restart with the second Module: OLD is gone and only NEW remains, tagged with the
    // new module name.
    ASSERT_EQ(view->getComponents().size(), 1u);
    const KvModuleComponent &entry = view->getComponents().front();
    EXPECT_EQ(entry.name, QStringLiteral("NEW"));
    EXPECT_EQ(entry.moduleName, QStringLiteral("SOM2"));
    // External pins are not cleared between modules. Position 1 keeps A from the first Module,
    // because a later pin at a known position does not replace it, and position 2 comes from the
    // second Module.
    EXPECT_EQ(entry.package->externalPins.at(QStringLiteral("1")).name, QStringLiteral("A"));
    EXPECT_EQ(entry.package->externalPins.at(QStringLiteral("2")).innerPins, std::vector<QString>{QStringLiteral("4")});
}

// Files that cannot be read whole: logged once as a warning with the position, what
// was read stays, nothing reaches the caller.
TEST(KvModuleView, BrokenFilesAreLoggedAndKeepWhatWasRead)
{
    struct Case
    {
        const char *name;
        QByteArray bytes;
        QString warningPart;
        QString moduleName;
        size_t components;
        size_t parameters;
    };
    // Each case expects exactly one warning naming view.xml. The unknown-layout case keeps the
    // module name and the parameter read before the Module but no component and not the later
    // Parameters. The malformed case keeps the one component finished before the syntax error.
    const std::vector<Case> cases = {
        {"empty", QByteArray(), QStringLiteral("view.xml("), QString(), 0, 0},
        {"unknown layout",
         moduleXml(R"(<Parameters><Param name="P" value="1"/></Parameters>
           <Module name="SOM" package="P" layout="ROUND" x="1" y="2"><Component name="U" partNumber="X"/></Module>
           <Parameters><Param name="Q" value="2"/></Parameters>)"),
         QStringLiteral("Unrecognized layout type ROUND"), QStringLiteral("SOM"), 0, 1},
        {"malformed", moduleXml(kModuleHead + R"(<Component name="U" partNumber="X"/><Component </Module>)"),
         QStringLiteral("view.xml("), QStringLiteral("SOM"), 1, 0},
        {"other root", "<Other/>", QStringLiteral("Unrecognized element Other"), QString(), 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ModuleFolder folder;
        QDir().mkpath(folder.part() + QStringLiteral("/module"));
        folder.write(c.bytes);
        const auto view = folder.view();
        ASSERT_NE(view, nullptr);
        // The capture starts after the factory call yet still sees the warning, because the file
        // is read at the first getter.
        LogCapture log;
        // A broken file must not make a getter throw.
        EXPECT_NO_THROW(view->getComponents());
        EXPECT_EQ(view->getName(), c.moduleName);
        EXPECT_EQ(view->getComponents().size(), c.components);
        EXPECT_EQ(view->getParameters().size(), c.parameters);
        const QStringList warnings = log.localWarnings();
        // Several getters run, but only one warning appears, so the failed read is not repeated.
        ASSERT_EQ(warnings.size(), 1) << warnings.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(warnings.front().contains(c.warningPart)) << warnings.front().toStdString();
        EXPECT_TRUE(warnings.front().contains(folder.viewXmlPath())) << warnings.front().toStdString();
        // An unrecognized layout leaves the header's layout at -1.
        if (QByteArrayView(c.name) == "unknown layout")
            EXPECT_EQ(view->getPackageHeader().layout, -1);
    }
}

TEST(KvModuleView, UnreadableFileIsNotTriedAgain)
{
    ModuleFolder folder;
    folder.write(moduleXml(kModuleHead + "</Module>"));
    const auto view = folder.view();
    QFile::remove(folder.viewXmlPath());
    QDir().mkpath(folder.viewXmlPath());  // a folder where the file was
    LogCapture log;
    // The first read meets a folder, fails and logs one warning.
    EXPECT_TRUE(view->getName().isEmpty());
    QDir().rmdir(folder.viewXmlPath());
    folder.write(moduleXml(kModuleHead + "</Module>"));
    // A good file is now in place, but the view keeps its failed state and reads nothing; the
    // count of one warning below proves no second attempt was made.
    EXPECT_TRUE(view->getName().isEmpty());
    EXPECT_EQ(log.localWarnings().size(), 1);
}

TEST(KvModuleView, ValidationNamesFileLineAndColumn)
{
    ModuleFolder folder;
    // x is -1, which the schema must refuse when validation is on.
    folder.write(moduleXml(R"(<Module name="SOM" package="P" layout="GRID" x="-1" y="2"/>)"));
    LogCapture log;
    const auto view = folder.view(true);
    EXPECT_TRUE(view->getName().isEmpty());
    ASSERT_EQ(log.localWarnings().size(), 1);
    // The path is followed by an opening parenthesis, where the line and column of the failure are
    // given.
    EXPECT_TRUE(log.localWarnings().front().contains(folder.viewXmlPath() + QStringLiteral("(")))
        << log.localWarnings().front().toStdString();

    ModuleFolder valid;
    valid.write(moduleXml(kModuleHead + "</Module>"));
    // The same module with the shared head's positive coordinates passes validation.
    EXPECT_EQ(valid.view(true)->getName(), QStringLiteral("SOM"));
}

TEST(KvModuleView, SampleModuleIsValidAndHasTwoComponents)
{
    const QString part = kvtest::fixturesDir() + QStringLiteral("/sample-library/modules/VM0S32-SOM");
    // The fixture is first checked against the module schema directly, then read through the
    // factory with validation on.
    EXPECT_FALSE(moduleViewSchemaSet().validateFile(part + QStringLiteral("/module/view.xml")).isError());
    const auto view = createModuleView(part, nullptr, true);
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->getComponents().size(), 2u);
    // Components come out in file order.
    EXPECT_EQ(view->getComponents()[0].partNumber, QStringLiteral("VM0S32-QFN32"));
    EXPECT_EQ(view->getComponents()[1].partNumber, QStringLiteral("VM0S32-QFN24"));
}

} // namespace
