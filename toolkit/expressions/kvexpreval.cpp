/*
 * Turns parameter texts into values. A text that is exactly "`${...}`" is evaluated as one
 * expression through evaluateExpressionText with the process-wide shared state, so it keeps the
 * expression's type. Other texts are either substituted, for STRING, or read literally.
 * evaluateParameter reports failure as an error-typed KvExprValue, while evaluateBool and
 * evaluateInteger report it through KvResultOrError.
 */
#include "toolkit/expressions/kvexpreval.h"

#include "toolkit/expressions/kvexprtype.h"

#include <QObject>

#include <limits>
#include <sstream>

namespace velden::config_toolkit::expressions {

namespace {

KvExprValue wholeExpressionValue(const IKvExprContext &context, const QString &text)
{
    // The delimiters are stripped first, so only the expression body is evaluated.
    return evaluateExpressionText(exprSharedState(), context, KvExprEval::wholeExpressionBody(text));
}

// A whole expression's value converted by as and read from its payload; an error value fails.
template <typename T>
KvResultOrError<T> wholeExpressionResult(const IKvExprContext &context, const QString &text,
                                         KvExprValue (KvExprValue::*as)() const, T (*read)(const QVariant &))
{
    // The conversion comes before the error check, so an error value that the conversion returns
    // is caught as well.
    const KvExprValue value = (wholeExpressionValue(context, text).*as)();
    if (value.isError())
        return makeErrorInfo(value.value().toString());
    return read(value.value());
}

} // namespace

KvExprEval::KvExprEval() = default;

KvExprEval::~KvExprEval() = default;

KvExprValue KvExprEval::evaluateParameter(const IKvExprContext &context, const QString &text, KvExprKind kind)
{
    KvExprSharedState &state = exprSharedState();
    // STRING never takes the whole-expression path, so "`${1+2}`" gives substituted text rather
    // than a number.
    if (kind == KvExprKind::STRING) {
        const KvResultOrError<QString> substituted = substituteExpressions(context, text);
        // A result with neither a value nor an error is also treated as a failure.
        if (substituted.isError() || !substituted.hasValue())
            return KvExprValue(state.typeMgr.errorType(), substituted.error().message());
        return KvExprValue(state.typeMgr.stringType(), substituted.value());
    }
    if (isWholeExpression(text))
        return convertToKind(wholeExpressionValue(context, text), kind);
    // A plain text is first made a string and then converted, so "42" with INT64 goes through
    // asInt64.
    return convertToKind(KvExprValue(state.typeMgr.stringType(), text), kind);
}

KvResultOrError<bool> KvExprEval::evaluateBool(const IKvExprContext &context, const QString &text)
{
    if (isWholeExpression(text))
        return wholeExpressionResult<bool>(context, text, &KvExprValue::asBool,
                                           [](const QVariant &payload) { return payload.toBool(); });
    // The comparison is exact and case-sensitive: "True" or "1" gives false, never an error.
    static const QString trueText = QStringLiteral("true");
    return text == trueText;
}

KvResultOrError<int> KvExprEval::evaluateInteger(const IKvExprContext &context, const QString &text)
{
    if (isWholeExpression(text)) {
        const KvResultOrError<qint64> wide =
            wholeExpressionResult<qint64>(context, text, &KvExprValue::asInt64,
                                          [](const QVariant &payload) { return payload.toLongLong(); });
        if (wide.isError())
            return makeErrorInfo(wide.error().message());
        const qint64 n = wide.value();
        // For example, 3000000000 is above 2147483647 and gives the range error instead of
        // wrapping.
        if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
            return makeErrorInfo(QObject::tr("The value %1 is outside the integer range %2 to %3.")
                                     .arg(QString::number(n), QString::number(std::numeric_limits<int>::min()),
                                          QString::number(std::numeric_limits<int>::max())));
        return int(n);
    }
    bool ok = false;
    // The text is read in base 10, so "0x10" fails with the format error.
    const int n = text.toInt(&ok, 10);
    if (!ok)
        return makeErrorInfo(QObject::tr("Invalid integer format '%1'.").arg(text));
    return n;
}

KvExprValue KvExprEval::convertToKind(const KvExprValue &value, KvExprKind kind)
{
    switch (kind) {
    case KvExprKind::BOOL:
        return value.asBool();
    case KvExprKind::FLOAT:
        return value.asFloat();
    case KvExprKind::INT64:
        return value.asInt64();
    case KvExprKind::UINT64:
        return value.asUint64();
    case KvExprKind::STRING:
        return value.asString();
    default:
        break;
    }
    std::ostringstream written;
    written << kind;
    // The error type comes from the value's own type manager.
    return KvExprValue(value.type()->typeMgr()->errorType(),
                       QObject::tr("Unsupported expression result type %1").arg(QString::fromStdString(written.str())));
}

const QString &KvExprEval::failurePrefix()
{
    // Translated once at first use; later changes of language do not change the prefix.
    static const QString prefix = QObject::tr("Parameter evaluation failed. ");
    return prefix;
}

bool KvExprEval::isWholeExpression(const QString &text)
{
    // The length test keeps the three-character start and the two-character end from overlapping;
    // "`${}`" is the shortest text that qualifies.
    return text.size() >= 5 && text.startsWith(QLatin1String("`${")) && text.endsWith(QLatin1String("}`"));
}

QString KvExprEval::wholeExpressionBody(const QString &text)
{
    // For example, "`${a+b}`" has 8 characters, so mid(3, 3) gives "a+b".
    return text.mid(3, text.size() - 5);
}

} // namespace velden::config_toolkit::expressions
