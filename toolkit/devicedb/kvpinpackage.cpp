/*
 * Answers questions about a device package's pins by resolving each pin's pad names through the
 * pad table. Fixed functions, pad types and port pins all go through foundPads, which drops names
 * the table lacks. KvModulePinPackage keeps the base's pad table and inner package, but builds its
 * own pin list once, in its constructor: each module pin gets the pads of the inner pins at its
 * listed positions. pins(), name(), layout and dimensions then come from the module record, so
 * portPinDisplayName searches module pins unchanged. Free helpers classify flag texts and parse
 * pin-number lists.
 */
#include "toolkit/devicedb/kvpinpackage.h"

#include "toolkit/core/kvnaturalcompare.h"
#include "toolkit/core/logcategories.h"
#include "toolkit/devicedb/kvhwmodulepinpackage.h"

#include <QCoreApplication>
#include <QHash>
#include <QLoggingCategory>
#include <QRegularExpression>

#include <algorithm>

namespace velden::config_toolkit::devicedb {

namespace {

using viewlodra::KvHwPad;
using viewlodra::KvHwPadFunction;
using viewlodra::KvHwPinPackage;

QString tr(const char *text)
{
    return QCoreApplication::translate("KvPinPackage", text);
}

// The names in natural order, joined by the translated "/".
QString joinedNaturally(const std::set<QString> &names)
{
    // Built once, on the first call, so the separator is translated by whatever translator is
    // installed at that moment.
    static const QString separator = tr("/");
    QStringList sorted(names.begin(), names.end());
    // The stable sort keeps the set's own order for names that naturalCompare calls equal.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const QString &a, const QString &b) { return naturalCompare(a, b) < 0; });
    return sorted.join(separator);
}

bool equalsAnyIgnoringCase(const QString &text, std::initializer_list<QLatin1String> words)
{
    return std::any_of(words.begin(), words.end(),
                       [&text](QLatin1String word) { return text.compare(word, Qt::CaseInsensitive) == 0; });
}

} // namespace

KvPinPackage::KvPinPackage(const KvHwPinPackage *package, PadTable padTable)
    : package(package)
    , padTable(std::move(padTable))
{
}

KvPinPackage::~KvPinPackage() = default;

const std::vector<KvHwPackagePin> &KvPinPackage::pins() const
{
    return package->pins;
}

QString KvPinPackage::name() const
{
    return package->name;
}

KvHwPinPackage::LayoutType KvPinPackage::layoutType() const
{
    return package->layout;
}

std::pair<int, int> KvPinPackage::dimensions() const
{
    return {package->x, package->y};
}

std::vector<const KvHwPad *> KvPinPackage::foundPads(const KvHwPackagePin &pin) const
{
    std::vector<const KvHwPad *> pads;
    pads.reserve(pin.pads.size());
    for (const QString &padName : pin.pads) {
        const auto found = padTable.find(padName);
        // Pad names missing from the table are skipped silently, so a pin whose pads are all
        // unknown gives no functions, types or port pins.
        if (found != padTable.end())
            pads.push_back(&found->second);
    }
    return pads;
}

std::vector<KvHwPadFunction> KvPinPackage::fixedFunctions(const KvHwPackagePin &pin) const
{
    std::vector<KvHwPadFunction> functions;
    for (const KvHwPad *pad : foundPads(pin))
        functions.insert(functions.end(), pad->functions.begin(), pad->functions.end());
    return functions;
}

std::set<QString> KvPinPackage::padTypes(const KvHwPackagePin &pin) const
{
    std::set<QString> types;
    for (const KvHwPad *pad : foundPads(pin))
        types.insert(pad->type);
    return types;
}

std::vector<std::pair<int, int>> KvPinPackage::portPins(const KvHwPackagePin &pin) const
{
    std::vector<std::pair<int, int>> result;
    for (const KvHwPad *pad : foundPads(pin)) {
        // A port of -1 marks a pad with no port; such pads add no pair.
        if (pad->port != -1)
            result.emplace_back(pad->port, pad->portPin);
    }
    return result;
}

QString KvPinPackage::portPinDisplayName(int port, int portPin) const
{
    std::set<QString> pinNames;
    std::set<QString> padNames;
    bool showPads = false;
    // Goes through the virtual pins(), so on a module package the module pins are searched.
    for (const KvHwPackagePin &pin : pins()) {
        int padsWithPort = 0;
        bool matches = false;
        for (const KvHwPad *pad : foundPads(pin)) {
            if (pad->port != -1)
                ++padsWithPort;
            if (pad->port == port && pad->portPin == portPin) {
                matches = true;
                pinNames.insert(pin.name);
                padNames.insert(pad->name);
            }
        }
        // Pad names are added only when a matching pin has more than one pad with a port. Example:
        // pin "A1" with pads p and q, both on ports, q being (1, 3); asking for (1, 3) gives "A1
        // (pad: q)".
        if (matches && padsWithPort > 1)
            showPads = true;
    }
    const QString joinedPins = joinedNaturally(pinNames);
    // With no match both sets are empty and the result is the empty string.
    if (!showPads)
        return joinedPins;
    return tr("%1 (pad: %2)").arg(joinedPins, joinedNaturally(padNames));
}

KvModulePinPackage::KvModulePinPackage(const KvHwPinPackage &innerPackage, PadTable padTable,
                                       const viewstudio::KvHwModulePinPackage *modulePackage)
    : KvPinPackage(&innerPackage, std::move(padTable))
    , modulePackage(modulePackage)
{
    // Runs last because it reads package, set by the base constructor, and modulePackage, set just
    // before.
    buildModulePins();
}

KvModulePinPackage::~KvModulePinPackage() = default;

const std::vector<KvHwPackagePin> &KvModulePinPackage::pins() const
{
    return modulePins;
}

QString KvModulePinPackage::name() const
{
    return modulePackage->name;
}

KvHwPinPackage::LayoutType KvModulePinPackage::layoutType() const
{
    // The module record's layout value is converted to the inner package's layout type.
    return KvHwPinPackage::LayoutType(modulePackage->layout);
}

std::pair<int, int> KvModulePinPackage::dimensions() const
{
    return {modulePackage->x, modulePackage->y};
}

std::set<QString> KvModulePinPackage::padTypes(const KvHwPackagePin &pin) const
{
    std::set<QString> types = KvPinPackage::padTypes(pin);
    // Internal module pins are built with an empty position, so they never get a module
    // connection.
    if (pin.position.isEmpty())
        return types;
    const auto external = modulePackage->externalPins.find(pin.position);
    if (external != modulePackage->externalPins.end() && external->second.hasModuleConnection)
        types.insert(external->second.moduleConnection);
    return types;
}

void KvModulePinPackage::buildModulePins()
{
    // Inner pins without a position cannot be reached from a module pin and are left out; for
    // duplicate positions, QHash::insert keeps the last pin.
    QHash<QString, const KvHwPackagePin *> innerByPosition;
    for (const KvHwPackagePin &pin : package->pins) {
        if (!pin.position.isEmpty())
            innerByPosition.insert(pin.position, &pin);
    }
    auto innerPadNames = [&](const std::vector<QString> &positions) {
        std::set<QString> names;
        for (const QString &position : positions) {
            const KvHwPackagePin *inner = innerByPosition.value(position);
            // value() gives null for an unknown position; that position is logged and skipped, and
            // the module pin keeps the pads of the positions that exist.
            if (!inner) {
                qCDebug(lcDevelopment) << "Module package " << modulePackage->name << ": inner pin package "
                                       << package->name << "does not contains pin position " << position;
                continue;
            }
            names.insert(inner->pads.begin(), inner->pads.end());
        }
        // Collected in a set, so a pad shared by several inner positions appears once, in QString
        // order.
        return std::vector<QString>(names.begin(), names.end());
    };

    // The tables have no order of their own; positions and keys in natural order
    // give the same pins on every run.
    auto naturalLess = [](const QString &a, const QString &b) {
        const int order = naturalCompare(a, b);
        // Ties in natural order fall back to plain QString comparison, which gives the sorts a
        // strict total order.
        return order < 0 || (order == 0 && a < b);
    };
    std::vector<const viewstudio::KvHwModuleExternalPin *> externals;
    for (const auto &entry : modulePackage->externalPins)
        externals.push_back(&entry.second);
    std::sort(externals.begin(), externals.end(),
              [&](const auto *a, const auto *b) { return naturalLess(a->position, b->position); });
    QStringList internalKeys = modulePackage->internalPins.keys();
    std::sort(internalKeys.begin(), internalKeys.end(), naturalLess);

    modulePins.reserve(externals.size() + size_t(internalKeys.size()));
    // External pins come first, in position order, then internal ones in key order. Internal pins
    // get an empty position and the name "<key> (internal)"; for example, key "VDD" gives "VDD
    // (internal)".
    for (const viewstudio::KvHwModuleExternalPin *external : externals)
        modulePins.emplace_back(external->position, external->name, innerPadNames(external->innerPins),
                                external->displayPosition);
    for (const QString &key : std::as_const(internalKeys))
        modulePins.emplace_back(QString(), tr("%1 (internal)").arg(key),
                                innerPadNames(modulePackage->internalPins.value(key)));
}

bool isTrueText(const QString &text)
{
    if (equalsAnyIgnoringCase(text, {QLatin1String("Y"), QLatin1String("YES"), QLatin1String("TRUE")}))
        return true;
    bool ok = false;
    // Base 10 only, so "0x1" is not true; zero and negative numbers are false.
    const int value = text.toInt(&ok, 10);
    return ok && value >= 1;
}

bool isBooleanText(const QString &text)
{
    if (equalsAnyIgnoringCase(text, {QLatin1String("Y"), QLatin1String("YES"), QLatin1String("TRUE"),
                                     QLatin1String("N"), QLatin1String("NO"), QLatin1String("FALSE")}))
        return true;
    // Any decimal int counts, negative numbers included.
    return isWholeNumberText(text);
}

bool isNotApplicableText(const QString &text)
{
    return text.compare(QLatin1String("NA"), Qt::CaseInsensitive) == 0;
}

bool isWholeNumberText(const QString &text)
{
    bool ok = false;
    // Empty text and numbers outside int's range fail.
    text.toInt(&ok, 10);
    return ok;
}

bool isPinNumberList(const QString &text)
{
    // Compiled once. Because the pattern is anchored, the whole text must match: "1;0x1F" passes,
    // while "1;;2", ";1" and "" do not.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QStringLiteral("(([0-9]+|0[xX][0-9a-fA-F]+)(;([0-9]+|0[xX][0-9a-fA-F]+))*)")));
    return pattern.match(text).hasMatch();
}

std::vector<int> parsePinNumberList(const QString &text)
{
    std::vector<int> numbers;
    if (!isPinNumberList(text))
        return numbers;
    // SkipEmptyParts changes nothing here, because the pattern allows no empty item.
    const QStringList items = text.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    numbers.reserve(size_t(items.size()));
    for (const QString &item : items) {
        bool ok = false;
        const bool hex = item.startsWith(QLatin1String("0x"), Qt::CaseInsensitive);
        // A "0x" or "0X" prefix selects base 16 on the digits after it; for example, "10;0x10"
        // gives {10, 16}.
        const int value = hex ? item.mid(2).toInt(&ok, 16) : item.toInt(&ok, 10);
        // A valid item that is too large for int gives 0 instead of being dropped, so the result
        // has one number for each item.
        numbers.push_back(ok ? value : 0);
    }
    return numbers;
}

} // namespace velden::config_toolkit::devicedb
