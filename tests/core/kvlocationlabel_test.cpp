/*
 * Checks locationLabel against a table of rows, each holding a display name, a location name,
 * aliases and the label expected. The loop prints the row's description when a row fails.
 */
#include "toolkit/core/kvlocationlabel.h"

#include <gtest/gtest.h>

using velden::config_toolkit::locationLabel;

namespace {

struct LocationLabelCase
{
    const char *what;
    QString displayName;
    QString locationName;
    QStringList aliases;
    QString expected;
};

TEST(KvLocationLabel, FollowsTheLabelRule)
{
    // The rows give the rule. With a name, the label is the name followed by the other distinct,
    // non-empty entries in parentheses, display name first. Entries equal to the name are dropped,
    // compared with letter case, and a repeated entry keeps its first place. Without a name, the
    // entries are only joined with commas.
    const LocationLabelCase cases[] = {
        {"everything empty", "", "", {}, ""},
        {"name only", "", "SCB0", {}, "SCB0"},
        {"display name only", "Serial 0", "", {}, "Serial 0"},
        {"display name and aliases without a name", "Serial 0", "", {"UART_A", "DEBUG"}, "Serial 0, UART_A, DEBUG"},
        {"name with display name and aliases", "Serial 0", "SCB0", {"UART_A"}, "SCB0 (Serial 0, UART_A)"},
        {"alias equal to the name is left out", "Serial 0", "SCB0", {"SCB0", "UART_A"}, "SCB0 (Serial 0, UART_A)"},
        {"display name equal to the name is left out", "SCB0", "SCB0", {"UART_A"}, "SCB0 (UART_A)"},
        {"only entries equal to the name", "SCB0", "SCB0", {"SCB0"}, "SCB0"},
        {"alias equal to the display name is listed once", "Serial 0", "SCB0", {"Serial 0", "UART_A"},
         "SCB0 (Serial 0, UART_A)"},
        {"repeated aliases keep the first place", "", "SCB0", {"B", "A", "B"}, "SCB0 (B, A)"},
        {"empty display name is not listed", "", "SCB0", {"UART_A"}, "SCB0 (UART_A)"},
        {"name compared with letter case", "scb0", "SCB0", {}, "SCB0 (scb0)"},
    };
    for (const LocationLabelCase &c : cases)
        EXPECT_EQ(locationLabel(c.displayName, c.locationName, c.aliases), c.expected) << c.what;
}

} // namespace
