/*
 * Tests KvDcDevice built on in-memory view chains rather than files. It covers the missing-lodra
 * error, the rule that the first studio view stating a setting decides it, migration targets
 * joined across views, case-insensitive parameter merging, and component devices made from module
 * entries. ViewChains collects view members head first and then links them so that each view
 * points to the one added after it. Repeated calls are expected to return the same stored answer.
 */
#include "toolkit/devicedb/kvdcdevice.h"
#include "toolkit/devicedb/kvmoduleview.h"
#include "toolkit/devicedb/viewstudio/kvstudioview.h"

#include "tests/devicedb/devicedbtestfiles.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace velden::config_toolkit;
using namespace velden::config_toolkit::devicedb;
using viewlodra::KvLodraView;
using viewmodule::KvModuleComponent;
using viewstudio::KvStudioView;

namespace {

using StringMap = std::map<QString, QString>;

/// A chain of studio views (head first) and of lodra views over member-wise records.
class ViewChains
{
public:
    // Views are added head first; each later call adds the next view down the chain.
    void addStudio(KvStudioView::Members members)
    {
        studioMembers.push_back(std::move(members));
    }
    void addLodra(KvLodraView::Members members) { lodraMembers.push_back(std::move(members)); }

    /// Builds the chains; returns the heads.
    void build()
    {
        // Walks the members in reverse so each view is constructed with a pointer to the view
        // added after it; the last added view gets null, and the first added ends up at the back.
        KvStudioView *next = nullptr;
        for (auto it = studioMembers.rbegin(); it != studioMembers.rend(); ++it) {
            // Every studio view gets the same fixed folder strings and a false flag; only the
            // members differ.
            studio.push_back(std::make_unique<KvStudioView>(QStringLiteral("/none/studio"), next, QStringLiteral("/none"),
                                                            false, *it));
            next = studio.back().get();
        }
        KvLodraView *parent = nullptr;
        for (auto it = lodraMembers.rbegin(); it != lodraMembers.rend(); ++it) {
            lodra.push_back(std::make_unique<KvLodraView>(QStringLiteral("/none/lodra"), parent, false, *it));
            parent = lodra.back().get();
        }
    }
    // The head is the view built last; both heads are null until build has run or when no members
    // were added.
    KvStudioView *studioHead() const { return studio.empty() ? nullptr : studio.back().get(); }
    KvLodraView *lodraHead() const { return lodra.empty() ? nullptr : lodra.back().get(); }

private:
    std::vector<KvStudioView::Members> studioMembers;
    std::vector<KvLodraView::Members> lodraMembers;
    std::vector<std::unique_ptr<KvStudioView>> studio;
    std::vector<std::unique_ptr<KvLodraView>> lodra;
};

// Exposed keys are assigned only when some are given, leaving the member at its default otherwise.
KvStudioView::Members parametersView(StringMap parameters, StringMap exposed = {})
{
    KvStudioView::Members members;
    members.parameters = std::move(parameters);
    if (!exposed.empty())
        members.exposedParameterKeys = std::move(exposed);
    return members;
}

// With no lodra view, getLodraCores fails with code -1 and a message naming the part number, and
// the second call returns the same stored object. Although the studio view says Production, the
// device is neither complete nor available, and it is not deprecated because PartAvailability is
// stated.
TEST(KvDcDevice, NoLodraViewFailsOnceAndIsNotAvailable)
{
    ViewChains chains;
    chains.addStudio(parametersView({{QStringLiteral("PartAvailability"), QStringLiteral("Production")}}));
    chains.build();
    const KvDcDevice device(QStringLiteral("VM0S99"), QDir(), chains.studioHead(), nullptr);
    const auto &cores = device.getLodraCores();
    EXPECT_EQ(cores.error().code(), -1);
    EXPECT_EQ(cores.error().message(), QStringLiteral("Missing lodra support for VM0S99."));
    EXPECT_FALSE(cores.hasValue());
    EXPECT_EQ(&device.getLodraCores(), &cores);
    EXPECT_FALSE(device.hasViews());
    EXPECT_FALSE(device.isAvailable());
    EXPECT_FALSE(device.isDeprecated());
    EXPECT_EQ(device.getPartNumber(), QStringLiteral("VM0S99"));
}

// The head lodra view states no cores and the second does, so the cores come from the second. A
// chain where no view states cores succeeds with an empty list.
TEST(KvDcDevice, LodraCoresFromFirstViewStatingThem)
{
    const viewlodra::KvHwCore core{QStringLiteral("cm33"), 2, QStringLiteral("Cortex"), QStringLiteral("CM33"), 1};
    ViewChains chains;
    chains.addStudio({});
    chains.addLodra({});
    KvLodraView::Members withCores;
    withCores.cores = std::vector<viewlodra::KvHwCore>{core};
    chains.addLodra(withCores);
    chains.build();
    const KvDcDevice device(QStringLiteral("D"), QDir(), chains.studioHead(), chains.lodraHead());
    ASSERT_TRUE(device.getLodraCores().isSuccess());
    EXPECT_EQ(device.getLodraCores().value(), std::vector<viewlodra::KvHwCore>{core});
    EXPECT_TRUE(device.hasViews());

    ViewChains none;
    none.addStudio({});
    none.addLodra({});
    none.build();
    const KvDcDevice empty(QStringLiteral("E"), QDir(), none.studioHead(), none.lodraHead());
    ASSERT_TRUE(empty.getLodraCores().isSuccess());
    EXPECT_TRUE(empty.getLodraCores().value().empty());
}

// The cases trace the lookup: the head's value wins over the parent's; a head without the setting
// falls through to the parent; no value anywhere gives an empty string; and an empty value stated
// by the head still counts as stated, so PSOC is never reached.
TEST(KvDcDevice, FirstStudioViewDecidesSingleSettings)
{
    struct Case
    {
        const char *name;
        std::optional<QString> head;
        std::optional<QString> parent;
        QString expected;
    };
    const std::vector<Case> cases = {
        {"both", QStringLiteral("MCU"), QStringLiteral("PSOC"), QStringLiteral("MCU")},
        {"parent only", std::nullopt, QStringLiteral("PSOC"), QStringLiteral("PSOC")},
        {"none", std::nullopt, std::nullopt, QString()},
        {"stated empty", QString(), QStringLiteral("PSOC"), QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ViewChains chains;
        KvStudioView::Members head;
        head.deviceCategory = c.head;
        head.svdFile = c.head;
        head.templateAssetId = c.head;
        head.templateAssetTag = c.head;
        head.migrationGroup = c.head;
        head.connectivityFile = c.head;
        KvStudioView::Members parent;
        parent.deviceCategory = c.parent;
        parent.svdFile = c.parent;
        parent.templateAssetId = c.parent;
        parent.templateAssetTag = c.parent;
        parent.migrationGroup = c.parent;
        parent.connectivityFile = c.parent;
        chains.addStudio(head);
        chains.addStudio(parent);
        chains.build();
        const KvDcDevice device(QStringLiteral("D"), QDir(), chains.studioHead(), nullptr);
        EXPECT_EQ(device.getDeviceCategory(), c.expected);
        // The same address on both calls shows the answer is stored.
        EXPECT_EQ(&device.getDeviceCategory(), &device.getDeviceCategory());
        EXPECT_EQ(device.getSvdFile(), c.expected);
        EXPECT_EQ(device.getTemplateAssetId(), c.expected);
        EXPECT_EQ(device.getTemplateAssetTag(), c.expected);
        EXPECT_EQ(device.getMigrationGroup(), c.expected);
        EXPECT_EQ(device.getConnectivityFile(), c.expected);
    }
}

// Targets are joined head first and skip the empty middle view, with duplicates kept: x, y from
// the head, then y, z from the parent.
TEST(KvDcDevice, MigrationTargetsConcatenated)
{
    ViewChains chains;
    KvStudioView::Members head;
    head.migrationTargets = QStringList{QStringLiteral("x"), QStringLiteral("y")};
    KvStudioView::Members parent;
    parent.migrationTargets = QStringList{QStringLiteral("y"), QStringLiteral("z")};
    chains.addStudio(head);
    chains.addStudio({});
    chains.addStudio(parent);
    chains.build();
    const KvDcDevice device(QStringLiteral("D"), QDir(), chains.studioHead(), nullptr);
    EXPECT_EQ(device.getMigrationTargets(),
              (QStringList{QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("y"), QStringLiteral("z")}));
}

// Parameter names are matched case-insensitively across views and the head wins: Speed keeps value
// 1 over the parent's SPEED. Within one view, std::map orders "Pin" before "pin", and "Pin" with
// value capital is the one kept. Exposed keys are merged case-sensitively: the head's k1 wins over
// the parent's k1, while the parent's K1 is added.
TEST(KvDcDevice, ParameterMergeCaseRules)
{
    ViewChains chains;
    chains.addStudio(parametersView(
        {{QStringLiteral("Speed"), QStringLiteral("1")},
         {QStringLiteral("pin"), QStringLiteral("lower")},
         {QStringLiteral("Pin"), QStringLiteral("capital")}},
        {{QStringLiteral("k1"), QStringLiteral("Speed")}}));
    chains.addStudio(parametersView({{QStringLiteral("SPEED"), QStringLiteral("2")}},
                                    {{QStringLiteral("k1"), QStringLiteral("Other")},
                                     {QStringLiteral("K1"), QStringLiteral("Third")}}));
    chains.build();
    const KvDcDevice device(QStringLiteral("D"), QDir(), chains.studioHead(), nullptr);
    const KvPartParameters &parameters = device.getParameters();
    ASSERT_EQ(parameters.parameters.size(), 2u);
    // Looking up "speed" finds the entry, so the map's lookup ignores case while the stored key
    // keeps the head's spelling.
    EXPECT_EQ(parameters.parameters.find(QStringLiteral("speed"))->first, QStringLiteral("Speed"));
    EXPECT_EQ(partParameterValue(parameters.parameters, QStringLiteral("sPeEd")), QStringLiteral("1"));
    EXPECT_EQ(parameters.parameters.find(QStringLiteral("PIN"))->first, QStringLiteral("Pin"));
    EXPECT_EQ(partParameterValue(parameters.parameters, QStringLiteral("pin")), QStringLiteral("capital"));
    EXPECT_EQ(parameters.exposedParameterKeys,
              (StringMap{{QStringLiteral("K1"), QStringLiteral("Third")}, {QStringLiteral("k1"), QStringLiteral("Speed")}}));
    EXPECT_TRUE(device.isDeprecated());  // no PartAvailability
}

// A module entry named MOD1_U1 in module MOD1 for part VM0S32, whose parameters and exposed keys
// the caller chooses.
KvModuleComponent componentEntry(StringMap parameters, StringMap exposed = {})
{
    KvModuleComponent entry;
    entry.name = QStringLiteral("MOD1_U1");
    entry.partNumber = QStringLiteral("VM0S32");
    entry.moduleName = QStringLiteral("MOD1");
    for (const auto &[name, value] : parameters)
        entry.parameters.parameters.emplace(name, value);
    entry.parameters.exposedParameterKeys = std::move(exposed);
    return entry;
}

// A component device takes its id from the entry name, keeps the source's part number, folder and
// views, and is neither offered nor available.
TEST(KvDcDevice, ComponentDeviceTakesModuleEntryNames)
{
    ViewChains chains;
    chains.addStudio(parametersView({{QStringLiteral("PartAvailability"), QStringLiteral("Production")},
                                     {QStringLiteral("DATASHEET"), QStringLiteral("own.pdf")}},
                                    {{QStringLiteral("a"), QStringLiteral("Next_Best_Alt_Part")}}));
    chains.addLodra({});
    chains.build();
    const KvDcDevice source(QStringLiteral("VM0S32"), QDir(QStringLiteral("/lib/VM0S32")), chains.studioHead(),
                            chains.lodraHead());
    ASSERT_TRUE(source.isAvailable());
    (void)source.getLodraCores();

    // The entry's lower-case partavailability overrides the source's value but keeps the source's
    // key spelling. Next_Best_Alt_Part is taken from the entry although the source has no such
    // parameter, and the entry's exposed keys replace the source's.
    const KvModuleComponent entry = componentEntry(
        {{QStringLiteral("partavailability"), QStringLiteral("Obsolete")},
         {QStringLiteral("Next_Best_Alt_Part"), QStringLiteral("None")}},
        {{QStringLiteral("m"), QStringLiteral("Next_Best_Alt_Part")}});
    const std::unique_ptr<KvDcDevice> component = source.createComponentDevice(entry);
    EXPECT_EQ(component->getId(), QStringLiteral("MOD1_U1"));
    EXPECT_EQ(component->getPartNumber(), QStringLiteral("VM0S32"));
    EXPECT_EQ(component->getFolder(), source.getFolder());
    EXPECT_EQ(component->getModuleEntry(), &entry);
    EXPECT_TRUE(component->hasViews());
    EXPECT_FALSE(component->isOffered());
    EXPECT_FALSE(component->isAvailable());
    // The component has its own lodra core answer, separate from the one the source already
    // computed.
    EXPECT_NE(&component->getLodraCores(), &source.getLodraCores());

    const KvPartParameterMap &parameters = component->getParameters().parameters;
    EXPECT_EQ(parameters.find(QStringLiteral("PARTAVAILABILITY"))->first, QStringLiteral("PartAvailability"));
    EXPECT_EQ(partParameterValue(parameters, QStringLiteral("PartAvailability")), QStringLiteral("Obsolete"));
    EXPECT_EQ(partParameterValue(parameters, QStringLiteral("Next_Best_Alt_Part")), QStringLiteral("None"));
    // Source parameters the entry does not name, such as DATASHEET, carry over unchanged.
    EXPECT_EQ(partParameterValue(parameters, QStringLiteral("DATASHEET")), QStringLiteral("own.pdf"));
    EXPECT_EQ(component->getParameters().exposedParameterKeys,
              (StringMap{{QStringLiteral("m"), QStringLiteral("Next_Best_Alt_Part")}}));
    // The source device's own answers are untouched.
    EXPECT_EQ(partParameterValue(source.getParameters().parameters, QStringLiteral("PartAvailability")),
              QStringLiteral("Production"));
}

// A datasheet from the module entry is inserted under the spelling DATASHEET when the source has
// none, while an entry key such as Other is not carried over.
TEST(KvDcDevice, ModuleDatasheetWinsAndIsInsertedWhenAbsent)
{
    ViewChains chains;
    chains.addStudio(parametersView({{QStringLiteral("PartAvailability"), QStringLiteral("Production")}}));
    chains.build();
    const KvDcDevice source(QStringLiteral("VM0S32"), QDir(), chains.studioHead(), nullptr);
    const KvModuleComponent entry = componentEntry({{QStringLiteral("datasheet"), QStringLiteral("module.pdf")},
                                                    {QStringLiteral("Other"), QStringLiteral("ignored")}});
    const auto component = source.createComponentDevice(entry);
    const KvPartParameterMap &parameters = component->getParameters().parameters;
    EXPECT_EQ(parameters.find(QStringLiteral("datasheet"))->first, QStringLiteral("DATASHEET"));
    EXPECT_EQ(parameters.find(QStringLiteral("datasheet"))->second, QStringLiteral("module.pdf"));
    EXPECT_EQ(parameters.count(QStringLiteral("Other")), 0u);
}

} // namespace
