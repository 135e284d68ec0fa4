/*
 * Turns numbers into display text for the two quantity formatters. formatSiMultiple reads a value
 * and its SI multiple, then walks the multiples from giga down and prints the number in the first
 * one where it reaches 1, ending at nano. formatFrequency scales a frequency into Hz, kHz or MHz
 * and takes its decimals from a default of 3, a digit count or an accuracy. It may also append the
 * accuracy as a percentage. decimalsForDigits and formatTrimmedFixed supply the decimal count and
 * the zero-trimmed fixed text for the frequency path.
 */
#include "toolkit/expressions/kvexprsiquantity.h"

#include "toolkit/expressions/kvexprexception.h"
#include "toolkit/expressions/kvexprlimits.h"
#include "toolkit/expressions/kvexproperators.h"
#include "toolkit/expressions/kvexprtypemgr.h"

#include <QObject>

#include <cmath>
#include <cstdlib>
#include <limits>

namespace velden::config_toolkit::expressions {

namespace {

// An SI prefix: the name an argument must match, its power of ten, and the text pattern with the
// number at %1.
struct SiMultiple
{
    const char *name;
    int exponent;
    const char16_t *pattern;
};

// Largest first; the formatter tries them in this order.
constexpr SiMultiple kMultiples[] = {
    {"giga", 9, u"%1 G"},  {"mega", 6, u"%1 M"},   {"kilo", 3, u"%1 k"}, {"base", 0, u"%1 "},
    {"milli", -3, u"%1 m"}, {"micro", -6, u"%1 \u00b5"}, {"nano", -9, u"%1 n"},
};

// The number in another multiple: divided or multiplied by the exact power of ten between them.
double convertQuantity(double number, int fromExponent, int toExponent)
{
    // Table exponents are multiples of three from -9 to 9, so a difference spans at most 18 and
    // the index abs(difference)/3 stays within 0..6.
    static const double powers[] = {1.0, 1e3, 1e6, 1e9, 1e12, 1e15, 1e18};
    const int difference = toExponent - fromExponent;
    if (difference == 0)
        return number;
    const double factor = powers[std::abs(difference) / 3];
    // Moving to a larger multiple divides: 1500 from base (0) to kilo (3) gives difference 3,
    // factor 1e3 and 1.5.
    return difference > 0 ? number / factor : number * factor;
}

// A digit count from a double; NaN and values beyond int are clamped instead of converted.
int clampedInt(double x)
{
    if (std::isnan(x))
        return 0;
    if (x >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (x <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(x);
}

// A decimal count the text may have; beyond the limit the text would take gigabytes.
int checkedDecimals(const QString &function, int decimals)
{
    if (decimals > kExprMaxWidth)
        throw KvExprException(QObject::tr("%1: %2 decimals are above the limit of %3")
                                  .arg(function, QString::number(decimals), QString::number(kExprMaxWidth)));
    return decimals;
}

} // namespace

int decimalsForDigits(double value, int digits)
{
    // The negated test also catches NaN, since every comparison with NaN is false.
    if (!(value > 0))
        return 0;
    // Truncated toward zero; clamped to the int range before the conversion, which is
    // undefined beyond it (a huge digit count, an infinite value).
    const double decimals = std::fabs(std::trunc(std::log10(value) - digits + 1e-8));
    return decimals < double(std::numeric_limits<int>::max()) ? int(decimals) : std::numeric_limits<int>::max();
}

QString formatTrimmedFixed(double value, int decimals)
{
    QString text = QString::number(value, 'f', decimals);
    // Zeros are trimmed only after a decimal point, so 2.500 becomes 2.5 and 3.000 becomes 3 while
    // 100 keeps its zeros.
    if (text.contains(QLatin1Char('.'))) {
        qsizetype end = text.size();
        while (end > 0 && text.at(end - 1) == QLatin1Char('0'))
            --end;
        text.truncate(end);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    return text;
}

KvExprValue formatSiMultiple(const KvExprTypeMgr &typeMgr, const QString &function, const std::vector<KvExprValue> &args)
{
    const std::vector<KvExprValue> checked =
        checkArguments(function, args, {typeMgr.floatType(), typeMgr.stringType()}, 1);
    // The scaling works on the single-precision value.
    const double value = double(float(checked[0].value().toDouble()));
    // Without a second argument the value is taken as already in base units.
    const QString multiple = checked.size() > 1 ? checked[1].value().toString() : QStringLiteral("base");
    const SiMultiple *from = nullptr;
    for (const SiMultiple &m : kMultiples) {
        if (multiple == QLatin1String(m.name)) {
            from = &m;
            break;
        }
    }
    if (!from)
        return KvExprValue(typeMgr.errorType(),
                           QObject::tr("Unsupported SI multiple '%1' provided to function '%2'. Supported SI multiples: "
                                       "giga, mega, kilo, base, milli, micro, nano")
                               .arg(multiple, function));
    // Zero and negative numbers never reach 1 and fall through to nano. 0.0025 from base stays
    // below 1 from giga through base and becomes 2.5 at milli.
    for (const SiMultiple &to : kMultiples) {
        const double number = convertQuantity(value, from->exponent, to.exponent);
        if (to.exponent == -9 || number >= 1)
            return KvExprValue(typeMgr.stringType(), QString::fromUtf16(to.pattern).arg(number));
    }
    return KvExprValue(typeMgr.errorType(), QString()); // not reached: nano takes every value
}

KvExprValue formatFrequency(const KvExprTypeMgr &typeMgr, const QString &function, const std::vector<KvExprValue> &args)
{
    if (args.empty() || args.size() > 4)
        throw KvExprException(QObject::tr("Function \"%1\" requires 1-4 arguments").arg(function));
    double frequency = args[0].requireFloat(function);
    const double accuracy = args.size() > 1 ? args[1].requireFloat(function) : 0.0;
    // An accuracy of zero or below counts as absent, both for the decimals and for the suffix.
    const bool showAccuracy = args.size() > 1 && accuracy > 0;
    QString unit = QStringLiteral("Hz");
    // 2450000 Hz becomes 2.45 MHz; anything below 1000, negatives included, stays in Hz.
    if (frequency >= 1e6) {
        frequency /= 1e6;
        unit = QStringLiteral("MHz");
    } else if (frequency >= 1000) {
        frequency /= 1000;
        unit = QStringLiteral("kHz");
    }
    int decimals = 3;
    if (args.size() > 2)
        decimals = decimalsForDigits(frequency, int(args[2].requireInt64(function)));
    else if (showAccuracy)
        decimals = decimalsForDigits(frequency, clampedInt(std::ceil(std::log10(100 / accuracy) - 1e-8) + 2));
    QString text = QStringLiteral("%1 %2").arg(formatTrimmedFixed(frequency, checkedDecimals(function, decimals)), unit);
    if (showAccuracy) {
        // With the default two digits, an accuracy of 0.5 gets 2 decimals, 0.50, which is trimmed
        // to give the suffix ± 0.5%.
        const int accuracyDigits = args.size() > 3 ? int(args[3].requireInt64(function)) : 2;
        const int accuracyDecimals = checkedDecimals(function, decimalsForDigits(accuracy, accuracyDigits));
        text += QStringLiteral(" \u00b1 %1%").arg(formatTrimmedFixed(accuracy, accuracyDecimals));
    }
    return KvExprValue(typeMgr.stringType(), text);
}

} // namespace velden::config_toolkit::expressions
