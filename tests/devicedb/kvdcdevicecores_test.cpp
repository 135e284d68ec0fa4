/*
 * Tests how a device derives cores, core definitions, the default core, features, merged feature
 * maps, capability keys and diagram paths from part and family views. DeviceViews writes the views
 * to files, the part's under fam/part and the family's under fam as the written paths show, and
 * then builds the device. Core answers are expected to be stored after the first call, and without
 * a lodra view every core answer fails. The last tests cover the die table, the parsing of core
 * definition names, and the member-wise constructor that takes copied answers.
 */
#include "toolkit/devicedb/kvdcdevice.h"

#include "tests/devicedb/kvdcdevicetestsupport.h"
#include "toolkit/devicedb/kvhwfeatures.h"
#include "toolkit/devicedb/kvmoduleview.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace velden::config_toolkit;
using namespace velden::config_toolkit::devicedb;
using kvdevicedbtest::LogCapture;
using kvdevicedbtest::DeviceViews;
using kvdevicedbtest::viewXml;

namespace {

// Wraps feature elements in a DeviceFeatures root with a namespace and an xml_version attribute,
// as a lodra features file.
QByteArray featuresXml(const QByteArray &body)
{
    return "<?xml version=\"1.0\"?>\n<DeviceFeatures xmlns=\"http://schemas.tessaly.example/xsd/kvdatafeatures_v1\" "
           "xml_version=\"1\">\n"
        + body + "</DeviceFeatures>\n";
}

QByteArray cores(const QByteArray &entries)
{
    return "<Cores>" + entries + "</Cores>";
}

QByteArray parameters(const QByteArray &entries)
{
    return "<Parameters>" + entries + "</Parameters>";
}


// Renders each definition as type|displayName|define|default, joined by spaces; a definition that
// is not the default leaves the last field empty, which leaves a trailing bar.
QString describe(const std::vector<KvDcCoreDefinition> &list)
{
    QStringList parts;
    for (const KvDcCoreDefinition &entry : list)
        parts.append(QStringLiteral("%1|%2|%3|%4").arg(entry.type, entry.displayName, entry.define,
                                                        entry.isDefault ? QStringLiteral("default") : QString()));
    return parts.join(QLatin1Char(' '));
}

} // namespace

// Going by the table: types are upper-cased, and defines become CORE_NAME_<define>_<instance>.
// Display names get an instance suffix only when more than one instance remains. Cores_REMOVED is
// matched by name regardless of case, but each semicolon-separated entry removes one instance only
// when it matches the type exactly, and removal takes the last instances first. The list is sorted
// by display name, with equal names ordered by define. Any stated default-index, even one past the
// count or on a removed record, stops the fallback that marks the first core as default.
TEST(KvDcDeviceCores, CoreListTable)
{
    struct Case
    {
        const char *name;
        QByteArray lodra;
        QByteArray studio;
        const char *expected;
    };
    const QByteArray cm4 = R"(<Core type="CortexM4" count="1" displayName="CM4" define="CM4"/>)";
    const QByteArray cm4x3 = R"(<Core type="CortexM4" count="3" displayName="CM4" define="CM4"/>)";
    const std::vector<Case> cases = {
        {"one core, fallback to the first", cores(cm4), "", "CORTEXM4|CM4|CORE_NAME_CM4_0|default"},
        {"die table picks the type", cores(cm4 + R"(<Core type="CortexM7" count="1" displayName="CM7" define="CM7"/>)"),
         parameters(R"(<Param name="DeviceDie" value="vx7a"/>)"),
         "CORTEXM4|CM4|CORE_NAME_CM4_0| CORTEXM7|CM7|CORE_NAME_CM7_0|default"},
        {"three instances", cores(cm4x3), "",
         "CORTEXM4|CM4_0|CORE_NAME_CM4_0|default CORTEXM4|CM4_1|CORE_NAME_CM4_1| CORTEXM4|CM4_2|CORE_NAME_CM4_2|"},
        {"two removed", cores(cm4x3), parameters(R"(<Param name="Cores_REMOVED" value="CortexM4;CortexM4"/>)"),
         "CORTEXM4|CM4|CORE_NAME_CM4_0|default"},
        {"blank after separator removes one", cores(cm4x3),
         parameters(R"(<Param name="cores_removed" value="CortexM4; CortexM4"/>)"),
         "CORTEXM4|CM4_0|CORE_NAME_CM4_0|default CORTEXM4|CM4_1|CORE_NAME_CM4_1|"},
        {"other case removes none", cores(cm4), parameters(R"(<Param name="Cores_REMOVED" value="cortexm4;;"/>)"),
         "CORTEXM4|CM4|CORE_NAME_CM4_0|default"},
        {"default-index past the count", cores(R"(<Core type="CortexM4" count="2" displayName="CM4" define="CM4" default-index="2"/>)"),
         "", "CORTEXM4|CM4_0|CORE_NAME_CM4_0| CORTEXM4|CM4_1|CORE_NAME_CM4_1|"},
        {"removed record with default-index stops the fallback",
         cores(R"(<Core type="CortexM4" count="1" displayName="CM4" define="CM4" default-index="0"/>)"
               R"(<Core type="CortexM0p" count="1" displayName="CM0P" define="CM0P"/>)"),
         parameters(R"(<Param name="Cores_REMOVED" value="CortexM4"/>)"), "CORTEXM0P|CM0P|CORE_NAME_CM0P_0|"},
        {"two defaults", cores(R"(<Core type="CortexM7" count="1" displayName="CM7" define="CM7" default-index="0"/>)"
                               R"(<Core type="CortexM4" count="1" displayName="CM4" define="CM4" default-index="0"/>)"),
         "", "CORTEXM4|CM4|CORE_NAME_CM4_0|default CORTEXM7|CM7|CORE_NAME_CM7_0|default"},
        {"natural order", cores(R"(<Core type="CortexM4" count="11" displayName="CM4" define="CM4" default-index="10"/>)"
                                R"(<Core type="CortexM0p" count="1" displayName="CM0P" define="CM0P"/>)"),
         parameters(R"(<Param name="Cores_REMOVED" value="CortexM4;CortexM4;CortexM4;CortexM4;CortexM4;CortexM4;CortexM4;CortexM4"/>)"),
         "CORTEXM0P|CM0P|CORE_NAME_CM0P_0| CORTEXM4|CM4_0|CORE_NAME_CM4_0| CORTEXM4|CM4_1|CORE_NAME_CM4_1| "
         "CORTEXM4|CM4_2|CORE_NAME_CM4_2|"},
        {"equal display texts ordered by define",
         cores(R"(<Core type="B" count="1" displayName="X" define="B"/><Core type="A" count="1" displayName="X" define="A"/>)"),
         "", "A|X|CORE_NAME_A_0| B|X|CORE_NAME_B_0|default"},
        {"no cores", "", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DeviceViews views;
        views.partLodra(c.lodra);
        views.partStudio(c.studio);
        KvDcDevice &device = views.device();
        const auto &list = device.getCoreList();
        ASSERT_TRUE(list.isSuccess());
        EXPECT_EQ(describe(list.value()), QString::fromUtf8(c.expected));
        // The list is computed once and the same object is returned.
        EXPECT_EQ(&device.getCoreList(), &list);
    }
}

// When the fallback applies, one development message names every candidate by display name.
TEST(KvDcDeviceCores, FallbackLogsTheDisplayNames)
{
    DeviceViews views;
    views.partLodra(cores(R"(<Core type="CortexM4" count="2" displayName="CM4" define="CM4"/>)"));
    LogCapture log;
    views.device().getCoreList();
    EXPECT_EQ(log.development(),
              QStringList{QStringLiteral("\"No default core set. First one will be selected from: CM4_0, CM4_1\"")});
}

// With two defaults the first in sorted order is returned, CM4 before CM7; with none, the result
// still succeeds but holds an empty definition that is not the default.
TEST(KvDcDeviceCores, DefaultCore)
{
    DeviceViews views;
    views.partLodra(cores(R"(<Core type="CortexM7" count="1" displayName="CM7" define="CM7" default-index="0"/>)"
                          R"(<Core type="CortexM4" count="1" displayName="CM4" define="CM4" default-index="0"/>)"));
    const auto &first = views.device().getDefaultCore();
    ASSERT_TRUE(first.isSuccess());
    EXPECT_EQ(first.value().displayName, QStringLiteral("CM4"));

    DeviceViews none;
    none.partLodra(cores(R"(<Core type="CortexM4" count="1" displayName="CM4" define="CM4" default-index="3"/>)"));
    const auto &empty = none.device().getDefaultCore();
    ASSERT_TRUE(empty.isSuccess());
    EXPECT_TRUE(empty.value().define.isEmpty());
    EXPECT_FALSE(empty.value().isDefault);
}

// The second round shows that the stored error is returned again, and the core list, default core
// and features all fail together.
TEST(KvDcDeviceCores, WithoutLodraViewEveryCoreAnswerFails)
{
    DeviceViews views;
    views.partStudio("");
    KvDcDevice &device = views.device();
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(device.getCores().error().message(), QStringLiteral("Missing lodra support for DEV."));
        EXPECT_EQ(device.getCores().error().code(), -1);
        EXPECT_TRUE(device.getCoreList().isError());
        EXPECT_TRUE(device.getDefaultCore().isError());
        EXPECT_TRUE(device.getFeatures().isError());
    }
}

// A feature CM33_0_CMSE_PRESENT whose types include exactly "mcu" adds a secure twin before the
// plain core: name suffixed _S, display text with " (secure)", and secure set to 1. A studio
// statement decides even when it does not say mcu, and lodra features count only when the studio
// says nothing.
TEST(KvDcDeviceCores, SecureTwinsFromTheFeatureMap)
{
    struct Case
    {
        const char *name;
        QByteArray studio;
        QByteArray lodraFeatures;
        bool secure;
    };
    const QByteArray feature = R"(<Feature name="CM33_0_CMSE_PRESENT" types="mcu"/>)";
    const std::vector<Case> cases = {
        {"studio feature with mcu", "<DeviceFeatures>" + feature + "</DeviceFeatures>", "", true},
        {"MCU in capitals", R"(<DeviceFeatures><Feature name="CM33_0_CMSE_PRESENT" types="MCU"/></DeviceFeatures>)", "",
         false},
        {"cpu", R"(<DeviceFeatures><Feature name="CM33_0_CMSE_PRESENT" types="cpu"/></DeviceFeatures>)", "", false},
        {"studio statement wins over lodra",
         R"(<DeviceFeatures><Feature name="CM33_0_CMSE_PRESENT" types="cpu"/></DeviceFeatures>)", feature, false},
        {"lodra only", "", feature, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DeviceViews views;
        views.partStudio(c.studio);
        QByteArray lodra = cores(R"(<Core type="CortexM33" count="1" displayName="CM33" define="CM33"/>)");
        // The lodra features element is added only when the case has features; its file name
        // "features" is written as features.kvdata next to the part's lodra view.
        if (!c.lodraFeatures.isEmpty()) {
            lodra += R"(<Features file="features"/>)";
            views.write("fam/part/lodra/features.kvdata", featuresXml(c.lodraFeatures));
        }
        views.partLodra(lodra);
        const auto &result = views.device().getCores();
        ASSERT_TRUE(result.isSuccess());
        const std::vector<KvDcCore> &list = result.value();
        ASSERT_EQ(list.size(), c.secure ? 2u : 1u);
        if (c.secure) {
            EXPECT_EQ(list[0].define, QStringLiteral("CORE_NAME_CM33_0"));
            EXPECT_EQ(list[0].name, QStringLiteral("CORE_NAME_CM33_0_S"));
            EXPECT_EQ(list[0].displayName, QStringLiteral("CM33 (secure)"));
            EXPECT_EQ(list[0].index, 0);
            EXPECT_EQ(list[0].secure, 1);
        }
        const KvDcCore &plain = list.back();
        EXPECT_EQ(plain.name, QStringLiteral("CORE_NAME_CM33_0"));
        EXPECT_EQ(plain.displayName, QStringLiteral("CM33"));
        EXPECT_EQ(plain.type, QStringLiteral("CORTEXM33"));
        EXPECT_EQ(plain.secure, 0);
    }
}

// Features come from the first lodra view that names a file, here the family's.
TEST(KvDcDeviceCores, FeaturesOfTheFirstLodraViewThatNamesAFile)
{
    // The part's view names none, the family's names one.
    DeviceViews second;
    second.partLodra("");
    second.familyLodra(R"(<Features file="features"/>)");
    second.write("fam/lodra/features.kvdata", featuresXml(R"(<Feature name="F" types="mcu"/>)"));
    KvDcDevice &device = second.device();
    const auto &features = device.getFeatures();
    ASSERT_TRUE(features.isSuccess());
    EXPECT_EQ(features.value()->features.at(QStringLiteral("F")), QStringList{"mcu"});

    // A failing file decides, the cores are built all the same.
    DeviceViews failing;
    // The part's own file is not well formed, and its error is the answer even though the family
    // names a good file.
    failing.partLodra(cores(R"(<Core type="CortexM4" count="1" displayName="CM4" define="CM4"/>)")
                      + R"(<Features file="features"/>)");
    failing.write("fam/part/lodra/features.kvdata", "<broken");
    failing.familyLodra(R"(<Features file="features"/>)");
    failing.write("fam/lodra/features.kvdata", featuresXml(R"(<Feature name="F" types="mcu"/>)"));
    KvDcDevice &failed = failing.device();
    EXPECT_TRUE(failed.getFeatures().isError());
    EXPECT_TRUE(failed.getCores().isSuccess());

    // None names a file: the one shared empty record, asked once.
    DeviceViews none;
    none.partLodra("");
    KvDcDevice &plain = none.device();
    const viewlodra::KvHwFeatures *empty = plain.getFeatures().value();
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->features.empty());
    EXPECT_EQ(plain.getFeatures().value(), empty);
}

// Studio features merge per name with the part first, so A comes from the part and B from the
// family; the module entry only adds names not yet present, such as M. Capabilities follow the
// same rule, while components and defines come only from the family here.
TEST(KvDcDeviceCores, DeviceFeaturesMergeViewsThenModuleEntry)
{
    DeviceViews views;
    views.partStudio(R"(<DeviceFeatures><Feature name="A" types="part"/></DeviceFeatures>
        <DeviceCapabilities><DevCap name="C" types="head"/></DeviceCapabilities>)");
    views.familyStudio(R"(<DeviceFeatures><Feature name="A" types="family"/><Feature name="B" types="family"/></DeviceFeatures>
        <DeviceComponents><DevComp name="X" types="family"/></DeviceComponents>
        <DeviceDefines><DevDef name="D" value="1" types="family"/></DeviceDefines>)");
    views.partLodra("");
    viewmodule::KvModuleComponent entry;
    entry.name = QStringLiteral("M/c");
    entry.partNumber = QStringLiteral("DEV");
    entry.deviceFeatures = {{QStringLiteral("B"), {QStringLiteral("module")}}, {QStringLiteral("M"), {QStringLiteral("module")}}};
    entry.deviceCapabilities = {{QStringLiteral("C"), {QStringLiteral("module")}},
                                {QStringLiteral("N"), {QStringLiteral("module")}}};
    KvDcDevice &device = views.device(&entry);
    const KvFeatureMap expected = {{QStringLiteral("A"), {QStringLiteral("part")}},
                                   {QStringLiteral("B"), {QStringLiteral("family")}},
                                   {QStringLiteral("M"), {QStringLiteral("module")}}};
    EXPECT_EQ(device.getDeviceFeatures(), expected);
    EXPECT_EQ(device.getFeatureMap(), expected);
    EXPECT_EQ(device.getDeviceCapabilities(),
              (KvFeatureMap{{QStringLiteral("C"), {QStringLiteral("head")}}, {QStringLiteral("N"), {QStringLiteral("module")}}}));
    EXPECT_EQ(device.getDeviceComponents(), (KvFeatureMap{{QStringLiteral("X"), {QStringLiteral("family")}}}));
    ASSERT_EQ(device.getDeviceDefines().size(), 1u);
    EXPECT_EQ(device.getDeviceDefines().at(QStringLiteral("D")).value, QStringLiteral("1"));
}

// With nothing stated a device has both types; the HasUserControllableMcu flag picks one type;
// explicit types in the family view win over the part's flag and are taken whole rather than
// merged.
TEST(KvDcDeviceCores, CapabilityKeys)
{
    struct Case
    {
        const char *name;
        QByteArray part;
        QByteArray family;
        std::set<QString> types;
    };
    const std::vector<Case> cases = {
        {"nothing stated", "", "", {"companion-connectivity", "mcu"}},
        {"user-controllable MCU", R"(<HasUserControllableMcu value="true"/>)", "", {"mcu"}},
        {"not user-controllable", "", R"(<HasUserControllableMcu value="false"/>)", {"companion-connectivity"}},
        {"second view's keys whole", R"(<HasUserControllableMcu value="true"/>)",
         R"(<types><type name="sensor"/></types><provides><provide key="spi"/></provides>)", {"sensor"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DeviceViews views;
        views.partStudio(c.part);
        views.familyStudio(c.family);
        KvDcDevice &device = views.device();
        EXPECT_EQ(device.getCapabilityKeys().types, c.types);
        // The capability keys are stored, so both calls give the same address.
        EXPECT_EQ(&device.getCapabilityKeys(), &device.getCapabilityKeys());
    }
}

// A diagram id is taken from the first view that lists it, and its vis path is resolved in that
// view's studio folder; an unknown id gives an empty path.
TEST(KvDcDeviceCores, DiagramVisPathOfTheFirstView)
{
    DeviceViews views;
    views.partStudio(R"(<Files><Diagram id="d1" visPath="part.vis" semPath="s" ipPath="i"/></Files>)");
    views.familyStudio(R"(<Files><Diagram id="d1" visPath="fam.vis" semPath="s" ipPath="i"/>
        <Diagram id="d2" visPath="fam2.vis" semPath="s" ipPath="i"/></Files>)");
    KvDcDevice &device = views.device();
    EXPECT_TRUE(device.getDiagramVisPath(QStringLiteral("d1")).endsWith(QStringLiteral("part/studio/part.vis")));
    EXPECT_TRUE(device.getDiagramVisPath(QStringLiteral("d2")).endsWith(QStringLiteral("fam/studio/fam2.vis")));
    EXPECT_TRUE(device.getDiagramVisPath(QStringLiteral("d3")).isEmpty());
}

// The die lookup is exact: lower-case, empty and unknown dies give an empty type. coreIndex reads
// the number after the last underscore, and nameParts strips the CORE_NAME_ prefix, giving the
// name without and with the index. A define without that form gives -1 and an empty pair.
TEST(KvDcDeviceCores, DieTableAndCoreDefinitionOperations)
{
    const std::vector<std::pair<QString, QString>> dies = {
        {"VX7A", "CORTEXM7"}, {"VX7B", "CORTEXM7"}, {"VX33", "CORTEXM33"}, {"VX4A", "CORTEXM4"}, {"VX4E", "CORTEXM4"},
        {"vx4a", ""},         {"", ""},             {"OTHER", ""}};
    for (const auto &[die, type] : dies)
        EXPECT_EQ(coreTypeForDie(die), type) << die.toStdString();

    const KvDcCoreDefinition definition(QString(), QString(), QStringLiteral("CORE_NAME_CM4_A_12"), false);
    EXPECT_EQ(definition.coreIndex(), 12);
    EXPECT_EQ(definition.nameParts(), (std::pair<QString, QString>{"CM4_A", "CM4_A_12"}));
    const KvDcCoreDefinition other(QString(), QString(), QStringLiteral("CM4"), false);
    EXPECT_EQ(other.coreIndex(), -1);
    EXPECT_EQ(other.nameParts(), (std::pair<QString, QString>{}));
}

// The member-wise constructor takes null views, a copied core list and copied capability keys, and
// answers from those copies.
TEST(KvDcDeviceCores, MemberwiseDeviceKeepsTheCopiedAnswers)
{
    const std::vector<KvDcCoreDefinition> list = {
        KvDcCoreDefinition(QStringLiteral("CORTEXM4"), QStringLiteral("CM4"), QStringLiteral("CORE_NAME_CM4_0"), true)};
    KvProvidesRequires keys;
    keys.types = {QStringLiteral("sensor")};
    // No lodra view: without the copied list the cores would fail.
    KvDcDevice device(QStringLiteral("COPY"), QDir(), nullptr, nullptr, nullptr, std::nullopt, std::nullopt,
                      std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                      std::nullopt, KvResultOrError<std::vector<KvDcCoreDefinition>>(list), std::nullopt, keys);
    ASSERT_TRUE(device.getCoreList().isSuccess());
    EXPECT_EQ(device.getCoreList().value().size(), 1u);
    EXPECT_EQ(device.getCapabilityKeys().types, keys.types);
    // The cores are not copied: built from the copied list, with the features failing.
    ASSERT_TRUE(device.getCores().isSuccess());
    EXPECT_EQ(device.getCores().value().front().name, QStringLiteral("CORE_NAME_CM4_0"));
}
