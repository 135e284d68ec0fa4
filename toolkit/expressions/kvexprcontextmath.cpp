/*
 * Supplies numeric functions and the constants PI and E. callFunction first tries a table of
 * one-argument double functions, each taking a single float argument. If that fails, it looks the
 * name up in a second table and switches on the resulting MathCase to reach helpers that check
 * their own arguments. Unknown names give nullopt. The integer helpers accept uint64 arguments but
 * work on their low 32 bits, and they report bad input by throwing KvExprException.
 */
#include "toolkit/expressions/kvexprcontextmath.h"

#include "toolkit/expressions/kvexprexception.h"
#include "toolkit/expressions/kvexprlimits.h"
#include "toolkit/expressions/kvexproperators.h"
#include "toolkit/expressions/kvexprtype.h"
#include "toolkit/expressions/kvexprtypemgr.h"

#include <QHash>
#include <QObject>
#include <QRegularExpression>

#include <bitset>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace velden::config_toolkit::expressions {

namespace {

using Args = std::vector<KvExprValue>;

// The values only label the cases of the switch in callFunction.
enum class MathCase { ToHex = 0, CalcLeftIndex = 1, CalcRightIndex = 2, CalcWireWidth = 3, PopCount = 4, Pow = 5,
                      Min = 6, Max = 7 };

const QHash<QString, double (*)(double)> &oneArgumentFunctions()
{
    // The lambdas capture nothing, so they convert to the plain function pointers stored in the
    // table.
    static const QHash<QString, double (*)(double)> table = {
        {QStringLiteral("sqrt"), [](double x) { return std::sqrt(x); }},
        {QStringLiteral("ceil"), [](double x) { return std::ceil(x); }},
        {QStringLiteral("floor"), [](double x) { return std::floor(x); }},
        {QStringLiteral("abs"), [](double x) { return std::fabs(x); }},
        {QStringLiteral("exp"), [](double x) { return std::exp(x); }},
        {QStringLiteral("log"), [](double x) { return std::log(x); }},
        {QStringLiteral("log10"), [](double x) { return std::log10(x); }},
    };
    return table;
}

const QHash<QString, MathCase> &otherFunctions()
{
    static const QHash<QString, MathCase> table = {
        {QStringLiteral("toHex"), MathCase::ToHex},
        {QStringLiteral("calcLeftIndex"), MathCase::CalcLeftIndex},
        {QStringLiteral("calcRightIndex"), MathCase::CalcRightIndex},
        {QStringLiteral("calcWireWidth"), MathCase::CalcWireWidth},
        {QStringLiteral("popCount"), MathCase::PopCount},
        {QStringLiteral("pow"), MathCase::Pow},
        {QStringLiteral("min"), MathCase::Min},
        {QStringLiteral("max"), MathCase::Max},
    };
    return table;
}

// The low 32 bits of a converted uint64 argument.
quint32 low32(const KvExprValue &v)
{
    // The payload is truncated, so 0x100000005 becomes 5.
    return quint32(v.value().toULongLong());
}

KvExprValue toHex(const KvExprTypeMgr &mgr, const QString &name, const Args &args)
{
    // The width is optional and defaults to 0, meaning no zero padding.
    const Args checked = checkArguments(name, args, {mgr.uint64Type(), mgr.uint64Type()}, 1);
    const quint32 value = low32(checked[0]);
    const quint32 width = checked.size() > 1 ? low32(checked[1]) : 0;
    checkExprWidth(name, width);
    // "0x" is added outside toUpper, so the x stays lower case: toHex(255, 4) gives "00ff" from
    // arg, then "0x00FF".
    return KvExprValue(mgr.stringType(),
                       QStringLiteral("0x") + QStringLiteral("%1").arg(value, int(width), 16, QLatin1Char('0')).toUpper());
}

KvExprValue segmentIndex(const KvExprTypeMgr &mgr, const QString &name, const Args &args, bool left)
{
    const Args checked = checkArguments(name, args, {mgr.uint64Type(), mgr.uint64Type()});
    const quint32 width = low32(checked[0]);
    const quint32 index = low32(checked[1]);
    // A width of 0 is rejected because a segment must have at least one bit.
    if (width == 0)
        throw KvExprException(QObject::tr("Illegal segment width '%1'. Expected width > 0.").arg(width));
    // For example, width 8 and index 2 give the left bit 8 * 3 - 1 = 23 and the right bit 8 * 2 =
    // 16.
    const quint32 bit = left ? width * (index + 1) - 1 : width * index;
    return KvExprValue(mgr.uint64Type(), qint32(bit));
}

KvExprValue calcWireWidth(const KvExprTypeMgr &mgr, const QString &name, const Args &args)
{
    const Args checked = checkArguments(name, args, {mgr.stringType()});
    // Compiled once. The greedy prefix makes the last [high:low] range in the text count, and
    // nothing after it is required to match.
    static const QRegularExpression range(QStringLiteral(".*\\[([0-9]+):([0-9]+)\\]"));
    const QRegularExpressionMatch match = range.match(checked[0].value().toString());
    // A text without a range, such as "clk", counts as one wire.
    if (!match.hasMatch())
        return KvExprValue(mgr.uint64Type(), qint32(1));
    const qint64 high = match.captured(1).toInt();
    const qint64 low = match.captured(2).toInt();
    // The absolute difference makes the order irrelevant: "data[7:0]" and "data[0:7]" both give 8.
    return KvExprValue(mgr.uint64Type(), qint32(std::llabs(high - low) + 1));
}

KvExprValue popCount(const KvExprTypeMgr &mgr, const QString &name, const Args &args)
{
    const Args checked = checkArguments(name, args, {mgr.uint64Type()});
    // The set bits of the low 32 bits are counted, so popCount(0xF0) is 4.
    return KvExprValue(mgr.uint64Type(), quint32(std::bitset<32>(low32(checked[0])).count()));
}

// A left fold: pick receives the running result and the next argument. The arguments are not
// type-checked here, and a single argument is returned as it is.
KvExprValue fold(const QString &name, const Args &args, KvExprValue (*pick)(const KvExprValue &, const KvExprValue &))
{
    if (args.empty())
        throw KvExprException(QObject::tr("Function \"%1\" requires at least 1 argument").arg(name));
    KvExprValue result = args.front();
    for (std::size_t i = 1; i < args.size(); ++i)
        result = pick(result, args[i]);
    return result;
}

} // namespace

std::optional<KvExprValue> KvExprContextMath::lookupIdentifier(const KvExprTypeMgr &typeMgr, const QString &name) const
{
    if (name == QLatin1String("PI"))
        return KvExprValue(typeMgr.floatType(), 3.141592653589793);
    if (name == QLatin1String("E"))
        return KvExprValue(typeMgr.floatType(), 2.718281828459045);
    return std::nullopt;
}

std::optional<KvExprValue> KvExprContextMath::callFunction(const KvExprTypeMgr &typeMgr, const QString &name,
                                                           const std::vector<KvExprValue> &args) const
{
    // value() gives a null pointer for names not in the table, so control falls through to the
    // second table.
    if (const auto function = oneArgumentFunctions().value(name)) {
        const Args checked = checkArguments(name, args, {typeMgr.floatType()});
        return KvExprValue(typeMgr.floatType(), function(checked[0].value().toDouble()));
    }
    const auto found = otherFunctions().constFind(name);
    if (found == otherFunctions().cend())
        return std::nullopt;
    switch (*found) {
    case MathCase::ToHex:
        return toHex(typeMgr, name, args);
    case MathCase::CalcLeftIndex:
        return segmentIndex(typeMgr, name, args, true);
    case MathCase::CalcRightIndex:
        return segmentIndex(typeMgr, name, args, false);
    case MathCase::CalcWireWidth:
        return calcWireWidth(typeMgr, name, args);
    case MathCase::PopCount:
        return popCount(typeMgr, name, args);
    case MathCase::Pow: {
        const Args checked = checkArguments(name, args, {typeMgr.floatType(), typeMgr.floatType()});
        return KvExprValue(typeMgr.floatType(), std::pow(checked[0].value().toDouble(), checked[1].value().toDouble()));
    }
    case MathCase::Min:
        return fold(name, args, exprMin);
    case MathCase::Max:
        return fold(name, args, exprMax);
    }
    // Reached only if the switch misses a MathCase value; the table holds none that it misses.
    return std::nullopt;
}

} // namespace velden::config_toolkit::expressions
