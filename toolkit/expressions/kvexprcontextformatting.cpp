/*
 * Supplies text functions to expressions through a static table mapping each name to a function
 * pointer. callFunction finds the entry and hands it the type manager, the name and the raw
 * arguments, and each entry checks and converts its own arguments with checkArguments. Unknown
 * names give nullopt so that a chain can ask another context. Failures are thrown rather than
 * returned: KvExprException, and std::out_of_range from createWireList. The split functions share
 * one parsing step, SplitList, which cuts a list at a separator (";" by default) and drops empty
 * parts, so indexes count only the non-empty items.
 */
#include "toolkit/expressions/kvexprcontextformatting.h"

#include "shared/texthelpers.h"
#include "toolkit/core/kvfitchiplocation.h"
#include "toolkit/expressions/kvexprexception.h"
#include "toolkit/expressions/kvexprlimits.h"
#include "toolkit/expressions/kvexproperators.h"
#include "toolkit/expressions/kvexprsiquantity.h"
#include "toolkit/expressions/kvexprtype.h"
#include "toolkit/expressions/kvexprtypemgr.h"

#include <QHash>
#include <QObject>
#include <QRegularExpression>
#include <QStringList>
#include <QStringView>

#include <stdexcept>

namespace velden::config_toolkit::expressions {

namespace {

using Args = std::vector<KvExprValue>;
using Function = KvExprValue (*)(const KvExprTypeMgr &, const QString &, const Args &);

// Built once on first use; splitList uses it as its default and splitSeparator returns it, so the
// two always agree.
const QString &defaultSeparator()
{
    static const QString separator = QStringLiteral(";");
    return separator;
}

KvExprValue text(const KvExprTypeMgr &mgr, const QString &value)
{
    return KvExprValue(mgr.stringType(), value);
}

// The argument checks of the table functions: the declared types, the least count.
Args strings(const KvExprTypeMgr &mgr, const QString &name, const Args &args, std::size_t count)
{
    // One string type per required argument, so count also fixes how many arguments are read by
    // index afterwards.
    return checkArguments(name, args, std::vector<const KvExprType *>(count, mgr.stringType()));
}

KvExprValue toLower(const KvExprTypeMgr &mgr, const QString &name, const Args &args)
{
    return text(mgr, strings(mgr, name, args, 1)[0].value().toString().toLower());
}

KvExprValue toUpper(const KvExprTypeMgr &mgr, const QString &name, const Args &args)
{
    return text(mgr, strings(mgr, name, args, 1)[0].value().toString().toUpper());
}

// Pads with the first character of the pad text; an empty pad text leaves the text as it is.
KvExprValue pad(const KvExprTypeMgr &mgr, const QString &name, const Args &args, bool atFront)
{
    const Args checked = checkArguments(name, args, {mgr.stringType(), mgr.int64Type(), mgr.stringType()});
    const QString value = checked[0].value().toString();
    // The 64-bit width is checked before it is narrowed.
    const qint64 width = checked[1].value().toLongLong();
    const QString padText = checked[2].value().toString();
    checkExprWidth(name, width);
    // For example, padLeft("7", 3, "0ab") pads with '0' only, adding 3 - 1 = 2 characters to give
    // "007"; a width of 1 or less returns "7" unchanged.
    if (padText.isEmpty() || width <= value.size())
        return text(mgr, value);
    // Narrowing to int is done only after checkExprWidth has seen the full 64-bit width.
    const QString padding(int(width) - value.size(), padText.at(0));
    return text(mgr, atFront ? padding + value : value + padding);
}

KvExprValue padLeft(const KvExprTypeMgr &mgr, const QString &name, const Args &args)
{
    return pad(mgr, name, args, true);
}

KvExprValue padRight(const KvExprTypeMgr &mgr, const QString &name, const Args &args)
{
    return pad(mgr, name, args, false);
}

KvExprValue escapeRegexMetaChars(const KvExprTypeMgr &mgr, const QString &name, const Args &args)
{
    // The escaped text, used as a pattern in hasMatch, matches the original text literally.
    return text(mgr, QRegularExpression::escape(strings(mgr, name, args, 1)[0].value().toString()));
}

KvExprValue getOrDefault(const KvExprTypeMgr &mgr, const QString &name, const Args &args)
{
    // Exactly two arguments are required; they are not type-checked or converted.
    if (args.size() != 2)
        throw KvExprException(
            QObject::tr("Expected 2 arguments for %1 but got %2").arg(name, QString::number(args.size())));
    // The test compares against the error type itself, and whichever argument is chosen is
    // returned with its own type.
    return args[0].type() == mgr.errorType() ? args[1] : args[0];
}

KvExprValue hasMatch(const KvExprTypeMgr &mgr, const QString &name, const Args &args)
{
    const Args checked = strings(mgr, name, args, 2);
    // The pattern is compiled on every call; an invalid pattern gives false rather than an error.
    const QRegularExpression pattern(checked[1].value().toString());
    // The match is unanchored, so hasMatch("abc", "b") is true.
    const bool found = pattern.isValid() && pattern.match(checked[0].value().toString()).hasMatch();
    return KvExprValue(mgr.boolType(), found);
}

KvExprValue convertToCIdentifier(const KvExprTypeMgr &mgr, const QString &name, const Args &args)
{
    return text(mgr, tessaly::zel::shared_toolkit::toCIdentifier(strings(mgr, name, args, 1)[0].value().toString()));
}

KvExprValue splitSeparator(const KvExprTypeMgr &mgr, const QString &name, const Args &args)
{
    // An empty type list means the function takes no arguments.
    checkArguments(name, args, {});
    return text(mgr, defaultSeparator());
}

// A list argument cut at its separator (the optional argument at separatorIndex), empty parts dropped.
struct SplitList
{
    // The parts are views into this string, so list must stay alive and unchanged while parts are
    // used.
    QString list;
    QString separator;
    QList<QStringView> parts;
};

SplitList splitList(const Args &checked, std::size_t separatorIndex)
{
    SplitList split;
    split.list = checked[0].value().toString();
    // The separator argument is optional: if fewer arguments were passed, the default ";" is used.
    split.separator = checked.size() > separatorIndex ? checked[separatorIndex].value().toString() : defaultSeparator();
    // For example, "a;;b" gives the parts [a, b], so splitAt("a;;b", 1) is "b".
    split.parts = QStringView(split.list).split(split.separator, Qt::SkipEmptyParts, Qt::CaseSensitive);
    return split;
}

int checkedIndex(const QString &name, const SplitList &split, int index)
{
    // With three parts the range in the message reads "0-2"; with none it reads "<empty>".
    if (index < 0 || index >= split.parts.size()) {
        const QString range = split.parts.isEmpty() ? QStringLiteral("<empty>")
                                                    : QStringLiteral("0-%1").arg(split.parts.size() - 1);
        throw KvExprException(QObject::tr("Index out of range. %1 called with an index (%2) not within the legal "
                                          "range (%3). Note: the split process skips empty parts. Value: '%4' "
                                          "SplitSeparator: '%5'")
                                  .arg(name, QString::number(index), range, split.list, split.separator));
    }
    // The index is returned unchanged, so callers can check and use it in one expression.
    return index;
}

QString joined(const QList<QStringView> &parts, const QString &joiner)
{
    QString result;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i > 0)
            result += joiner;
        result += parts.at(i);
    }
    return result;
}

KvExprValue splitJoin(const KvExprTypeMgr &mgr, const QString &name, const Args &args)
{
    // At least two arguments: the list and the joiner; the separator is the optional third. For
    // example, splitJoin("a;b;;c", ", ") gives "a, b, c".
    const Args checked = checkArguments(name, args, {mgr.stringType(), mgr.stringType(), mgr.stringType()}, 2);
    const SplitList split = splitList(checked, 2);
    return text(mgr, joined(split.parts, checked[1].value().toString()));
}

KvExprValue splitAt(const KvExprTypeMgr &mgr, const QString &name, const Args &args)
{
    const Args checked = checkArguments(name, args, {mgr.stringType(), mgr.int64Type(), mgr.stringType()}, 2);
    const SplitList split = splitList(checked, 2);
    // The index is checked before at(), so an out-of-range index throws KvExprException instead of
    // reading past the list.
    return text(mgr, split.parts.at(checkedIndex(name, split, checked[1].value().toInt())).toString());
}

KvExprValue splitSetAt(const KvExprTypeMgr &mgr, const QString &name, const Args &args)
{
    const Args checked = checkArguments(
        name, args, {mgr.stringType(), mgr.int64Type(), mgr.stringType(), mgr.stringType()}, 3);
    SplitList split = splitList(checked, 3);
    const QString item = checked[2].value().toString();
    // The result is rejoined with the list's own separator, so dropped empty parts stay dropped:
    // splitSetAt("a;;b", 1, "x") gives "a;x".
    split.parts[checkedIndex(name, split, checked[1].value().toInt())] = item;
    return text(mgr, joined(split.parts, split.separator));
}

KvExprValue splitRemoveAt(const KvExprTypeMgr &mgr, const QString &name, const Args &args)
{
    const Args checked = checkArguments(name, args, {mgr.stringType(), mgr.int64Type(), mgr.stringType()}, 2);
    SplitList split = splitList(checked, 2);
    // For example, splitRemoveAt("a;b;c", 0) gives "b;c".
    split.parts.removeAt(checkedIndex(name, split, checked[1].value().toInt()));
    return text(mgr, joined(split.parts, split.separator));
}

KvExprValue splitCount(const KvExprTypeMgr &mgr, const QString &name, const Args &args)
{
    const Args checked = checkArguments(name, args, {mgr.stringType(), mgr.stringType()}, 1);
    // Only non-empty parts are counted, so "" and ";;" both give 0.
    return KvExprValue(mgr.int64Type(), qint64(splitList(checked, 1).parts.size()));
}

KvExprValue splitFind(const KvExprTypeMgr &mgr, const QString &name, const Args &args)
{
    const Args checked = checkArguments(name, args, {mgr.stringType(), mgr.stringType(), mgr.stringType()}, 2);
    const SplitList split = splitList(checked, 2);
    const QString item = checked[1].value().toString();
    // Whole parts are compared case-sensitively; an item not found gives -1.
    return KvExprValue(mgr.int64Type(), qint64(split.parts.indexOf(QStringView(item))));
}

// The wires of one segment of a bus whose segments have the given widths. A segment past
// the widths, or past the expanded wires, is std::out_of_range.
KvExprValue createWireList(const KvExprTypeMgr &mgr, const QString &name, const Args &args)
{
    const Args checked = checkArguments(name, args, {mgr.uint64Type(), mgr.stringType(), mgr.stringType()});
    const uint segment = checked[0].value().toUInt();
    const QString widthsText = checked[1].value().toString();
    std::vector<uint> widths;
    // Empty parts are kept here, so an empty widths text or "4,,4" fails toUInt and throws.
    for (const QString &part : widthsText.split(QLatin1Char(','))) {
        bool ok = false;
        widths.push_back(part.toUInt(&ok, 10));
        if (!ok)
            throw KvExprException(
                QObject::tr("Invalid actualSegmentWidths value: %1. Comma separated list of integers expected.")
                    .arg(widthsText));
    }
    const std::vector<QString> wires =
        velden::config_toolkit::fitter::fitlib::expandLocationRanges(checked[2].value().toString());
    if (segment >= widths.size())
        throw std::out_of_range(QStringLiteral("%1: segment %2 is not below the %3 segment widths")
                                    .arg(name, QString::number(segment), QString::number(widths.size()))
                                    .toStdString());
    // The first wire of the segment is the sum of the widths before it. For example, widths "2,3"
    // and segment 1 give first 2 and width 3, selecting wires 2 to 4, so at least 5 wires are
    // needed.
    uint first = 0;
    for (uint i = 0; i < segment; ++i)
        first += widths[i];
    const uint width = widths[segment];
    // The sum is taken in 64 bits so that first + width cannot wrap before it is compared.
    if (quint64(first) + width > wires.size())
        throw std::out_of_range(QStringLiteral("%1: segment %2 reaches past the %3 wires")
                                    .arg(name, QString::number(segment), QString::number(wires.size()))
                                    .toStdString());
    QStringList selected;
    selected.reserve(width);
    for (uint i = 0; i < width; ++i)
        selected.append(wires[first + i]);
    // The selected wires are joined with commas in their expanded order.
    return text(mgr, selected.join(QLatin1Char(',')));
}

// Built once on first use; the keys are exact, case-sensitive function names.
const QHash<QString, Function> &functions()
{
    static const QHash<QString, Function> table = {
        {QStringLiteral("toLower"), toLower},
        {QStringLiteral("toUpper"), toUpper},
        {QStringLiteral("padLeft"), padLeft},
        {QStringLiteral("padRight"), padRight},
        {QStringLiteral("formatSiMultiple"), formatSiMultiple},
        {QStringLiteral("formatFrequency"), formatFrequency},
        {QStringLiteral("escapeRegexMetaChars"), escapeRegexMetaChars},
        {QStringLiteral("getOrDefault"), getOrDefault},
        {QStringLiteral("hasMatch"), hasMatch},
        {QStringLiteral("convertToCIdentifier"), convertToCIdentifier},
        {QStringLiteral("splitSeparator"), splitSeparator},
        {QStringLiteral("splitJoin"), splitJoin},
        {QStringLiteral("splitAt"), splitAt},
        {QStringLiteral("splitSetAt"), splitSetAt},
        {QStringLiteral("splitRemoveAt"), splitRemoveAt},
        {QStringLiteral("splitCount"), splitCount},
        {QStringLiteral("splitFind"), splitFind},
        {QStringLiteral("createWireList"), createWireList},
    };
    return table;
}

} // namespace

// This context defines no identifiers, so every lookup passes on.
std::optional<KvExprValue> KvExprContextFormatting::lookupIdentifier(const KvExprTypeMgr &, const QString &) const
{
    return std::nullopt;
}

std::optional<KvExprValue> KvExprContextFormatting::callFunction(const KvExprTypeMgr &typeMgr, const QString &name,
                                                                 const std::vector<KvExprValue> &args) const
{
    // value() gives a null pointer for an unknown name, and that null is how unknown names are
    // detected.
    const Function function = functions().value(name);
    if (!function)
        return std::nullopt;
    // Exceptions thrown by the function propagate out of callFunction.
    return function(typeMgr, name, args);
}

} // namespace velden::config_toolkit::expressions
