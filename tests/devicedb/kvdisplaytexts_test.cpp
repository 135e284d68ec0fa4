#include "toolkit/devicedb/viewstudio/kvdisplaytexts.h"

#include "tests/common/qtprinters.h"

#include <gtest/gtest.h>

using namespace velden::config_toolkit::devicedb::viewstudio;

namespace {

struct ShiftCase
{
    const char *text;
    unsigned int offset;
    const char *expected;
};

const ShiftCase kShiftCases[] = {
    {"$idx.$inst", 2, "$idx{2}.$idx{3}"},
    // Each key is raised once, though the raised value is a later key's level.
    {"$idx{0}$idx{1}", 1, "$idx{1}$idx{2}"},
    {"$idx{1}$idx{12}", 1, "$idx{2}$idx{13}"},
    {"$idx{2}$idx{0}$idx{1}", 2, "$idx{4}$idx{2}$idx{3}"},
    // Keys at the start of longer words.
    {"$idxname", 0, "$idx{0}name"},
    {"$instance", 0, "$idx{1}ance"},
    {"a$idx_b$inst", 3, "a$idx{3}_b$idx{4}"},
    // Not keys.
    {"$idx{}", 3, "$idx{}"},
    {"$idx{x}", 3, "$idx{x}"},
    {"$IDX $Inst", 3, "$IDX $Inst"},
    // A leading zero counts for the highest level but is not raised itself.
    {"$idx{07} $idx{3}", 1, "$idx{07} $idx{4}"},
    // Too large for an int: counts as 0 and stays.
    {"$idx{99999999999} $idx", 2, "$idx{99999999999} $idx{2}"},
    // The largest int is raised past it, without walking every level below.
    {"$idx{2147483647}", 1, "$idx{2147483648}"},
    // Large numbers that fit.
    {"$idx{12}", 100, "$idx{112}"},
    {"$idx{5}", 4000000000u, "$idx{4000000005}"},
    // Offset 0 only names the bare keys.
    {"$idx{2}/$idx/$inst", 0, "$idx{2}/$idx{0}/$idx{1}"},
    {"", 5, ""},
    {"plain text", 5, "plain text"},
};

} // namespace

TEST(ShiftIndexKeys, RaisesEveryKeyOnce)
{
    for (const ShiftCase &c : kShiftCases) {
        EXPECT_EQ(shiftIndexKeys(QString::fromUtf8(c.text), c.offset), QString::fromUtf8(c.expected))
            << c.text << " +" << c.offset;
    }
}

TEST(ExpandDisplayTexts, QuotesAncestorsWithTheirKeysRaised)
{
    struct Case
    {
        const char *templateText;
        std::vector<QString> names;
        std::vector<QString> paths;
        const char *expected;
    };
    const std::vector<QString> names{QStringLiteral("A$idx"), QStringLiteral("B$inst")};
    const std::vector<QString> paths{QStringLiteral("PA/$idx{1}"), QStringLiteral("PB")};
    const Case cases[] = {
        // A is outermost: distance 2, B distance 1; distance 3 and 0 stay.
        {"$display_name{2}.$display_name{1}[$idx]|$display_name{3}|$display_name{0}", names, paths,
         "A$idx{2}.B$idx{2}[$idx]|$display_name{3}|$display_name{0}"},
        {"$display_path{2}:$display_path{1}", names, paths, "PA/$idx{3}:PB"},
        // Numbers written otherwise are no keys.
        {"$display_name{02}$display_name{+1}", names, paths, "$display_name{02}$display_name{+1}"},
        // Every occurrence.
        {"$display_name{1}-$display_name{1}", names, paths, "B$idx{2}-B$idx{2}"},
        {"$display_name{1}", {}, {}, "$display_name{1}"},
        {"", names, paths, ""},
        // Unequal lists: only the common positions, distances from the number of names.
        {"$display_name{3}|$display_path{3}|$display_name{2}|$display_name{1}",
         {QStringLiteral("X$idx"), QStringLiteral("Y"), QStringLiteral("Z")},
         {QStringLiteral("PX")},
         "X$idx{3}|PX|$display_name{2}|$display_name{1}"},
        {"$display_name{1}|$display_path{1}|$display_path{2}", {QStringLiteral("N")},
         {QStringLiteral("P1"), QStringLiteral("P2")}, "N|P1|$display_path{2}"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(expandDisplayTexts(QString::fromUtf8(c.templateText), c.names, c.paths),
                  QString::fromUtf8(c.expected))
            << c.templateText;
    }
}
