/*
 * Checks how tryMerge and merge fold an incoming manifest group into a stored group of the same
 * id. It covers which differing fields come back as conflict labels and which disagreements become
 * errors that drop a version and record it in ExcludedItems. It also covers how precedence, merge
 * mode and version origin decide whose group fields and versions survive. Table tests start from a
 * Sides baseline where both groups are equal, apply one change, build both groups with mergeSides
 * and check the result in runCases. Expected errors are written as the strings entries yields,
 * with a numeric prefix before the message.
 */
#include "tests/query/manifestmodel.h"
#include "tests/query/querytestutils.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <functional>

using namespace tessaly::zel::zelqueryapi;
using namespace querytest;

namespace {

// Both sides carry this version, so its fields are compared.
const QString kCommit = QStringLiteral("release-v1.0.0");
// Only the stored group has this version. Every table case expects it to survive, showing that an
// exclusion removes just the conflicting version.
const QString kOther = QStringLiteral("release-v0.1.0");

// Builds the expected error for a version dropped over a conflicting field named by label. The
// default precedence text Pack is what the messages show for precedence 1, which Sides uses.
QString excludedFor(const QString &label, const QString &precedence = QStringLiteral("Pack"))
{
    return QStringLiteral("4:The id \"g\" with version \"%1\" and precedence \"%2\" appear in two different manifests "
                          "and have conflicting field: \"%3\". This item will be excluded from the database.")
        .arg(kCommit, precedence, label);
}

// Expected error when the flow version lists disagree; the version is then excluded.
const QString kFlowConflict = QStringLiteral("4:The id \"g\" and version \"release-v1.0.0\" appear in two different "
                                             "manifest and have conflicting flow-version information. This item will "
                                             "be excluded from the database.");

/// Specs of the stored and the incoming group and of their versions with the commit kCommit.
struct Sides
{
    // Both groups start equal at precedence 1 with the same category and summary. Copying stored
    // into incoming makes each case's change the only difference.
    Sides()
    {
        stored.precedence = 1;
        stored.category = "Sensors";
        stored.summary = "Alpha";
        incoming = stored;
    }
    GroupSpec stored;
    GroupSpec incoming;
    // Item specs start at their defaults, and mergeSides overwrites their commits.
    ItemSpec storedItem;
    ItemSpec incomingItem;
};

struct Case
{
    const char *name;
    // Applies the one difference the case tests to the baseline.
    std::function<void(Sides &)> change;
    // Field labels expected in tryMerge's conflicts out-parameter, in order.
    QStringList conflicts;
    QStringList errors;
    // Whether kCommit is expected to be removed from the stored group and recorded with value 1.
    bool excluded;
};

struct Outcome
{
    // tryMerge's return value. The other fields hold its out-parameters and the stored group after
    // the merge.
    bool merged = false;
    QStringList conflicts;
    QueryAPIErrorList errors;
    ExcludedItems excluded;
    std::shared_ptr<ManifestGroup> group;
};

/// Merges the incoming group (its version kCommit) into the stored one (versions kCommit and
/// kOther) of equal precedence in mode 1.
template<typename MakeGroup, typename MakeItem>
Outcome mergeSides(const Sides &sides, MakeGroup makeGroup, MakeItem makeItem, int mode = 1)
{
    Outcome out;
    auto stored = makeGroup(sides.stored);
    ItemSpec storedItem = sides.storedItem;
    // The commits are set after the case's change, so no case can move a version off kCommit.
    storedItem.commit = kCommit;
    stored->addItem(makeItem(stored, storedItem));
    ItemSpec other;
    other.commit = kOther;
    // kOther uses a default spec apart from its commit.
    stored->addItem(makeItem(stored, other));
    auto incoming = makeGroup(sides.incoming);
    ItemSpec incomingItem = sides.incomingItem;
    incomingItem.commit = kCommit;
    incoming->addItem(makeItem(incoming, incomingItem));
    // The stored group receives the merge, and mode defaults to 1.
    out.merged = stored->tryMerge(incoming, out.excluded, out.conflicts, mode, out.errors);
    out.group = stored;
    return out;
}

template<typename MakeGroup, typename MakeItem>
void runCases(const std::vector<Case> &cases, MakeGroup makeGroup, MakeItem makeItem)
{
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Sides sides;
        c.change(sides);
        const Outcome out = mergeSides(sides, makeGroup, makeItem);
        // Every table case expects tryMerge to succeed even when a version is excluded. The URI,
        // file URL and other-kind tests below expect false instead.
        EXPECT_TRUE(out.merged);
        EXPECT_EQ(out.conflicts, c.conflicts);
        EXPECT_EQ(entries(out.errors), c.errors);
        EXPECT_EQ(out.group->hasItem(kCommit), !c.excluded);
        // A missing key reads as -1, so a kept version must leave no entry at all.
        EXPECT_EQ(out.excluded.value(ItemKey("g", kCommit), -1), c.excluded ? 1 : -1);
        EXPECT_TRUE(out.group->hasItem(kOther));
    }
}

// Typed factories let the templates hand the concrete group pointer to the matching item builder.
const auto makeLibrary = [](const GroupSpec &spec) { return libGroup(spec); };
const auto makeLibraryItem = [](const std::shared_ptr<LibGroup> &group, const ItemSpec &spec) {
    return libItem(group, spec);
};
const auto makeBoard = [](const GroupSpec &spec) { return bspGroup(spec); };
const auto makeBoardItem = [](const std::shared_ptr<BspGroup> &group, const ItemSpec &spec) {
    return bspItem(group, spec);
};
const auto makeApplication = [](const GroupSpec &spec) { return appGroup(spec); };
const auto makeApplicationItem = [](const std::shared_ptr<AppGroup> &group, const ItemSpec &spec) {
    return appItem(group, spec);
};

} // namespace

TEST(GroupMerge, CommonFieldsAndVersionsOfEqualPrecedence)
{
    // Differences that are only reported keep the two versions as one. Disagreements in flow
    // versions or in per-version capability text exclude kCommit.
    const std::vector<Case> cases = {
        {"identical", [](Sides &) {}, {}, {}, false},
        {"empty category takes the other's", [](Sides &s) { s.stored.category.clear(); }, {}, {}, false},
        {"category differs", [](Sides &s) { s.incoming.category = "Wireless"; }, {"Category"}, {}, false},
        {"display name differs", [](Sides &s) { s.incoming.name = "Other"; }, {"Name"}, {}, false},
        {"description differs", [](Sides &s) { s.incoming.description = "Other"; }, {"Desc"}, {}, false},
        {"version fields differ",
         [](Sides &s) {
             // Three changed version fields give three labels in order, the last of them Desc.
             s.incomingItem.prefix = "p";
             s.incomingItem.versionDescription = "vd";
             s.incomingItem.versionNum = "9";
         },
         {"Prefix", "VerDescription", "Desc"}, {}, false},
        {"tools range differs",
         [](Sides &s) {
             // The stored side sets a minimum of 3.1.0 and the incoming side a maximum of 4.0. The
             // message reports keeping min 3.1.0 and an empty max, which is the stored item's
             // range, and no version is excluded.
             s.storedItem.toolsMin = Version(3, 1, 0);
             s.incomingItem.toolsMax = Version(4, 0);
         },
         {},
         {"3:The id \"g\" and version \"release-v1.0.0\" appear in two different manifest and have conflicting "
          "min/max tool version information. Keeping the item with min_tool_version \"3.1.0\" and max_tool_version "
          "\"\"."},
         false},
        {"flow versions differ", [](Sides &s) { s.incomingItem.flows = {2, 1}; }, {}, {kFlowConflict}, true},
        {"flow versions in another order agree",
         [](Sides &s) {
             // Flow lists are compared without regard to order, so {1, 2} and {2, 1} agree.
             s.storedItem.flows = {1, 2};
             s.incomingItem.flows = {2, 1};
         },
         {}, {}, false},
        {"per-version provided text differs (library)", [](Sides &s) { s.incomingItem.provided = "x"; }, {},
         {excludedFor("MergedCaps"), excludedFor("MergedCapsV2"), excludedFor("PerVersionCaps")}, true},
        {"excluded version compares nothing else",
         [](Sides &s) {
             // The flow conflict excludes the version, and the differing prefix is never reported.
             s.incomingItem.flows = {2};
             s.incomingItem.prefix = "p";
         },
         {}, {kFlowConflict}, true},
    };
    // For libraries, a provided-text difference is reported under three labels: MergedCaps,
    // MergedCapsV2 and PerVersionCaps.
    runCases(cases, makeLibrary, makeLibraryItem);
}

TEST(GroupMerge, LibraryRules)
{
    // The mutex group label is expected twice, and a differing default location is only reported.
    // Requirement, type and hidden-flag differences exclude the version.
    const std::vector<Case> cases = {
        {"mutex group differs", [](Sides &s) { s.incoming.mutexGroup = "radio"; }, {"MutexGroup", "MutexGroup"}, {},
         false},
        {"V2 requirement text differs", [](Sides &s) { s.incomingItem.requiredV2 = "x"; }, {},
         {excludedFor("PerVersionCapabilitiesV2"), excludedFor("MergedCapsV2")}, true},
        {"group requirement differs", [](Sides &s) { s.incoming.required = "x"; }, {},
         {excludedFor("MergedCaps"), excludedFor("MergedCapsV2")}, true},
        {"group V2 requirement differs", [](Sides &s) { s.incoming.requiredV2 = "x"; }, {},
         {excludedFor("MergedCapsV2")}, true},
        {"incoming type differs from the group's", [](Sides &s) { s.incomingItem.libraryType = 2; }, {},
         {excludedFor("LibType")}, true},
        {"both items' type differs from the group's",
         [](Sides &s) {
             // The two items agree with each other but not with the group's default type, and the
             // version is still excluded, so each item's type is held against the group's.
             s.storedItem.libraryType = 2;
             s.incomingItem.libraryType = 2;
         },
         {}, {excludedFor("LibType")}, true},
        {"hidden flag differs", [](Sides &s) { s.incomingItem.hidden = 1; }, {}, {excludedFor("isHidden")}, true},
        {"default location differs", [](Sides &s) { s.incoming.defaultLocation = 2; }, {"DefaultLocation"}, {},
         false},
    };
    runCases(cases, makeLibrary, makeLibraryItem);
}

TEST(GroupMerge, BoardRules)
{
    // Summary and documentation differences are labelled twice. A board-level default location
    // gives BSPLevelDefaultLocation plus DefaultLocation, a version-level one just
    // DefaultLocation. Only a provided-capability difference excludes, with two errors and none
    // for V2 text.
    const std::vector<Case> cases = {
        {"identical", [](Sides &) {}, {}, {}, false},
        {"summary differs at both levels", [](Sides &s) { s.incoming.summary = "Beta"; }, {"Summary", "Summary"}, {},
         false},
        {"documentation differs", [](Sides &s) { s.incoming.documentationUrl = QUrl("https://docs.example/b"); },
         {"DocUri", "DocUri"}, {}, false},
        {"board default location differs", [](Sides &s) { s.incoming.defaultLocation = 2; },
         {"BSPLevelDefaultLocation", "DefaultLocation"}, {}, false},
        {"version default location differs", [](Sides &s) { s.incomingItem.versionLocation = 2; },
         {"DefaultLocation"}, {}, false},
        {"chips differ",
         [](Sides &s) {
             // Both chip fields differ, giving one label each.
             s.incoming.mcu = "M2";
             s.incoming.radio = "R2";
         },
         {"Chips.MCU", "Chips.Radio"}, {}, false},
        {"category differs", [](Sides &s) { s.incoming.category = "Kits"; }, {"Category"}, {}, false},
        {"provided capabilities differ", [](Sides &s) { s.incomingItem.provided = "x"; }, {},
         {excludedFor("MergedCaps"), excludedFor("PerVersionCaps")}, true},
    };
    runCases(cases, makeBoard, makeBoardItem);
}

TEST(GroupMerge, ApplicationRules)
{
    // Application keyword lists are united instead of compared, while requirement differences
    // exclude the version.
    const std::vector<Case> cases = {
        {"keywords united without a conflict",
         [](Sides &s) {
             // {a, b} and {b, c} differ, yet no conflict is expected.
             s.stored.keywords = {"a", "b"};
             s.incoming.keywords = {"b", "c"};
         },
         {}, {}, false},
        {"V2 requirement text differs", [](Sides &s) { s.incomingItem.requiredV2 = "x"; }, {},
         {excludedFor("PerVersionCapsV2"), excludedFor("MergedCapsV2")}, true},
        {"requirement differs", [](Sides &s) { s.incomingItem.required = "x"; }, {},
         {excludedFor("MergedCaps"), excludedFor("MergedCapsV2"), excludedFor("PerVersionCaps")}, true},
    };
    runCases(cases, makeApplication, makeApplicationItem);

    Sides sides;
    sides.stored.keywords = {"a", "b"};
    sides.incoming.keywords = {"b", "c", "c"};
    const Outcome out = mergeSides(sides, makeApplication, makeApplicationItem);
    // Incoming keywords are appended when the stored list lacks them. b is skipped and both copies
    // of c are kept, giving a, b, c, c, so each one is checked against the stored list as it was
    // before the merge.
    EXPECT_EQ(std::dynamic_pointer_cast<AppGroup>(out.group)->keywords(), (QStringList{"a", "b", "c", "c"}));

    // An incoming version takes the group's keywords it lacks.
    auto stored = appGroup(sides.stored);
    stored->addItem(appItem(stored));
    GroupSpec onlyC = sides.stored;
    onlyC.keywords = {"c"};
    auto incoming = appGroup(onlyC);
    const auto item = appItem(incoming);
    incoming->addItem(item);
    ExcludedItems excluded;
    QueryAPIErrorList errors;
    // merge takes no mode or conflicts out-parameter and returns the conflict labels instead.
    stored->merge(incoming, excluded, errors);
    // The incoming version keeps its own keyword c first and gains a and b in the stored group's
    // order.
    EXPECT_EQ(item->keywords(), (QStringList{"c", "a", "b"}));
}

// With the stored category empty, the incoming one fills both the group and the merged version
// without a conflict, for boards and libraries alike.
TEST(GroupMerge, EmptyItemCategoryTakesTheIncomingOne)
{
    Sides sides;
    sides.stored.category.clear();
    sides.incoming.category = "Kits";
    for (int kind = 0; kind < 2; ++kind) {
        // Kind 0 merges boards and kind 1 merges libraries.
        const Outcome out = kind == 0 ? mergeSides(sides, makeBoard, makeBoardItem) : mergeSides(sides, makeLibrary, makeLibraryItem);
        EXPECT_TRUE(out.conflicts.isEmpty());
        EXPECT_EQ(out.group->categoryText(), "Kits");
        const auto item = out.group->findItem(kCommit);
        const QString category = kind == 0 ? std::dynamic_pointer_cast<BspItem>(item)->categoryText()
                                           : std::dynamic_pointer_cast<LibItem>(item)->categoryText();
        EXPECT_EQ(category, "Kits");
    }
}

// A differing URI or file URL at equal precedence makes tryMerge return false and report that
// every group with this id and precedence is discarded. A group of another kind with the same id
// fails quietly.
TEST(GroupMerge, ConflictingUrisDiscardTheGroup)
{
    GroupSpec spec;
    spec.precedence = 2;
    auto stored = libGroup(spec);
    stored->addItem(libItem(stored));
    GroupSpec moved = spec;
    moved.uri = QUrl("https://git.example/moved.git");
    moved.category = "late";
    auto incoming = libGroup(moved);
    incoming->addItem(libItem(incoming, ItemSpec()));

    ExcludedItems excluded;
    QStringList conflicts{"kept"};
    QueryAPIErrorList errors;
    EXPECT_FALSE(stored->tryMerge(incoming, excluded, conflicts, 1, errors));
    // The conflicts list passed in is left as it was: nothing is cleared or appended.
    EXPECT_EQ(conflicts, QStringList{"kept"});
    // The message names precedence 2 as Local.
    const QString uriError = "4:The 'Middleware' group has conflict in 'URI' field. All manifest groups with ID \"g\" "
                             "and precedence \"Local\" will be discarded.";
    EXPECT_EQ(entries(errors), QStringList{uriError});
    // The stored URI is kept.
    EXPECT_EQ(stored->uri(), spec.uri);
    // The category taken before the conflict stays; the versions are untouched.
    EXPECT_EQ(stored->categoryText(), "late");
    EXPECT_EQ(stored->items().size(), 1);

    errors.clear();
    // merge reports the same error and returns no conflict labels.
    EXPECT_TRUE(stored->merge(incoming, excluded, errors).isEmpty());
    EXPECT_EQ(entries(errors), QStringList{uriError});

    auto samePlace = libGroup(spec);
    samePlace->setFileUrl(QUrl("file:///packs/g"));
    errors.clear();
    // Only the file URL differs here, and it is reported as the ZelFileUrl field.
    EXPECT_FALSE(stored->tryMerge(samePlace, excluded, conflicts, 1, errors));
    EXPECT_EQ(entries(errors), QStringList{"4:The 'Middleware' group has conflict in 'ZelFileUrl' field. All manifest "
                                           "groups with ID \"g\" and precedence \"Local\" will be discarded."});

    // Another kind of the same id is no merge at all.
    auto board = bspGroup(spec);
    errors.clear();
    // tryMerge returns false for a board with the same id without writing an error, and merge
    // changes nothing.
    EXPECT_FALSE(stored->tryMerge(board, excluded, conflicts, 1, errors));
    EXPECT_TRUE(stored->merge(board, excluded, errors).isEmpty());
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_EQ(stored->items().size(), 1);
}

// With unequal precedences no conflicts or errors are reported. Precedence and mode decide whose
// group fields and whose version are kept.
TEST(GroupMerge, DifferentPrecedencesByMergeMode)
{
    struct PrecedenceCase
    {
        const char *name;
        int storedPrecedence;
        int incomingPrecedence;
        int mode;
        bool fieldsTaken;
        bool versionReplaced;
    };
    // Mode 1 takes the fields and the version from the higher group. Mode 2 keeps the stored
    // fields but lets the higher version win. Mode 3 takes the incoming fields even from a lower
    // group, while the higher stored version stays.
    const PrecedenceCase cases[] = {
        {"online: the higher incoming group wins", 0, 2, 1, true, true},
        {"online: a lower incoming group changes no field", 2, 0, 1, false, false},
        {"local content keeps the fields, versions still compete", 0, 2, 2, false, true},
        {"mode 3: the incoming group's fields always win", 2, 0, 3, true, false},
    };
    for (const PrecedenceCase &c : cases) {
        SCOPED_TRACE(c.name);
        GroupSpec storedSpec;
        storedSpec.precedence = c.storedPrecedence;
        storedSpec.summary = "stored";
        storedSpec.mcu = "M1";
        storedSpec.defaultLocation = 1;
        GroupSpec incomingSpec;
        incomingSpec.precedence = c.incomingPrecedence;
        incomingSpec.uri = QUrl("https://git.example/new.git");
        incomingSpec.name = "New";
        incomingSpec.category = "New";
        incomingSpec.provided = "p";
        incomingSpec.summary = "incoming";
        incomingSpec.mcu = "M2";
        incomingSpec.defaultLocation = 2;
        incomingSpec.definitions = {{"P", "p", "", "", {}}};
        auto stored = bspGroup(storedSpec);
        stored->setPackId("storedPack");
        stored->addItem(bspItem(stored));
        stored->setAvailability(1);
        auto incoming = bspGroup(incomingSpec);
        incoming->setPackId("incomingPack");
        const auto incomingItem = bspItem(incoming);
        incoming->addItem(incomingItem);

        ExcludedItems excluded;
        QStringList conflicts;
        QueryAPIErrorList errors;
        ASSERT_TRUE(stored->tryMerge(incoming, excluded, conflicts, c.mode, errors));
        // Summary, chips and default location differ between the sides, yet no conflict label is
        // expected.
        EXPECT_TRUE(conflicts.isEmpty());
        EXPECT_TRUE(errors.isEmpty());
        EXPECT_EQ(stored->uri(), c.fieldsTaken ? incomingSpec.uri : storedSpec.uri);
        EXPECT_EQ(stored->fileUrl(), stored->uri());
        EXPECT_EQ(stored->precedence(), c.fieldsTaken ? c.incomingPrecedence : c.storedPrecedence);
        EXPECT_EQ(stored->categoryText(), c.fieldsTaken ? "New" : "");
        EXPECT_EQ(stored->providedCapabilitiesText(), c.fieldsTaken ? "p" : "");
        EXPECT_EQ(stored->packId(), c.fieldsTaken ? "incomingPack" : "storedPack");
        EXPECT_EQ(stored->capabilityDefinitions().size(), c.fieldsTaken ? 1 : 0);
        EXPECT_EQ(stored->defaultLocation(), c.fieldsTaken ? 2 : 1);
        // Availability stays the stored group's in every row, even when the other fields are
        // taken.
        EXPECT_EQ(stored->availability(), 1);
        ASSERT_EQ(stored->items().size(), 1);
        // The group ends with a single entry, which is either the incoming pointer or the stored
        // version.
        EXPECT_EQ(stored->items().first() == incomingItem, c.versionReplaced);
        // Fields the newest version shows follow the version kept.
        EXPECT_EQ(stored->summary(), c.versionReplaced ? "incoming" : "stored");
        // G is the name the stored side has from the GroupSpec defaults, since its spec sets none.
        EXPECT_EQ(stored->displayName(), c.versionReplaced ? "New" : "G");
    }
}

// In mode 3, a stored version whose origin is a UUID or a local file gives way to an incoming one
// from a remote URL, even though the stored group has the higher precedence. Otherwise precedence
// keeps the stored version.
TEST(GroupMerge, ModeThreePrefersVersionsOfRemoteOrigin)
{
    struct OriginCase
    {
        const char *name;
        QString storedOrigin;
        QString incomingOrigin;
        bool replaced;
    };
    // The last row's stored origin is expected not to count as a UUID, so precedence keeps the
    // stored version, as in the both-remote row.
    const OriginCase cases[] = {
        {"stored UUID, incoming remote", "123e4567-e89b-12d3-a456-426614174000", "https://host/manifest.xml", true},
        {"stored local file, incoming remote", "file:///lcs/manifest.xml", "https://host/manifest.xml", true},
        {"stored remote, incoming local file", "https://host/manifest.xml", "file:///lcs/manifest.xml", false},
        {"both remote: precedence decides", "https://a/m.xml", "https://b/m.xml", false},
        {"not a UUID (variant)", "123e4567-e89b-12d3-c456-426614174000", "https://host/manifest.xml", false},
    };
    for (const OriginCase &c : cases) {
        SCOPED_TRACE(c.name);
        GroupSpec high;
        high.precedence = 2;
        GroupSpec low;
        low.precedence = 0;
        auto stored = libGroup(high);
        ItemSpec storedItem;
        storedItem.origin = ManifestOrigin(c.storedOrigin, 3);
        stored->addItem(libItem(stored, storedItem));
        auto incoming = libGroup(low);
        ItemSpec incomingItem;
        incomingItem.origin = ManifestOrigin(c.incomingOrigin, 0);
        const auto item = libItem(incoming, incomingItem);
        incoming->addItem(item);
        ExcludedItems excluded;
        QStringList conflicts;
        QueryAPIErrorList errors;
        // Stored precedence is 2, incoming precedence is 0, and the mode is 3.
        ASSERT_TRUE(stored->tryMerge(incoming, excluded, conflicts, 3, errors));
        EXPECT_EQ(stored->items().first() == item, c.replaced);
    }
}

// A version already in the map, here with value 0, is dropped again when the incoming copy
// conflicts on flows. No second flow-conflict message is written, and the value becomes 1.
TEST(GroupMerge, RecordedVersionsAreExcludedAgainWithoutASecondReport)
{
    GroupSpec pack;
    pack.precedence = 1;
    ExcludedItems excluded{{ItemKey("g", kCommit), 0}};
    auto stored = libGroup(pack);
    stored->addItem(libItem(stored));
    auto incoming = libGroup(pack);
    ItemSpec twoFlows;
    twoFlows.flows = {1, 2};
    incoming->addItem(libItem(incoming, twoFlows));
    QStringList conflicts;
    QueryAPIErrorList errors;
    ASSERT_TRUE(stored->tryMerge(incoming, excluded, conflicts, 1, errors));
    // Dropping the only stored version empties the group, which is reported with a different
    // message, and tryMerge still returns true.
    EXPECT_EQ(entries(errors), QStringList{"3:The 'Middleware' manifest group with ID \"g\" contains no Items and will "
                                           "be discarded."});
    EXPECT_EQ(excluded.value(ItemKey("g", kCommit)), 1);
    EXPECT_FALSE(stored->hasItems());
}

// A version whose URL differs between the sides is excluded under the Uri label and recorded with
// value 1.
TEST(GroupMerge, AVersionWhoseUrlMovedIsExcluded)
{
    Sides sides;
    auto stored = libGroup(sides.stored);
    stored->addItem(libItem(stored));
    auto incoming = libGroup(sides.incoming);
    const auto item = libItem(incoming);
    item->setUrl(QUrl("file:///packs/g"));
    incoming->addItem(item);
    ExcludedItems excluded;
    QStringList conflicts;
    QueryAPIErrorList errors;
    ASSERT_TRUE(stored->tryMerge(incoming, excluded, conflicts, 1, errors));
    // Only the first error is checked.
    EXPECT_EQ(entries(errors).first(), excludedFor("Uri"));
    EXPECT_EQ(excluded.value(ItemKey("g", kCommit)), 1);
}

// A version the stored group lacks is added as the same pointer the incoming group holds. As
// v2.0.0 it comes first in the sorted view.
TEST(GroupMerge, NewVersionsAreAddedAndShared)
{
    Sides sides;
    auto stored = libGroup(sides.stored);
    stored->addItem(libItem(stored));
    auto incoming = libGroup(sides.incoming);
    ItemSpec second;
    second.commit = "release-v2.0.0";
    const auto item = libItem(incoming, second);
    incoming->addItem(item);
    ExcludedItems excluded;
    QStringList conflicts;
    QueryAPIErrorList errors;
    ASSERT_TRUE(stored->tryMerge(incoming, excluded, conflicts, 1, errors));
    EXPECT_EQ(stored->sortedItems().first(), item);
    EXPECT_EQ(incoming->items().first(), item);
    EXPECT_TRUE(errors.isEmpty());
}

// The incoming radio entry differs in name and category, each reported, and the stored definition
// is kept. The incoming New entry equal to a stored one adds nothing, and the unknown wifi token
// is appended. Both stored dup entries stay, giving four definitions.
TEST(GroupMerge, CapabilityDefinitionsAreUnited)
{
    GroupSpec spec;
    spec.name = "Lib";
    spec.definitions = {{"Radio", "radio", "c", "d", {"lib"}}, {"Old", "dup", "", "", {}}, {"New", "dup", "", "", {}}};
    auto group = libGroup(spec);
    QueryAPIErrorList errors;
    group->mergeCapabilityDefinitions({{"Wireless", "radio", "c2", "d", {"app"}}, {"New", "dup", "", "", {}},
                                       {"Wifi", "wifi", "", "", {}}},
                                      errors);
    EXPECT_EQ(entries(errors),
              (QStringList{"3:Manifest group 'Lib' contains conflicting 'name' for capability 'radio', keeping first "
                           "definition.",
                           "3:Manifest group 'Lib' contains conflicting 'category' for capability 'radio', keeping "
                           "first definition."}));
    ASSERT_EQ(group->capabilityDefinitions().size(), 4);
    EXPECT_EQ(group->capabilityDefinitions()[0].name, "Radio");
    EXPECT_EQ(group->capabilityDefinitions()[3].token, "wifi");
}

TEST(GroupMerge, FieldConflictsAreLoggedAndSignalled)
{
    Sides sides;
    sides.incoming.category = "Other";
    auto stored = libGroup(sides.stored);
    stored->addItem(libItem(stored));
    // The spy must be attached before the merge to record the signals.
    QSignalSpy verbose(stored.get(), &ManifestGroup::verboseOutput);
    auto incoming = libGroup(sides.incoming);
    ItemSpec prefixed;
    prefixed.prefix = "p";
    incoming->addItem(libItem(incoming, prefixed));
    ExcludedItems excluded;
    QueryAPIErrorList errors;
    // merge returns Category and Prefix, while verboseOutput fires three times: Category for the
    // group, Category again for version release-v1.0.0, and Prefix for that version.
    EXPECT_EQ(stored->merge(incoming, excluded, errors), (QStringList{"Category", "Prefix"}));
    ASSERT_EQ(verbose.size(), 3);
    // The first signal's first argument is expected to be 4.
    EXPECT_EQ(verbose[0][0].toInt(), 4);
    EXPECT_EQ(verbose[0][1].toString(),
              "The 'Category' field conflict found. Keeping the first found value for the Group ID \"g\".");
    EXPECT_EQ(verbose[1][1].toString(), "The 'Category' field conflict found. Keeping the first found value for the "
                                        "Item ID \"g\" and version \"release-v1.0.0\".");
    EXPECT_EQ(verbose[2][1].toString(), "The 'Prefix' field conflict found. Keeping the first found value for the "
                                        "Item ID \"g\" and version \"release-v1.0.0\".");
}
