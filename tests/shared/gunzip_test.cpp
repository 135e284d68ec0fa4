/*
 * Checks gunzip against gzip members built by the test helper: which inputs inflate to their exact
 * bytes, which are refused and with which GunzipFailure, and how an output limit stops a stream
 * that expands too far. The cases sit in tables run by one loop. The out buffer is filled
 * beforehand or reused, so the tests also show that a successful result replaces its old contents.
 * A failure leaves it empty.
 */
#include "shared/gunzip.h"

#include "tests/shared/gzip_testutils.h"

#include <gtest/gtest.h>

using namespace tessaly::zel::shared_toolkit;

namespace {

// Builds one self-closing element per repeat, numbered from 0, at about fifty bytes a line. 5000
// repeats give roughly a quarter megabyte, well past one 32768-byte piece.
QByteArray sampleText(int repeats)
{
    QByteArray text;
    for (int i = 0; i < repeats; ++i)
        text += "<Map mapId=\"m" + QByteArray::number(i) + "\" memoryId=\"flash\" offset=\"0x0\"/>\n";
    return text;
}

} // namespace

TEST(Gunzip, InflatesOneMember)
{
    const QByteArray small = "<Memories/>";
    // Larger than one 32768-byte piece both packed and unpacked.
    QByteArray noisy;
    // A linear congruential generator with a fixed seed yields the same hard-to-compress bytes on
    // every run. Only the top byte of each state is kept, because the low bits of such a generator
    // repeat with short periods.
    quint32 state = 12345;
    for (int i = 0; i < 200000; ++i) {
        state = state * 1664525u + 1013904223u;
        noisy += char(state >> 24);
    }
    const QByteArray member = kvtest::gzipMember(noisy);
    // Guards the premise of the "input of many pieces" case: the packed member must itself exceed
    // one piece, or that case would test nothing new.
    ASSERT_GT(member.size(), 32768);

    // The last two cases show that only the first member is inflated. Any bytes after it, whether
    // junk or a whole second member, are dropped without error.
    struct Case
    {
        const char *name;
        QByteArray input;
        QByteArray expected;
    } cases[] = {
        {"empty input", QByteArray(), QByteArray()},
        {"small member", kvtest::gzipMember(small), small},
        {"member of an empty text", kvtest::gzipMember(QByteArray()), QByteArray()},
        {"output of many pieces", kvtest::gzipMember(sampleText(5000)), sampleText(5000)},
        // The last call with a full buffer yields nothing and is no error.
        {"output of exactly one piece", kvtest::gzipMember(QByteArray(32768, 'z')), QByteArray(32768, 'z')},
        {"input of many pieces", member, noisy},
        {"bytes after the member are ignored", kvtest::gzipMember(small) + "trailing junk", small},
        {"second member is ignored", kvtest::gzipMember(small) + kvtest::gzipMember("other"), small},
    };
    for (const Case &c : cases) {
        // Filled beforehand so the check below also proves that success replaces the old contents,
        // even when the expected result is empty.
        QByteArray out = "stale";
        EXPECT_TRUE(gunzip(c.input, out)) << c.name;
        EXPECT_EQ(out, c.expected) << c.name;
    }
}

TEST(Gunzip, RefusesAnythingButOneCompleteMember)
{
    const QByteArray member = kvtest::gzipMember(sampleText(300));
    QByteArray badCrc = member;
    // A gzip trailer is the 4-byte CRC-32 followed by the 4-byte length. Offset size-6 is
    // therefore the third CRC byte, and the length field stays intact, so the refusal is caused by
    // the checksum alone.
    badCrc[badCrc.size() - 6] = char(badCrc.at(badCrc.size() - 6) ^ 0x55);
    // compress() writes the zlib wrapper (two-byte header, Adler-32 trailer) rather than gzip's,
    // so the deflate data is valid but the framing is wrong. compressBound gives worst-case room,
    // and the array is then cut to the size written.
    QByteArray zlibWrapped(compressBound(10), '\0');
    uLongf zlibSize = uLongf(zlibWrapped.size());
    compress(reinterpret_cast<Bytef *>(zlibWrapped.data()), &zlibSize, reinterpret_cast<const Bytef *>("0123456789"), 10);
    zlibWrapped.resize(qsizetype(zlibSize));

    // Cut inputs are reported as Truncated and framing or checksum errors as BadData.
    // member.left(size-4) drops only the length field, so a complete deflate stream still counts
    // as truncated without its full trailer.
    struct Case
    {
        const char *name;
        QByteArray input;
        GunzipFailure failure;
    } cases[] = {
        {"truncated member", member.left(member.size() / 2), GunzipFailure::Truncated},
        {"member without its trailer", member.left(member.size() - 4), GunzipFailure::Truncated},
        {"header only", member.left(10), GunzipFailure::Truncated},
        {"wrong checksum", badCrc, GunzipFailure::BadData},
        {"zlib wrapper instead of gzip", zlibWrapped, GunzipFailure::BadData},
        {"plain text", QByteArray("<Memories xml_version=\"1\"/>"), GunzipFailure::BadData},
    };
    for (const Case &c : cases) {
        QByteArray out;
        GunzipFailure failure = GunzipFailure::None;
        // Every refusal must set the failure code and leave out empty. The second call checks that
        // the default arguments refuse the same input without asking for a reason.
        EXPECT_FALSE(gunzip(c.input, out, kGunzipDefaultOutputLimit, &failure)) << c.name;
        EXPECT_EQ(failure, c.failure) << c.name;
        EXPECT_TRUE(out.isEmpty()) << c.name;
        EXPECT_FALSE(gunzip(c.input, out)) << c.name;
    }
}

TEST(Gunzip, StopsAtTheOutputLimit)
{
    // A few kilobytes that unpack to four megabytes.
    const QByteArray zeros(4 * 1024 * 1024, '\0');
    // All-zero input compresses at a very high ratio, so a member under 16 KiB expands to 4 MiB,
    // far past the 1 MiB limit below.
    const QByteArray bomb = kvtest::gzipMember(zeros);
    ASSERT_LT(bomb.size(), 16 * 1024);

    QByteArray out;
    GunzipFailure failure = GunzipFailure::None;
    // The 4 MiB output exceeds the 1 MiB limit, so the call is refused as OutputLimit and no
    // partial output is left in out.
    EXPECT_FALSE(gunzip(bomb, out, 1024 * 1024, &failure));
    EXPECT_EQ(failure, GunzipFailure::OutputLimit);
    EXPECT_TRUE(out.isEmpty());

    // A limit equal to the exact output size succeeds and resets failure to None, so reaching the
    // limit is accepted and only going past it fails.
    EXPECT_TRUE(gunzip(bomb, out, zeros.size(), &failure));
    EXPECT_EQ(failure, GunzipFailure::None);
    EXPECT_EQ(out, zeros);
}
