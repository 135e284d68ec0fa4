/*
 * Tests the free helpers that read a part's availability, replacement and parameter values from a
 * KvPartParameterMap, together with KvDcMemory and the KvQspiView factory. The map treats keys
 * that differ only in case as the same key and keeps the spelling that was inserted first.
 * KvDcMemory gives fixed answers for availability and takes its view file from a chain of QSPI
 * views: the head view first, then its parent. The memory keeps the view file it found, so files
 * created later do not change it. createQspiView only returns a view when the folder has a "qspi"
 * subfolder that holds a view.xml.
 */
#include "toolkit/devicedb/kvdcmemory.h"
#include "toolkit/devicedb/kvdcpart.h"
#include "toolkit/devicedb/kvqspiview.h"

#include "tests/devicedb/devicedbtestfiles.h"

#include <gtest/gtest.h>

#include <vector>

using namespace velden::config_toolkit::devicedb;

namespace {

struct AvailabilityCase
{
    const char *name;
    // std::nullopt leaves the parameter out of the map, which the helpers treat differently from
    // an empty value.
    std::optional<const char *> availability;
    std::optional<const char *> alternative;
    bool deprecated;
    bool offered;
    const char *nextBest;
};

// The keys are spelled in lower and upper case on purpose, so every case also checks that lookups
// ignore case.
KvPartParameterMap parametersOf(const AvailabilityCase &c)
{
    KvPartParameterMap map;
    if (c.availability)
        map.emplace(QStringLiteral("partavailability"), QString::fromUtf8(*c.availability));
    if (c.alternative)
        map.emplace(QStringLiteral("NEXT_BEST_ALT_PART"), QString::fromUtf8(*c.alternative));
    return map;
}

TEST(KvDcPartHelpers, AvailabilityAndAlternative)
{
    // Worked rules: a missing availability deprecates the part, but an empty one does not; Deleted
    // and Obsolete match in any case but not with blanks around them; hidden only stops the part
    // being offered; any alternative other than an empty value or None (any case) deprecates the
    // part and is returned exactly as written, so " None" counts as a name.
    const std::vector<AvailabilityCase> cases = {
        {"production", "Production", std::nullopt, false, true, ""},
        {"absent availability", std::nullopt, std::nullopt, true, false, ""},
        {"empty availability", "", std::nullopt, false, true, ""},
        {"deleted any case", "dElEtEd", std::nullopt, true, false, ""},
        {"obsolete", "OBSOLETE", std::nullopt, true, false, ""},
        {"obsolete with blanks is not obsolete", " Obsolete ", std::nullopt, false, true, ""},
        {"hidden", "hidden", std::nullopt, false, false, ""},
        {"alternative named", "Production", "VM0S64", true, false, "VM0S64"},
        {"alternative None any case", "Production", "nONE", false, true, ""},
        {"alternative empty", "Production", "", false, true, ""},
        {"alternative with blanks", "Production", " None", true, false, " None"},
        {"obsolete with alternative", "Obsolete", "VM0S64", true, false, "VM0S64"},
    };
    for (const AvailabilityCase &c : cases) {
        SCOPED_TRACE(c.name);
        const KvPartParameterMap map = parametersOf(c);
        EXPECT_EQ(partIsDeprecated(map), c.deprecated);
        EXPECT_EQ(partIsOffered(map), c.offered);
        EXPECT_EQ(partNextBestAlternative(map), QString::fromUtf8(c.nextBest));
    }
}

TEST(KvDcPartHelpers, ParameterValueMatchesAnyCaseAndKeepsFirstForm)
{
    KvPartParameterMap map;
    map.emplace(QStringLiteral("DataSheet"), QStringLiteral("a.pdf"));
    // This emplace does nothing, because DATASHEET equals DataSheet when case is ignored; that is
    // why the size is 2 and the first spelling stays.
    map.emplace(QStringLiteral("DATASHEET"), QStringLiteral("b.pdf"));
    map.emplace(QStringLiteral("Empty"), QString());
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(map.begin()->first, QStringLiteral("DataSheet"));
    EXPECT_EQ(partParameterValue(map, QStringLiteral("datasheet")), QStringLiteral("a.pdf"));
    // A parameter that is present but empty gives an engaged optional holding an empty string;
    // only a missing key gives std::nullopt.
    const std::optional<QString> empty = partParameterValue(map, QStringLiteral("EMPTY"));
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->isEmpty());
    EXPECT_FALSE(partParameterValue(map, QStringLiteral("Missing")).has_value());
}

TEST(KvDcMemory, ConstantAnswersAndFirstViewFile)
{
    kvtest::DataFiles files;
    const QDir root(files.folder());
    ASSERT_TRUE(root.mkpath(QStringLiteral("part/qspi")));
    ASSERT_TRUE(root.mkpath(QStringLiteral("qspi")));
    files.write(QStringLiteral("qspi/view.xml"), "<KvDevice/>");

    // The part's own view has no view.xml: the parent's decides.
    viewqspi::KvQspiView parent(root.filePath(QStringLiteral("qspi")), nullptr);
    // The head view is built directly over a folder with no view.xml, so the parent's file is the
    // first one found.
    viewqspi::KvQspiView head(root.filePath(QStringLiteral("part/qspi")), &parent);
    const KvDcMemory memory(QStringLiteral("QSPI1"), QDir(root.filePath(QStringLiteral("part"))), &head);
    EXPECT_TRUE(memory.isAvailable());
    EXPECT_FALSE(memory.isDeprecated());
    EXPECT_TRUE(memory.getNextBestAlternative().isEmpty());
    EXPECT_EQ(memory.getId(), QStringLiteral("QSPI1"));
    const QString expected = root.filePath(QStringLiteral("qspi/view.xml"));
    EXPECT_EQ(memory.getViewFile(), expected);

    // Kept: a view.xml made later does not change the answer.
    files.write(QStringLiteral("part/qspi/view.xml"), "<KvDevice/>");
    EXPECT_EQ(memory.getViewFile(), expected);
    // A new memory over the same head now finds the head's own file, even though its folder
    // argument is an empty QDir, so the path comes from the view chain.
    const KvDcMemory fresh(QStringLiteral("QSPI1"), QDir(), &head);
    EXPECT_EQ(fresh.getViewFile(), root.filePath(QStringLiteral("part/qspi/view.xml")));

    // With no view at all, the view file is an empty string.
    const KvDcMemory noView(QStringLiteral("QSPI2"), QDir(), nullptr);
    EXPECT_TRUE(noView.getViewFile().isEmpty());
}

// b/qspi exists but holds no view.xml, so no view is created even when a parent is given; a
// missing folder also gives null, and a found view reports its absolute path.
TEST(KvQspiView, FactoryFindsViewFolderWithViewXml)
{
    kvtest::DataFiles files;
    const QDir root(files.folder());
    ASSERT_TRUE(root.mkpath(QStringLiteral("a/qspi")));
    ASSERT_TRUE(root.mkpath(QStringLiteral("b/qspi")));
    files.write(QStringLiteral("a/qspi/view.xml"), "<KvDevice/>");
    const auto found = viewqspi::createQspiView(root.filePath(QStringLiteral("a")), nullptr);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->getPath(), QDir(root.filePath(QStringLiteral("a/qspi"))).absolutePath());
    EXPECT_EQ(viewqspi::createQspiView(root.filePath(QStringLiteral("b")), found.get()), nullptr);
    EXPECT_EQ(viewqspi::createQspiView(root.filePath(QStringLiteral("none")), nullptr), nullptr);
}

} // namespace
