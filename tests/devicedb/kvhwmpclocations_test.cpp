/*
 * Tests loading of a file that maps controller ids to chip locations, and lookups in both
 * directions. The `mpcLocations` helper wraps a body in a root element carrying the schema
 * namespace, and a root name can be passed in to test a wrong root. The table test feeds each file
 * to `loadMpcLocations` and compares a text form of the outcome, where the file path appears as F
 * with line and column. The last test shows that validation needs the namespace: the same file
 * loads without validation and fails with it.
 */
#include "toolkit/devicedb/viewstudio/kvhwmpclocations.h"

#include "tests/devicedb/kvlodrahwtestsupport.h"

#include "toolkit/core/kvdevicedbschemas.h"

#include <gtest/gtest.h>

using namespace velden::config_toolkit;
using namespace velden::config_toolkit::devicedb::viewstudio;
using velden::config_toolkit::fitter::fitlib::KvFitChipLocation;

namespace {

QByteArray mpcLocations(const QByteArray &body, const QByteArray &root = "MpcLocations")
{
    // The namespace comes from deviceDbSchemaNamespace so the root matches the schema that
    // validation looks up.
    return "<?xml version=\"1.0\"?>\n<" + root + " xmlns=\""
        + deviceDbSchemaNamespace(QStringLiteral("kvmpclocations_v1")).toUtf8() + "\" xml_version=\"1\">\n" + body + "</"
        + root + ">\n";
}

TEST(KvHwMpcLocations, Table)
{
    // Each case gives a name, the file, a flag passed with it and the expected outcome text; an
    // error appears as its code and message.
    kvtest::expectHwCases(loadMpcLocations, {
        {"no children", mpcLocations(""), true, ""},
        {"locations by id; a later id replaces the earlier",
         mpcLocations("<MpcLocation mpcId=\"A\" location=\"cpuss[0].mpc[0]\"/>\n"
                      "<MpcLocation mpcId=\"B\" location=\"memory[1]\"/>\n"
                      "<MpcLocation mpcId=\"A\" location=\"cpuss[0].mpc[3]\"/>\n"),
         true, "mpc A cpuss[0].mpc[3]\nmpc B memory[1]"},
        {"other children are skipped",
         mpcLocations("<Other mpcId=\"X\" location=\"bad\"><MpcLocation mpcId=\"Y\" location=\"a[0]\"/></Other>\n"
                      "<MpcLocation mpcId=\"A\" location=\"a[0]\"><Note/></MpcLocation>\n"),
         false, "mpc A a[0]"},
        {"a location that does not parse",
         mpcLocations("<MpcLocation mpcId=\"A\" location=\"a[0]\"/>\n<MpcLocation mpcId=\"B\" location=\"a[x]\"/>\n"), true,
         "error -1: F(4,40): Failed to parse location 'a[x]'. Cannot parse 'x' as integer"},
        {"no mpcId", mpcLocations("<MpcLocation location=\"a[0]\"/>\n"), false,
         "error -1: F(3,30): MpcLocation missing required attribute mpcId"},
        {"no location", mpcLocations("<MpcLocation mpcId=\"A\"/>\n"), false, "error -1: F(3,24): MpcLocation missing required attribute location"},
        {"another root", mpcLocations("", "MpcLocation"), false, "error -1: F(2,90): Unrecognized element MpcLocation"},
    });
}

TEST(KvHwMpcLocations, Lookups)
{
    KvHwMpcLocations record;
    record.locations.insert(QStringLiteral("A"), KvFitChipLocation(QStringLiteral("cpuss[0].mpc[0]")));
    record.locations.insert(QStringLiteral("B"), KvFitChipLocation(QStringLiteral("memory[1]")));
    ASSERT_TRUE(record.getLocation(QStringLiteral("A")).has_value());
    EXPECT_EQ(record.getLocation(QStringLiteral("A"))->locationText(), QStringLiteral("cpuss[0].mpc[0]"));
    // Lookups by id are case-sensitive, so "a" does not find "A".
    EXPECT_FALSE(record.getLocation(QStringLiteral("a")).has_value());
    // getMpcId searches in the other direction, from a location back to its id, and gives no value
    // when no entry has that location.
    EXPECT_EQ(record.getMpcId(KvFitChipLocation(QStringLiteral("memory[1]"))), std::optional<QString>(QStringLiteral("B")));
    EXPECT_FALSE(record.getMpcId(KvFitChipLocation(QStringLiteral("memory[2]"))).has_value());
    EXPECT_EQ(mpcLocationsSchemaPath(), QStringLiteral(":/dtd/kvmpclocations_v1.xsd"));
}

TEST(KvHwMpcLocations, ValidationRefusesAFileOutsideTheSchemaNamespace)
{
    kvtest::DataFiles files;
    const QString path = files.write(QStringLiteral("m.xml"), "<MpcLocations><MpcLocation mpcId=\"A\" location=\"a[0]\"/></MpcLocations>");
    EXPECT_EQ(kvtest::outcomeText(loadMpcLocations(path, false), path), QStringLiteral("mpc A a[0]"));
    // The root has no xmlns, so validation finds no schema for the empty namespace and fails at
    // the root's position.
    EXPECT_EQ(kvtest::outcomeText(loadMpcLocations(path, true), path),
              QStringLiteral("error -1: F(1,14): Cannot find schema file for xmlns=."));
}

} // namespace
