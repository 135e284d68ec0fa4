// Reading a large JSON document member by member through the checked JSON readers,
// as ratios against reading the same members with QJsonDocument alone, measured in
// the same run: once with the parse included, once walking a parsed document.

#include "bench/kvbenchtiming.h"
#include "toolkit/core/kvjson.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <map>
#include <string>

using namespace velden::config_toolkit;

namespace {

using kvbench::ratio;
using kvbench::record;
using kvbench::Stopwatch;

// 14,000 blocks; the builder reserves 360 bytes per block up front.
constexpr int kBlockCount = 14000;

// Keys are built once and shared by both walks, so neither walk builds key strings while it reads.
const QString kBlocks = QStringLiteral("blocks");
const QString kId = QStringLiteral("id");
const QString kName = QStringLiteral("name");
const QString kIndex = QStringLiteral("index");
const QString kSize = QStringLiteral("size");
const QString kEnabled = QStringLiteral("enabled");
const QString kTags = QStringLiteral("tags");
const QString kAliases = QStringLiteral("aliases");
const QString kPins = QStringLiteral("pins");
const QString kProperties = QStringLiteral("properties");
const QString kClock = QStringLiteral("clock");
const QString kDivider = QStringLiteral("divider");

// An array of blocks: strings, numbers, a bool, string lists (an alias is one string
// or an array of them), an array of number pairs and a nested object.
const QByteArray &document()
{
    // Block i = 5 reads: id block5, index 5, size 4096 × 5 + 0.5 = 20480.5, enabled true (5 % 3 is
    // 2), tags with group5, aliases as the single string blk5 because i is odd, pins [[5, 1.5],
    // [6, 2.25], [7, 0]], clock clk_peri_0 and divider 6.
    static const QByteArray bytes = [] {
        QByteArray out;
        out.reserve(kBlockCount * 360);
        out += "{\n  \"blocks\": [\n";
        for (int i = 0; i < kBlockCount; ++i) {
            const QByteArray n = QByteArray::number(i);
            out += "    {\"id\": \"block" + n + "\", \"name\": \"Peripheral block " + n + " of the device\", ";
            out += "\"index\": " + n + ", \"size\": " + QByteArray::number(4096.0 * (i % 64) + 0.5, 'f', 1) + ", ";
            out += "\"enabled\": " + QByteArray(i % 3 ? "true" : "false") + ", ";
            out += "\"tags\": [\"serial\", \"group" + QByteArray::number(i % 17) + "\", \"clocked\"], ";
            if (i % 2)
                out += "\"aliases\": \"blk" + n + "\", ";
            else
                out += "\"aliases\": [\"blk" + n + "\", \"b" + n + "\"], ";
            out += "\"pins\": [[" + QByteArray::number(i % 48) + ", 1.5], [" + QByteArray::number((i + 1) % 48)
                   + ", 2.25], [" + QByteArray::number((i + 2) % 48) + ", 0]], ";
            out += "\"properties\": {\"clock\": \"clk_peri_" + QByteArray::number(i % 5) + "\", \"divider\": "
                   + QByteArray::number(1 + i % 8) + "}}";
            // No comma follows the last block, so the array stays valid JSON.
            out += i + 1 < kBlockCount ? ",\n" : "\n";
        }
        out += "  ]\n}\n";
        return out;
    }();
    return bytes;
}

// What each walk adds up, so both read every member and the results can be compared.
struct Totals
{
    // Sums kept per walk. i % 3 is nonzero for 9,333 of the 14,000 blocks, so flags ends at 9,333.
    qint64 characters = 0;
    double numbers = 0;
    qint64 flags = 0;

    // Exact comparison of the double sum holds because both walks add index, size, pins and
    // divider from the same values in the same order.
    bool operator==(const Totals &other) const
    {
        return characters == other.characters && numbers == other.numbers && flags == other.flags;
    }
};

qint64 charactersOf(const QStringList &list)
{
    qint64 count = 0;
    for (const QString &text : list)
        count += text.size();
    return count;
}

// The way a caller reads a block: every member through its type check.
void walkChecked(const QJsonObject &root, Totals &totals)
{
    // Each member goes through a kvjson check. run catches any std::exception a walk throws and
    // skips with its message.
    const QJsonArray blocks = expectJsonArray(root.value(kBlocks), kBlocks);
    for (const QJsonValue blockValue : blocks) {
        expectJsonType(blockValue, QJsonValue::Object, kBlocks);
        const QJsonObject block = blockValue.toObject();
        totals.characters += expectJsonString(block.value(kId), kId).size();
        totals.characters += expectJsonString(block.value(kName), kName).size();
        const QJsonValue index = block.value(kIndex);
        expectJsonType(index, QJsonValue::Double, kIndex);
        totals.numbers += index.toDouble();
        const QJsonValue size = block.value(kSize);
        expectJsonType(size, QJsonValue::Double, kSize);
        totals.numbers += size.toDouble();
        const QJsonValue enabled = block.value(kEnabled);
        expectJsonType(enabled, QJsonValue::Bool, kEnabled);
        totals.flags += enabled.toBool() ? 1 : 0;
        // Aliases alternate between one string and an array of two, so the list reader sees both
        // forms.
        totals.characters += charactersOf(readJsonStringList(block, kTags));
        totals.characters += charactersOf(readJsonStringList(block, kAliases));
        for (const QJsonValue pinValue : expectJsonArray(block.value(kPins), kPins)) {
            for (const QJsonValue number : expectJsonArray(pinValue, kPins)) {
                expectJsonType(number, QJsonValue::Double, kPins);
                totals.numbers += number.toDouble();
            }
        }
        const QJsonValue propertiesValue = block.value(kProperties);
        expectJsonType(propertiesValue, QJsonValue::Object, kProperties);
        const QJsonObject properties = propertiesValue.toObject();
        totals.characters += expectJsonString(properties.value(kClock), kClock).size();
        const QJsonValue divider = properties.value(kDivider);
        expectJsonType(divider, QJsonValue::Double, kDivider);
        totals.numbers += divider.toDouble();
    }
}

// A string becomes a one-element list. Anything else is read as an array: a non-array gives an
// empty list, and a non-string element gives an empty string.
QStringList plainStringList(const QJsonValue &value)
{
    if (value.isString())
        return {value.toString()};
    const QJsonArray array = value.toArray();
    QStringList list;
    list.reserve(array.size());
    for (const QJsonValue element : array)
        list.append(element.toString());
    return list;
}

// The same members with QJsonValue's own conversions and no checks.
void walkPlain(const QJsonObject &root, Totals &totals)
{
    // No checks here: a member of the wrong type reads as QJsonValue's default (empty, 0 or
    // false), so a malformed document shows up only in the totals.
    const QJsonArray blocks = root.value(kBlocks).toArray();
    for (const QJsonValue blockValue : blocks) {
        const QJsonObject block = blockValue.toObject();
        totals.characters += block.value(kId).toString().size();
        totals.characters += block.value(kName).toString().size();
        totals.numbers += block.value(kIndex).toDouble();
        totals.numbers += block.value(kSize).toDouble();
        totals.flags += block.value(kEnabled).toBool() ? 1 : 0;
        totals.characters += charactersOf(plainStringList(block.value(kTags)));
        totals.characters += charactersOf(plainStringList(block.value(kAliases)));
        for (const QJsonValue pinValue : block.value(kPins).toArray()) {
            for (const QJsonValue number : pinValue.toArray())
                totals.numbers += number.toDouble();
        }
        const QJsonObject properties = block.value(kProperties).toObject();
        totals.characters += properties.value(kClock).toString().size();
        totals.numbers += properties.value(kDivider).toDouble();
    }
}

// ok is true only when the parse succeeds and the root is an object; otherwise the returned object
// is empty.
QJsonObject parse(const QByteArray &bytes, bool *ok)
{
    QJsonParseError error;
    const QJsonDocument parsed = QJsonDocument::fromJson(bytes, &error);
    *ok = error.error == QJsonParseError::NoError && parsed.isObject();
    return parsed.object();
}

const QJsonObject &parsedDocument()
{
    // Parsed once. A failed parse leaves an empty object, which run reports before timing
    // anything.
    static const QJsonObject root = [] {
        bool ok = false;
        return parse(document(), &ok);
    }();
    return root;
}

// The totals every walk must reach, from one plain walk of the parsed document.
const Totals &expectedTotals()
{
    // The reference both walks must match, taken from the plain walk over the parsed document. The
    // checked walk matching it shows that no member was left out.
    static const Totals totals = [] {
        Totals t;
        walkPlain(parsedDocument(), t);
        return t;
    }();
    return totals;
}

using Walk = void (*)(const QJsonObject &, Totals &);

// Runs the walk, with or without the parse, until the state ends; false with the
// state's error set when the document does not read as expected.
bool run(benchmark::State &state, Walk walk, bool withParse, Stopwatch &watch)
{
    const QByteArray &bytes = document();
    const QJsonObject &parsed = parsedDocument();
    if (parsed.isEmpty()) {
        state.SkipWithError("the generated document does not parse");
        return false;
    }
    Totals totals;
    bool ok = true;
    try {
        // One untimed pass, so no run pays for a cold heap.
        {
            Totals warm;
            const QJsonObject root = withParse ? parse(bytes, &ok) : parsed;
            walk(root, warm);
        }
        watch.start();
        for (auto _ : state) {
            // Reset on each iteration, so after the loop totals holds a single pass that is
            // comparable with expectedTotals.
            totals = Totals();
            if (withParse) {
                // Parsing inside the loop puts it in the timed span; ok reflects only the last
                // parse.
                const QJsonObject root = parse(bytes, &ok);
                walk(root, totals);
            } else {
                walk(parsed, totals);
            }
            benchmark::DoNotOptimize(totals);
        }
        watch.stop();
    } catch (const std::exception &e) {
        state.SkipWithError(e.what());
        return false;
    }
    // Checked after timing: a failed parse or any difference from the reference totals skips the
    // result, and record is not called.
    if (!ok || !(totals == expectedTotals())) {
        state.SkipWithError("the walk did not read every member");
        return false;
    }
    // Counts the document bytes per iteration, also for the walk-only runs, so all throughput
    // figures share one size.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
    return true;
}

void BM_QJsonDocumentRead(benchmark::State &state)
{
    Stopwatch watch;
    // Baseline with the parse included, recorded with no reference.
    if (run(state, walkPlain, true, watch))
        record(state, "qjson_read", std::string(), watch);
}

void BM_KvJsonReadersRead(benchmark::State &state)
{
    Stopwatch watch;
    // Divided by qjson_read, which is recorded earlier because its benchmark is registered first.
    if (run(state, walkChecked, true, watch))
        record(state, "readers_read", "qjson_read", watch);
}

void BM_QJsonDocumentWalk(benchmark::State &state)
{
    Stopwatch watch;
    // Baseline that walks the already parsed document.
    if (run(state, walkPlain, false, watch))
        record(state, "qjson_walk", std::string(), watch);
}

void BM_KvJsonReadersWalk(benchmark::State &state)
{
    Stopwatch watch;
    if (run(state, walkChecked, false, watch))
        record(state, "readers_walk", "qjson_walk", watch);
}

} // namespace

// Baselines first: the ratios read them.
BENCHMARK(BM_QJsonDocumentRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KvJsonReadersRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QJsonDocumentWalk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KvJsonReadersWalk)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    if (!kvbench::runBenchmarks(argc, argv))
        return 1;

    // Each ratio is printed only when positive; the document size is shown in units of 1024 × 1024
    // bytes.
    const double read = ratio("readers_read", "qjson_read");
    const double walk = ratio("readers_walk", "qjson_walk");
    if (read > 0)
        std::printf("JSON readers / QJsonDocument alone, %.1f MB parsed and read: %.3f\n",
                    double(document().size()) / (1024.0 * 1024.0), read);
    if (walk > 0)
        std::printf("JSON readers / QJsonDocument alone, reading a parsed document: %.3f\n", walk);
    return 0;
}
