/*
 * Tests readPackedDataFile, which reads the rest of an open device and returns it unchanged unless
 * it starts with the full packed signature. After the signature it expects a gzip member scrambled
 * with the key and returns the unpacked text. Each outcome is a KvResultOrError whose error has
 * code 0 on success and -1 with a message on failure. Inputs arrive through a QBuffer or through a
 * sequential device that fails once drained.
 */
#include "shared/packeddatafile.h"

#include "shared/sharedtoolkit.h"
#include "tests/shared/gzip_testutils.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tessaly::zel::shared_toolkit;

namespace {

// The "\r\n" and the trailing newline expose any line-ending conversion, since results are
// compared byte for byte.
const QByteArray kXml = "<?xml version=\"1.0\"?>\r\n<Memories xml_version=\"1\">\n  <PhysicalMemories/>\n</Memories>\n";

// The buffer is opened read-only at position 0, so the reader sees the whole array.
KvResultOrError<QByteArray> readBytes(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return readPackedDataFile(&buffer);
}

// Delivers its bytes, then fails the next read.
class FailingDevice : public QIODevice
{
public:
    explicit FailingDevice(QByteArray bytes) : m_bytes(std::move(bytes)) {}
    // Being sequential, the device offers no seek or size, so the reader has to keep reading until
    // the device fails.
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        // Once drained, the read fails with an error string instead of returning 0, which a reader
        // would take for the end of data.
        if (m_bytes.isEmpty()) {
            setErrorString(QStringLiteral("Input/output error"));
            return -1;
        }
        const qint64 n = qMin<qint64>(maxSize, m_bytes.size());
        memcpy(data, m_bytes.constData(), size_t(n));
        m_bytes.remove(0, n);
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_bytes;
};

} // namespace

TEST(PackedDataFile, ReturnsPlainFilesByteForByte)
{
    const QByteArray &signature = packedDataFileSignature();
    ASSERT_EQ(signature, QByteArray("NORRAWEAVERDATAFILE"));
    ASSERT_EQ(packedDataFileKey().size(), 7);

    // The two prefixed cases stop one byte short of the full signature, so even a scrambled gzip
    // member after them stays packed; a byte order mark is kept as well.
    const QByteArray cases[] = {
        kXml,
        QByteArray(),
        QByteArray("<a/>"),
        signature.left(18),
        signature.left(18) + "X" + kvtest::scramble(kvtest::gzipMember(kXml)),
        QByteArray("\xEF\xBB\xBF<x/>"),
    };
    for (const QByteArray &bytes : cases) {
        const auto result = readBytes(bytes);
        ASSERT_TRUE(result.hasValue()) << bytes.toStdString();
        // A success still carries an error object, with code 0 and the success message.
        EXPECT_EQ(result.error().code(), 0);
        EXPECT_EQ(result.error().message(), successErrorInfo().message());
        EXPECT_EQ(result.value(), bytes);
    }
}

TEST(PackedDataFile, UnpacksPackedFiles)
{
    const QByteArray &signature = packedDataFileSignature();
    struct Case
    {
        const char *name;
        QByteArray file;
        QByteArray expected;
    } cases[] = {
        {"packed XML", kvtest::packDataFile(kXml), kXml},
        {"signature alone", signature, QByteArray()},
        {"bytes after the member", kvtest::packDataFile(kXml) + "\x00\x01tail", kXml},
        {"packed empty text", kvtest::packDataFile(QByteArray()), QByteArray()},
    };
    // A signature with nothing after it gives empty text, and bytes after the gzip member are
    // dropped.
    for (const Case &c : cases) {
        const auto result = readBytes(c.file);
        ASSERT_TRUE(result.hasValue()) << c.name << ": " << result.error().message().toStdString();
        EXPECT_EQ(result.error().code(), 0) << c.name;
        EXPECT_EQ(result.value(), c.expected) << c.name;
    }
}

TEST(PackedDataFile, ReportsPackedFilesThatDoNotUnpack)
{
    const QByteArray &signature = packedDataFileSignature();
    const QByteArray member = kvtest::gzipMember(kXml);
    const QByteArray packed = kvtest::packDataFile(kXml);
    struct Case
    {
        const char *name;
        QByteArray file;
    } cases[] = {
        {"truncated member", packed.left(packed.size() - 10)},
        {"cut inside the scrambled head", packed.left(signature.size() + 5)},
        {"gzip data not combined with the key", signature + member},
        {"member shorter than the key", signature + kvtest::scramble(member.left(5))},
        {"not gzip at all", signature + kXml},
    };
    // Every unpack failure gives code -1 and the same message, whatever the cause.
    for (const Case &c : cases) {
        const auto result = readBytes(c.file);
        EXPECT_FALSE(result.hasValue()) << c.name;
        EXPECT_EQ(result.error().code(), -1) << c.name;
        EXPECT_EQ(result.error().message(), QStringLiteral("File failed to decompress.")) << c.name;
    }
}

TEST(PackedDataFile, ReadsFromTheCurrentPositionOfAnOpenFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("memories.kvdata"));
    const QByteArray packed = kvtest::packDataFile(kXml);
    {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(packed);
    }

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Reading starts at the device's current position, and the device is left open.
    auto result = readPackedDataFile(&file);
    ASSERT_TRUE(result.hasValue());
    EXPECT_EQ(result.value(), kXml);
    EXPECT_TRUE(file.isOpen());

    // Past the signature the rest is no packed file: returned as it is.
    ASSERT_TRUE(file.seek(packedDataFileSignature().size()));
    result = readPackedDataFile(&file);
    ASSERT_TRUE(result.hasValue());
    EXPECT_EQ(result.value(), packed.mid(packedDataFileSignature().size()));
}

TEST(PackedDataFile, ReportsReadErrorsInsteadOfShortContent)
{
    // The third input is a prefix of the signature, so the read fails while the signature is still
    // being checked; in each case the message must pass on the device's error string.
    for (const QByteArray &bytes : {QByteArray("<Memories"), packedDataFileSignature() + "abc", QByteArray("NORRA")}) {
        FailingDevice device(bytes);
        ASSERT_TRUE(device.open(QIODevice::ReadOnly));
        const auto result = readPackedDataFile(&device);
        EXPECT_FALSE(result.hasValue()) << bytes.toStdString();
        EXPECT_EQ(result.error().code(), -1);
        EXPECT_TRUE(result.error().message().contains(QStringLiteral("Input/output error")))
            << result.error().message().toStdString();
    }

    // A buffer that was never opened and a null device both fail without a value.
    QBuffer closed;
    EXPECT_FALSE(readPackedDataFile(&closed).hasValue());
    EXPECT_FALSE(readPackedDataFile(nullptr).hasValue());
}

TEST(PackedDataFile, RefusesADecompressionBomb)
{
    // 8 MiB of spaces packs into under 64 KiB, so a small file can demand far more memory than it
    // takes on disk.
    const QByteArray bomb = kvtest::packDataFile(QByteArray(8 * 1024 * 1024, ' '));
    ASSERT_LT(bomb.size(), 64 * 1024);

    QBuffer buffer;
    buffer.setData(bomb);
    buffer.open(QIODevice::ReadOnly);
    // With a 1 MiB limit (1048576 bytes) the reader stops and names the limit in its message
    // instead of returning the data.
    const auto result = readPackedDataFile(&buffer, 1024 * 1024);
    EXPECT_FALSE(result.hasValue());
    EXPECT_EQ(result.error().code(), -1);
    EXPECT_EQ(result.error().message(),
              QStringLiteral("File failed to decompress: the unpacked data exceeds 1048576 bytes."));
    // The default limit used when none is passed is at least 64 MiB.
    EXPECT_GE(kGunzipDefaultOutputLimit, qsizetype(64) * 1024 * 1024);
}
