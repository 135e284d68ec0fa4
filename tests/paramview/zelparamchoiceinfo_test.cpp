/*
 * Tests ZelParamChoiceInfo and selectedChoiceEntries. updateDisplayNames must call the provider
 * once per entry, in entry order, with the entry's device, location and current name. An empty
 * answer falls back to the location id, and the other fields stay as they were.
 * selectedChoiceEntries must return the matched entries in entry order, each id once and marked
 * selectable, followed by the unmatched values as plain entries in value order.
 */
#include "toolkit/paramview/zelparamchoiceinfo.h"

#include "tests/paramview/paramviewtestsupport.h"

#include <gtest/gtest.h>

using velden::config_toolkit::selectedChoiceEntries;
using velden::config_toolkit::ZelParamChoiceEntryView;
using velden::config_toolkit::ZelParamChoiceInfo;
using paramviewtest::entry;

namespace {

// Builds an entry that is not selectable, with guidance 2, a device and a location.
ZelParamChoiceEntryView located(const char *id, const char *name, const char *device, const char *location)
{
    return ZelParamChoiceEntryView(QString::fromUtf8(id), QString::fromUtf8(name), false, 2,
                                   QString::fromUtf8(device), QString::fromUtf8(location));
}

} // namespace

TEST(ZelParamChoiceInfo, UpdateDisplayNamesAsksTheProviderPerLocation)
{
    ZelParamChoiceInfo info({located("a", "A", "dev0", "uart0"), located("b", "B", "dev0", "spi1"),
                             located("c", "C", "", "")},
                            true, false, QString(), QString());
    QStringList calls;
    info.updateDisplayNames([&](const QString &device, const QString &location, const QString &name) {
        calls << device + QLatin1Char('/') + location + QLatin1Char('/') + name;
        // Only "uart0" gets a readable name. "spi1" falls back to its id, and the entry without a
        // location ends up with an empty name.
        return location == QStringLiteral("uart0") ? QStringLiteral("UART 0 (console)") : QString();
    });
    EXPECT_EQ(calls, QStringList({"dev0/uart0/A", "dev0/spi1/B", "//C"}));

    // An empty answer gives the location id; an entry without location then has no name.
    const QStringList expectedNames{"UART 0 (console)", "spi1", ""};
    ASSERT_EQ(info.choices().size(), 3);
    for (int i = 0; i < 3; ++i) {
        const ZelParamChoiceEntryView &e = info.choices().at(i);
        EXPECT_EQ(e.displayName(), expectedNames.at(i)) << i;
        EXPECT_FALSE(e.isEnabled());
        EXPECT_EQ(e.guidance(), 2);
    }
    EXPECT_EQ(info.choices().at(1).id(), QStringLiteral("b"));
    EXPECT_EQ(info.choices().at(1).locationDeviceId(), QStringLiteral("dev0"));
    EXPECT_EQ(info.choices().at(1).locationId(), QStringLiteral("spi1"));

    // Without a provider the names stay.
    const ZelParamChoiceInfo before = info;
    // Passing an empty function leaves the whole info unchanged.
    info.updateDisplayNames({});
    EXPECT_EQ(info, before);
}

TEST(SelectedChoiceEntries, MatchedEntriesThenPlainValues)
{
    // Two entries share the id "tx", and the first of them is not selectable.
    const QList<ZelParamChoiceEntryView> entries{entry("tx", "UART TX", false, 1), entry("rx", "UART RX"),
                                                 entry("tx", "second TX")};
    // Values that match no entry come back as selectable entries whose id and name are the value
    // itself.
    const auto plain = [](const char *id) { return entry(id, id, true, 0); };
    const struct {
        QStringList values;
        QList<ZelParamChoiceEntryView> entries;
        QList<ZelParamChoiceEntryView> expected;
    } cases[] = {
        {{}, entries, {}},
        {{"x", "y"}, {}, {plain("x"), plain("y")}},
        // Entry order first, each id once (the selectable flag set); then the rest in value order.
        {{"rx", "zz", "tx"}, entries, {entry("tx", "UART TX", true, 1), entry("rx", "UART RX"), plain("zz")}},
        {{"tx", "tx"}, entries, {entry("tx", "UART TX", true, 1)}},
        {{"q", "q"}, entries, {plain("q"), plain("q")}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(selectedChoiceEntries(c.values, c.entries), c.expected) << c.values.join(QLatin1Char(',')).toStdString();
    }
}
