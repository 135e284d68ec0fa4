/*
 * Formats, compares, hashes and parses the signal-end record. Ids are built from the fields, and
 * equality and ordering cover all five fields. The hash mixes the fields with a fixed 64-bit step,
 * so its values are reproducible. Two readers take the attributes from an XML element: one keeps
 * the raw texts, and one converts the numbers and flags errors on the reader.
 */
#include "toolkit/devicedb/kvdcsignalattributes.h"

#include <QCoreApplication>
#include <QHashFunctions>
#include <QXmlStreamAttributes>
#include <QXmlStreamReader>

#include <cstdint>
#include <tuple>

namespace velden::config_toolkit::devicedb {

namespace {

const QLatin1String kBlock("block");
const QLatin1String kInst("inst");
const QLatin1String kSignal("signal");
const QLatin1String kWire("wire");
const QLatin1String kConnectionIndex("connectionIndex");

// The 64-bit step of Boost's hash_combine, spelled out so that the value does not
// depend on the Boost release.
void combine(std::uint64_t &h, std::uint64_t k)
{
    constexpr std::uint64_t m = 0xC6A4A7935BD1E995ULL;
    k *= m;
    k ^= k >> 47;
    k *= m;
    h ^= k;
    h *= m;
    h += 0xE6546B64ULL;
}

std::uint64_t signExtended(int value)
{
    // This conversion turns -1 into a value with all 64 bits set, not 0x00000000FFFFFFFF.
    return std::uint64_t(std::int64_t(value));
}

} // namespace

// For example, block "adc", inst 2, signal "in" and wire 0 give "adc[2].in[0]".
QString KvDcSignalAttributes::signalId() const
{
    // Filled in one step, so that a name never supplies a placeholder.
    return QStringLiteral("%1[%2].%3[%4]").arg(block, QString::number(inst), signal, QString::number(wire));
}

QString KvDcSignalAttributes::connectionId() const
{
    // Only -1 omits the suffix, so index 3 gives "adc[2].in[0]:3", while -2 would give
    // "adc[2].in[0]:-2".
    if (connectionIndex == -1)
        return signalId();
    return signalId() + QStringLiteral(":%1").arg(connectionIndex);
}

bool operator==(const KvDcSignalAttributes &a, const KvDcSignalAttributes &b)
{
    return a.block == b.block && a.inst == b.inst && a.signal == b.signal && a.wire == b.wire
        && a.connectionIndex == b.connectionIndex;
}

bool operator<(const KvDcSignalAttributes &a, const KvDcSignalAttributes &b)
{
    // std::tie compares lexicographically, so inst decides only between records with equal blocks.
    return std::tie(a.block, a.inst, a.signal, a.wire, a.connectionIndex)
        < std::tie(b.block, b.inst, b.signal, b.wire, b.connectionIndex);
}

size_t qHash(const KvDcSignalAttributes &attributes, size_t seed)
{
    std::uint64_t h = 0;
    // The seed is mixed in first. The texts are hashed with seed 0 and then folded in like the
    // numbers.
    combine(h, seed);
    combine(h, ::qHash(attributes.block, 0));
    combine(h, signExtended(attributes.inst));
    combine(h, ::qHash(attributes.signal, 0));
    combine(h, signExtended(attributes.wire));
    combine(h, signExtended(attributes.connectionIndex));
    // Where size_t is 32 bits wide, the upper half of the hash is dropped.
    return size_t(h);
}

KvDcSignalAttributeTexts readSignalAttributeTexts(QXmlStreamReader &, const QXmlStreamAttributes &attributes)
{
    KvDcSignalAttributeTexts texts;
    // Only a missing attribute gives "-1"; one that is present but empty stays empty.
    texts.connectionIndex = attributes.hasAttribute(kConnectionIndex)
        ? attributes.value(kConnectionIndex).toString()
        : QStringLiteral("-1");
    texts.block = attributes.value(kBlock).toString();
    texts.signal = attributes.value(kSignal).toString();
    // Absent attributes give empty strings, and none of the texts is validated.
    texts.inst = attributes.value(kInst).toString();
    texts.wire = attributes.value(kWire).toString();
    return texts;
}

KvDcSignalAttributes readSignalAttributes(QXmlStreamReader &reader, const QXmlStreamAttributes &attributes)
{
    // Read through views: only the two texts the record keeps are copied.
    const QStringView connectionText = attributes.value(kConnectionIndex);
    bool connectionOk = true;
    // An absent or empty connectionIndex means -1 and counts as valid. An empty wire or inst fails
    // toInt and is therefore an error.
    const int connectionIndex = connectionText.isEmpty() ? -1 : connectionText.toInt(&connectionOk, 10);
    bool wireOk = false;
    const int wire = attributes.value(kWire).toInt(&wireOk, 10);
    bool instOk = false;
    const int inst = attributes.value(kInst).toInt(&instOk, 10);

    KvDcSignalAttributes record{attributes.value(kBlock).toString(), inst, attributes.value(kSignal).toString(), wire,
                                connectionIndex};
    // All checks share one condition, so the error is raised at most once. The record is still
    // returned, with 0 for any number that failed to parse.
    if (record.block.isEmpty() || !instOk || record.signal.isEmpty() || !wireOk || !connectionOk)
        reader.raiseError(QCoreApplication::translate("KvDcSignalAttributes", "Expected signal attributes"));
    return record;
}

} // namespace velden::config_toolkit::devicedb
