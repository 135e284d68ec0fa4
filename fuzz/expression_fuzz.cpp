// Expression texts come from templates of anyone's making: any bytes, read as an expression
// and as an embedded expression of a template text, over the formatting and math functions,
// give a value or a failure, never an exception, a crash or a hang; deep nesting included.
//
// Seeds: fuzz/corpus/expression (run e.g. `expression_fuzz -dict=fuzz/expression.dict
// /tmp/corpus fuzz/corpus/expression -runs=1000000`).
#include "toolkit/expressions/kvexprcontextchain.h"
#include "toolkit/expressions/kvexprcontextformatting.h"
#include "toolkit/expressions/kvexprcontextmath.h"
#include "toolkit/expressions/kvexprsharedstate.h"
#include "toolkit/expressions/kvexprtype.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>

using namespace velden::config_toolkit::expressions;

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // One byte per character: the scanner sees exactly these bytes.
    const QString text = QString::fromLatin1(reinterpret_cast<const char *>(data), qsizetype(size));
    static const KvExprContextFormatting formatting;
    static const KvExprContextMath math;
    const KvExprContextChain chain{&formatting, &math};
    KvExprSharedState &state = exprSharedState();

    const KvExprValue first = evaluateExpressionText(state, chain, text);
    const KvExprValue cached = evaluateExpressionText(state, chain, text);
    check(first.type() == cached.type());

    const velden::config_toolkit::KvResultOrError<QString> substituted =
        substituteExpressions(chain, QStringLiteral("<`${") + text + QStringLiteral("}`>"));
    check(substituted.isSuccess() == substituted.hasValue());
    // A text that cannot end the embedded expression early is that one expression.
    if (!text.contains(QLatin1String("}`")) && !text.contains(QLatin1Char('`'))) {
        const KvExprValue asText = first.asString();
        check(substituted.isSuccess() == !asText.isError());
        if (substituted.isSuccess())
            check(substituted.value() == QLatin1Char('<') + asText.value().toString() + QLatin1Char('>'));
    }

    // The cache only grows; keep the run's memory flat.
    const std::lock_guard<std::mutex> lock(state.mutex);
    state.trees.clear();
    return 0;
}
