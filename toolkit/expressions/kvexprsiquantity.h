#pragma once

#include "toolkit/expressions/kvexprvalue.h"

#include <QString>

#include <vector>

// The number rules of the quantity formatters "formatSiMultiple" and "formatFrequency".
namespace velden::config_toolkit::expressions {

class KvExprTypeMgr;

/// The decimals that show value with digits significant digits; zero for a value of zero
/// or below, whose logarithm is undefined.
int decimalsForDigits(double value, int digits);
/// Fixed-point text with that many decimals, trailing zeros after the point dropped.
QString formatTrimmedFixed(double value, int decimals);

/// "formatSiMultiple"(value [, SI multiple]): the largest SI prefix keeping the number at 1 or
/// above; an unknown multiple gives an error value.
KvExprValue formatSiMultiple(const KvExprTypeMgr &typeMgr, const QString &function, const std::vector<KvExprValue> &args);
/// "formatFrequency"(frequency [, accuracy [, digits [, accuracy digits]]]) in Hz, kHz or MHz.
KvExprValue formatFrequency(const KvExprTypeMgr &typeMgr, const QString &function, const std::vector<KvExprValue> &args);

} // namespace velden::config_toolkit::expressions
