// The clipboard format of a memory region: the writer's bytes, a round trip, and the reader's
// refusal of data that is short, of the wrong types, oversized or missing keys.
#include "panels/zelregionclipboard.h"

#include <QDataStream>
#include <QIODevice>
#include <QMetaType>
#include <QMimeData>

#include <gtest/gtest.h>

#include <functional>

using namespace velden::base_configurator;
using namespace velden::config_toolkit;
using velden::config_toolkit::devicedb::viewlodra::memory::KvHwMemoryCapabilities;

namespace {

// Meta type names that the flag types must be registered under. The stream carries these names,
// and a user type of another name is refused below.
const char kEditableType[] = "QFlags<velden::config_toolkit::ZelEditableFlag>";
const char kCapabilitiesType[] = "QFlags<velden::config_toolkit::devicedb::viewlodra::memory::KvHwMemoryCapability>";

/// Builds clipboard bytes by hand, value by value, in the wire form of QDataStream's map of
/// QVariants (default version).
class ClipboardBytes
{
public:
    // The count is written as given and need not match the entries that follow. This lets cases
    // declare more entries than they write.
    explicit ClipboardBytes(quint32 count) { m_out << count; }

    ClipboardBytes &text(const QString &key, const QString &value)
    {
        // A QVariant value goes out as its type id, a null flag byte of zero, then the payload.
        // QDataStream writes a QString as its byte length followed by UTF-16 units.
        m_out << key << quint32(QMetaType::QString) << qint8(0) << value;
        return *this;
    }
    // The payload is 64 bits, matching the QMetaType::ULongLong id written before it.
    ClipboardBytes &number(const QString &key, quint64 value)
    {
        m_out << key << quint32(QMetaType::ULongLong) << qint8(0) << value;
        return *this;
    }
    ClipboardBytes &flags(const QString &key, const char *type, qint32 value)
    {
        // User types go out under the QMetaType::User id, followed by the type name.
        m_out << key << quint32(QMetaType::User) << qint8(0);
        // writeBytes puts a 32-bit length before the raw name. The length counts the terminating
        // zero, so a 9-character name is sent as 10 bytes.
        m_out.writeBytes(type, uint(qstrlen(type) + 1));
        // The flag bits follow as a 32-bit integer.
        m_out << value;
        return *this;
    }
    // Writes any type id with a payload built by the caller. This serves values the reader must
    // refuse, such as a 32-bit size or a bare list header.
    ClipboardBytes &raw(const QString &key, quint32 typeId, const std::function<void(QDataStream &)> &value)
    {
        m_out << key << typeId << qint8(0);
        value(m_out);
        return *this;
    }
    // Returns a copy of the bytes written so far; later calls keep appending to m_bytes.
    QByteArray bytes() const { return m_bytes; }

private:
    // Declared before m_out, which is built around its address. Declaration order guarantees the
    // array exists when the stream is constructed.
    QByteArray m_bytes;
    QDataStream m_out{&m_bytes, QIODevice::WriteOnly};
};

/// A whole region in stream order, with any entry replaced or left out by key.
QByteArray regionBytes(const QString &skip = QString(), const std::function<void(ClipboardBytes &)> &instead = nullptr)
{
    // Keys are in sorted order, which is the order a QMap writes them, so it is the order the
    // writer must produce.
    const QStringList keys{"DESCRIPTION", "DOMAIN", "EDITABLE", "GUID", "NAME", "REQ_CAPABILITIES", "SIZE"};
    // The count is 6 only when a key is left out with no replacement. regionBytes("SIZE") declares
    // 6 entries, while regionBytes("SIZE", f) declares 7 because f writes a SIZE entry in its
    // place.
    ClipboardBytes b(quint32(skip.isEmpty() || instead ? 7 : 6));
    for (const QString &key : keys) {
        // The replacement is written at the skipped key's place, which keeps the key order.
        if (key == skip) {
            if (instead)
                instead(b);
            continue;
        }
        // Default values mirror kRegion: the two flag sets, the size above 32 bits, MY_RGN as the
        // name, and every other text as its lower-cased key.
        if (key == QLatin1String("EDITABLE"))
            b.flags(key, kEditableType, 0x7F);
        else if (key == QLatin1String("REQ_CAPABILITIES"))
            b.flags(key, kCapabilitiesType, 0x5);
        else if (key == QLatin1String("SIZE"))
            b.number(key, 0x100000000ull);
        else
            b.text(key, key == QLatin1String("NAME") ? QStringLiteral("MY_RGN") : key.toLower());
    }
    return b.bytes();
}

// A size of 0x100000000 needs 33 bits, so a 32-bit size could not carry it. The text fields equal
// the lower-cased keys used by regionBytes.
const ZelClipboardRegion kRegion{"MY_RGN", 0x100000000ull, "guid", ZelEditableFlags(0x7F),
                                 KvHwMemoryCapabilities(0x5), "domain", "description"};

} // namespace

TEST(RegionClipboard, FlagTypesAreRegisteredUnderTheirNames)
{
    // The names written into the hand-built bytes must equal these registered names for them to
    // match the writer.
    EXPECT_STREQ(QMetaType::fromType<ZelEditableFlags>().name(), kEditableType);
    EXPECT_STREQ(QMetaType::fromType<KvHwMemoryCapabilities>().name(), kCapabilitiesType);
    EXPECT_EQ(regionMimeType(), QStringLiteral("application/orvane-memory-region"));
}

TEST(RegionClipboard, WriterBytesAreTheMapInKeyOrder)
{
    // The writer must produce the hand-built map byte for byte, and reading it back must give an
    // equal region.
    const QByteArray written = writeRegionClipboard(kRegion);
    // Comparing hex strings makes any mismatch print as readable bytes.
    EXPECT_EQ(written.toHex().toStdString(), regionBytes().toHex().toStdString());
    // The head by hand: seven entries, then "DESCRIPTION" as a QString key and a QString value.
    EXPECT_TRUE(written.startsWith(QByteArray::fromHex("00000007" "00000016" "0044004500530043")));
    ASSERT_TRUE(readRegionClipboard(written));
    EXPECT_EQ(*readRegionClipboard(written), kRegion);
}

// Qt's own QMap<QString, QVariant> stream reader accepts the writer's bytes, so the format is Qt's
// standard map form.
TEST(RegionClipboard, QtsOwnMapReaderReadsTheWriter)
{
    QByteArray bytes = writeRegionClipboard(kRegion);
    QDataStream in(bytes);
    QMap<QString, QVariant> map;
    in >> map;
    // An Ok status means every entry, the user flag types included, was read without a stream
    // error.
    ASSERT_EQ(in.status(), QDataStream::Ok);
    EXPECT_EQ(map.keys(), (QStringList{"DESCRIPTION", "DOMAIN", "EDITABLE", "GUID", "NAME", "REQ_CAPABILITIES", "SIZE"}));
    EXPECT_EQ(map.value("EDITABLE").value<ZelEditableFlags>(), ZelEditableFlags(0x7F));
    EXPECT_EQ(map.value("SIZE").toULongLong(), 0x100000000ull);
}

// DESCRIPTION is the one key that may be missing; the reader then gives an empty description.
TEST(RegionClipboard, WithoutDescriptionTheRegionHasAnEmptyOne)
{
    const std::optional<ZelClipboardRegion> read = readRegionClipboard(regionBytes(QStringLiteral("DESCRIPTION")));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->description, QString());
    EXPECT_EQ(read->name, QStringLiteral("MY_RGN"));
}

TEST(RegionClipboard, ReaderRefusesBadData)
{
    // The well-formed bytes that the cases below cut, extend or alter.
    const QByteArray good = regionBytes();
    struct Case
    {
        const char *name;
        QByteArray bytes;
    };
    // Each case must make the reader return no value; its name is traced on failure. The
    // fewer-entries case keeps the count of seven and drops the last 36 bytes: 4 plus (size - 40)
    // bytes are kept. The size-cap case exceeds kRegionClipboardMaxBytes by the length of good.
    // Trailing text alone is accepted at the end, so that refusal comes from the total length.
    std::vector<Case> cases{
        {"empty", QByteArray()},
        {"a negative count", QByteArray::fromHex("ffffffff")},
        {"more entries than allowed", ClipboardBytes(33).bytes()},
        {"fewer entries than the count", good.left(4) + good.mid(4).left(good.size() - 40)},
        {"SIZE as a text", regionBytes("SIZE", [](ClipboardBytes &b) { b.text("SIZE", "4096"); })},
        {"SIZE as a 32-bit number",
         regionBytes("SIZE", [](ClipboardBytes &b) { b.raw("SIZE", QMetaType::UInt, [](QDataStream &s) { s << quint32(4); }); })},
        {"NAME as a number", regionBytes("NAME", [](ClipboardBytes &b) { b.number("NAME", 1); })},
        {"EDITABLE as an int",
         regionBytes("EDITABLE", [](ClipboardBytes &b) { b.raw("EDITABLE", QMetaType::Int, [](QDataStream &s) { s << qint32(127); }); })},
        {"EDITABLE of the capabilities type", regionBytes("EDITABLE", [](ClipboardBytes &b) { b.flags("EDITABLE", kCapabilitiesType, 1); })},
        {"a flag type of another name", regionBytes("REQ_CAPABILITIES", [](ClipboardBytes &b) { b.flags("REQ_CAPABILITIES", "QFlags<X>", 1); })},
        {"DESCRIPTION as a number", regionBytes("DESCRIPTION", [](ClipboardBytes &b) { b.number("DESCRIPTION", 1); })},
        {"a list value with a huge count",
         regionBytes("DOMAIN", [](ClipboardBytes &b) { b.raw("DOMAIN", QMetaType::QVariantList, [](QDataStream &s) { s << quint32(0xFFFFFFF0); }); })},
        {"an oversized name",
         regionBytes("NAME", [](ClipboardBytes &b) { b.text("NAME", QString(kRegionClipboardMaxTextChars + 1, QLatin1Char('x'))); })},
        {"an oversized key", ClipboardBytes(1).text(QString(kRegionClipboardMaxKeyChars + 1, QLatin1Char('k')), "v").bytes()},
        {"data above the size cap", good + QByteArray(kRegionClipboardMaxBytes, '\0')},
    };
    // Every key but DESCRIPTION is required. Each is left out in turn with the count lowered to
    // six, so the map itself stays well formed.
    for (const QString &key : {"DOMAIN", "EDITABLE", "GUID", "NAME", "REQ_CAPABILITIES", "SIZE"})
        cases.push_back({"a key missing", regionBytes(key)});
    // Cuts at 1, 8, 15 and so on up to the full length. The cuts end inside counts, keys, type ids
    // and payloads.
    for (qsizetype cut = 1; cut < good.size(); cut += 7)
        cases.push_back({"truncated", good.left(cut)});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(readRegionClipboard(c.bytes));
    }
    // Trailing bytes after the map are left alone.
    EXPECT_TRUE(readRegionClipboard(good + QByteArray("tail")));
}

// Only the region mime format yields a region. Plain text that looks like a region is ignored, and
// a null pointer gives no region.
TEST(RegionClipboard, MimeDataWithoutTheFormatHasNoRegion)
{
    QMimeData data;
    data.setText(QStringLiteral("Region Id:MY_RGN"));
    EXPECT_FALSE(regionFromMimeData(&data));
    EXPECT_FALSE(regionFromMimeData(nullptr));
    // Adding the format with the writer's bytes is enough to yield a region.
    data.setData(regionMimeType(), writeRegionClipboard(kRegion));
    ASSERT_TRUE(regionFromMimeData(&data));
}
