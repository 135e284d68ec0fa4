/*
 * Tests loading of memory protection controllers from a data file and the lookups over them. The
 * `mpcFile` helper wraps a body in a namespaced root. The `load` helper writes the bytes to a
 * temporary file, calls `loadMpcs` and replaces the path in any error with F, so the expected
 * messages do not depend on where the file lives. Each controller targets either a memory or a
 * reservation and covers [memoryOffset, memoryOffset + size). Queries by target id can also filter
 * by an offset inside that range.
 */
#include "toolkit/devicedb/kvhwmpcs.h"

#include "tests/devicedb/devicedbtestfiles.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace velden::config_toolkit;
using namespace velden::config_toolkit::devicedb::viewlodra::memory;

namespace {

QByteArray mpcFile(const QByteArray &body, const QByteArray &root = "MemoryProtection")
{
    return "<?xml version=\"1.0\"?>\n<" + root + " xmlns=\"http://schemas.tessaly.example/xsd/kvdatampc_v1\">\n" + body
           + "</" + root + ">\n";
}

struct Loaded
{
    std::shared_ptr<KvHwMpcs> mpcs;
    QString error;
};

// The error text is read even on success, where the tests expect it to be empty or do not check
// it.
Loaded load(const QByteArray &bytes, bool validate = false)
{
    kvtest::DataFiles files;
    const QString path = files.write(QStringLiteral("mpc.kvdata"), bytes);
    const auto result = loadMpcs(path, validate);
    Loaded loaded;
    if (result.hasValue())
        loaded.mpcs = result.value();
    loaded.error = QString(result.error().message()).replace(path, QStringLiteral("F"));
    return loaded;
}

// Sorted so that checks do not depend on the order the lookups return controllers in.
QStringList ids(QList<const KvHwMpc *> mpcs)
{
    QStringList result;
    for (const KvHwMpc *mpc : mpcs)
        result.append(mpc->mpcId);
    result.sort();
    return result;
}

TEST(KvHwMpcs, ReadsControllers)
{
    // a's blockSize 0x100000000 does not fit 32 bits and is kept as 0. b's empty memoryId with a
    // reservationId counts as a reservation target, and its extra attribute and child are ignored.
    // The upper-case 0X prefix is accepted.
    const Loaded loaded = load(mpcFile(
        "<Mpc mpcId=\"a\" memoryId=\"flash\" memoryOffset=\"0x1000\" size=\"0x100\" blockSize=\"0x100000000\"/>\n"
        "<Mpc mpcId=\"b\" memoryId=\"\" reservationId=\"R1\" memoryOffset=\"4096\" size=\"16\" blockSize=\"32\" extra=\"x\">"
        "<Child/></Mpc>\n"
        "<Other/>\n"
        "<Mpc mpcId=\"c\" memoryId=\"flash\" memoryOffset=\"010\" size=\"16\" blockSize=\"0X20\"/>\n"
        "<Mpc mpcId=\"c\" memoryId=\"sram\" memoryOffset=\"0\" size=\"16\" blockSize=\"4294967295\"/>\n"));
    ASSERT_TRUE(loaded.mpcs) << loaded.error.toStdString();
    const KvHwMpcs &mpcs = *loaded.mpcs;
    // Three, not four: the second "c" replaces the first.
    ASSERT_EQ(mpcs.mpcs.size(), 3);
    const KvHwMpc &a = *mpcs.mpcs.value(QStringLiteral("a"));
    EXPECT_EQ(a.memoryOffset, 0x1000u);
    EXPECT_EQ(a.blockSize, 0u);
    const KvHwMpc &b = *mpcs.mpcs.value(QStringLiteral("b"));
    EXPECT_TRUE(b.memoryId.isEmpty());
    EXPECT_EQ(b.reservationId, QStringLiteral("R1"));
    // b's decimal 4096 is the same offset as a's hex 0x1000.
    EXPECT_EQ(b.memoryOffset, a.memoryOffset);
    // The later controller of an id replaces the earlier.
    const KvHwMpc &c = *mpcs.mpcs.value(QStringLiteral("c"));
    EXPECT_EQ(c.memoryId, QStringLiteral("sram"));
    EXPECT_EQ(c.blockSize, 4294967295u);

    EXPECT_EQ(ids(mpcs.mpcsOfMemory(QStringLiteral("flash"))), QStringList{QStringLiteral("a")});
    // Target ids are matched case-sensitively.
    EXPECT_EQ(ids(mpcs.mpcsOfMemory(QStringLiteral("FLASH"))), QStringList());
    EXPECT_EQ(ids(mpcs.mpcsOfReservation(QStringLiteral("R1"))), QStringList{QStringLiteral("b")});
    // An empty memory id matches b, whose memoryId is empty because it targets a reservation.
    EXPECT_EQ(ids(mpcs.mpcsOfMemory(QString())), QStringList{QStringLiteral("b")});
    // a covers 0x1000 to 0x10FF, so 0x10FF is inside and 0x1100 is the first offset outside.
    EXPECT_EQ(ids(mpcs.mpcsOfMemory(QStringLiteral("flash"), 0x10FF)), QStringList{QStringLiteral("a")});
    EXPECT_TRUE(mpcs.mpcsOfMemory(QStringLiteral("flash"), 0x1100).isEmpty());
    EXPECT_EQ(ids(mpcs.mpcsOfReservation(QStringLiteral("R1"), 0x1000)), QStringList{QStringLiteral("b")});

    // A leading zero means octal, so 010 is read as 8.
    const Loaded octal = load(mpcFile("<Mpc mpcId=\"o\" memoryId=\"m\" memoryOffset=\"010\" size=\"1\" blockSize=\"1\"/>"));
    ASSERT_TRUE(octal.mpcs);
    EXPECT_EQ(octal.mpcs->mpcs.value(QStringLiteral("o"))->memoryOffset, 8u);
}

TEST(KvHwMpcs, BrokenControllersAndFilesFail)
{
    struct Case
    {
        const char *name;
        QByteArray bytes;
        QString error;
    } cases[] = {
        {"neither id", mpcFile("<Mpc mpcId=\"a\" memoryOffset=\"0\" size=\"1\" blockSize=\"1\"/>\n"),
         QStringLiteral("F(3,56): <Mpc>: either memoryId or reservationId is required")},
        {"both empty", mpcFile("<Mpc mpcId=\"a\" memoryId=\"\" reservationId=\"\" memoryOffset=\"0\" size=\"1\" blockSize=\"1\"/>\n"),
         QStringLiteral("F(3,85): <Mpc>: either memoryId or reservationId is required")},
        {"both ids", mpcFile("<Mpc mpcId=\"a\" memoryId=\"m\" reservationId=\"r\" memoryOffset=\"0\" size=\"1\" blockSize=\"1\"/>\n"),
         QStringLiteral("F(3,87): <Mpc>: memoryId cannot be used with reservationId")},
        {"no mpcId", mpcFile("<Mpc memoryId=\"m\" memoryOffset=\"0\" size=\"1\" blockSize=\"1\"/>\n"),
         QStringLiteral("F(3,59): Mpc missing required attribute mpcId")},
        {"last check wins", mpcFile("<Mpc mpcId=\"a\" memoryOffset=\"0\" size=\"x\" blockSize=\"1\"/>\n"),
         QStringLiteral("F(3,56): Unable to convert \"x\" to an integer")},
        {"first broken ends reading",
         mpcFile("<Mpc mpcId=\"a\" memoryId=\"m\" memoryOffset=\"0\" size=\"1\"/>\n<Mpc/>\n"),
         QStringLiteral("F(3,55): Unable to convert \"\" to an integer")},
        {"other root", mpcFile("", "Protection"), QStringLiteral("F(2,68): Unrecognized element Protection")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Loaded loaded = load(c.bytes);
        EXPECT_FALSE(loaded.mpcs);
        EXPECT_EQ(loaded.error, c.error);
    }

    kvtest::DataFiles files;
    const QString missing = files.path(QStringLiteral("none.kvdata"));
    // A file that cannot be read fails with a message that begins with its path.
    const auto result = loadMpcs(missing, false);
    EXPECT_FALSE(result.hasValue());
    EXPECT_TRUE(result.error().message().startsWith(missing + QStringLiteral(": ")));
}

TEST(KvHwMpcs, EmptyRootLoadsAnEmptySetAndValidates)
{
    for (bool validate : {false, true}) {
        const Loaded loaded = load(mpcFile(""), validate);
        ASSERT_TRUE(loaded.mpcs) << loaded.error.toStdString();
        EXPECT_TRUE(loaded.mpcs->mpcs.isEmpty());
    }
    // A schema-valid block size that does not fit 32 bits; a decimal with a sign does not validate.
    EXPECT_TRUE(load(mpcFile("<Mpc mpcId=\"a\" memoryId=\"m\" memoryOffset=\"0\" size=\"1\" blockSize=\"0x100000000\"/>"), true).mpcs);
    // A signed decimal such as +1 passes neither schema validation nor the load.
    EXPECT_FALSE(load(mpcFile("<Mpc mpcId=\"a\" memoryId=\"m\" memoryOffset=\"+1\" size=\"1\" blockSize=\"1\"/>"), true).mpcs);
}

TEST(KvHwMpcs, ContainsComparesWithoutOverflow)
{
    // Covers offsets 0x100 to 0x1FF: the start is inside and start plus size is not.
    const KvHwMpc mpc(KvHwMpc::OfMemory{}, QStringLiteral("a"), QStringLiteral("m"), 0x100, 0x100, 0);
    EXPECT_TRUE(mpc.contains(0x100));
    EXPECT_TRUE(mpc.contains(0x1FF));
    EXPECT_FALSE(mpc.contains(0xFF));
    EXPECT_FALSE(mpc.contains(0x200));
    // Starts one below the top of the 64-bit range with size 0x10, so its end cannot be computed
    // without overflow, yet the top address must be found.
    const KvHwMpc top(KvHwMpc::OfReservation{}, QStringLiteral("t"), QStringLiteral("r"), ~std::uint64_t(0) - 1, 0x10, 0);
    EXPECT_TRUE(top.contains(~std::uint64_t(0)));
    EXPECT_TRUE(top.memoryId.isEmpty());
    // Size zero covers no offset, not even its own start.
    const KvHwMpc empty(KvHwMpc::OfMemory{}, QStringLiteral("e"), QStringLiteral("m"), 0, 0, 0);
    EXPECT_FALSE(empty.contains(0));
}

TEST(KvHwMpcs, SampleDeviceFileIsPackedAndValid)
{
    const QString path = kvtest::sampleLodraFolder() + QStringLiteral("/mpc.kvdata");
    // The sample file is stored in a packed form that starts with a fixed marker, and it must load
    // both with and without validation.
    EXPECT_TRUE(kvtest::readFile(path).startsWith("NORRAWEAVERDATAFILE"));
    for (bool validate : {false, true}) {
        const auto result = loadMpcs(path, validate);
        ASSERT_TRUE(result.hasValue()) << result.error().message().toStdString();
        const KvHwMpcs &mpcs = *result.value();
        EXPECT_EQ(ids(mpcs.mpcsOfMemory(QStringLiteral("flash0"))), QStringList{QStringLiteral("mpc_flash0")});
        EXPECT_EQ(ids(mpcs.mpcsOfMemory(QStringLiteral("sram0"))), QStringList{QStringLiteral("mpc_sram0")});
        EXPECT_EQ(mpcs.mpcs.value(QStringLiteral("mpc_flash0"))->size, 0x8000u);
    }
}

} // namespace
