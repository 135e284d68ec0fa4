// The expression entry points against the bare form of the same work, measured in the same
// run: evaluateExpressionText of a cached text against evaluating the same tree held
// directly (the cost of the lock and the cache lookup), and substituteExpressions over a
// 4 KiB template with 20 embedded expressions against a plain copy of the text.

#include "bench/kvbenchtiming.h"
#include "toolkit/expressions/ikvexprcontext.h"
#include "toolkit/expressions/kvexprcontextchain.h"
#include "toolkit/expressions/kvexprsharedstate.h"
#include "toolkit/expressions/kvexprtype.h"
#include "toolkit/expressions/kvexprtypemgr.h"

#include <QString>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <mutex>

using namespace velden::config_toolkit::expressions;

namespace {

using kvbench::ratio;
using kvbench::record;
using kvbench::Stopwatch;

// The caller's own names, as the template instantiation supplies them: parameter values as strings.
class ParameterContext : public IKvExprContext
{
public:
    // Only name and index resolve, both as string values; any other identifier gets no value from
    // this context.
    std::optional<KvExprValue> lookupIdentifier(const KvExprTypeMgr &typeMgr, const QString &name) const override
    {
        if (name == QLatin1String("name"))
            return KvExprValue(typeMgr.stringType(), QStringLiteral("uart"));
        if (name == QLatin1String("index"))
            return KvExprValue(typeMgr.stringType(), QStringLiteral("3"));
        return std::nullopt;
    }
    // No functions are defined here, so every call returns no value.
    std::optional<KvExprValue> callFunction(const KvExprTypeMgr &, const QString &,
                                            const std::vector<KvExprValue> &) const override
    {
        return std::nullopt;
    }
};

// With index 3 and name uart, 3 * 4 + 1 = 13 > 8, so the concatenation branch gives uart . _ . 13,
// which is kExpected.
const QString kExpression = QStringLiteral("index * 4 + 1 > 8 ? name . \"_\" . (index * 4 + 1) : \"none\"");
const QString kExpected = QStringLiteral("uart_13");

// About 4 KiB of template text with 20 embedded expressions.
const QString &templateText()
{
    // Built once. Each of the 20 blocks holds one embedded expression index * i + 16, so with
    // index 3, block 5 reads 3 * 5 + 16 = 31.
    static const QString text = [] {
        QString t;
        for (int i = 0; i < 20; ++i) {
            t += QStringLiteral("/* Block %1 of the generated configuration, with its settings below. */\n").arg(i);
            t += QStringLiteral("#define CFG_BLOCK_%1_BASE (0x40000000UL + ").arg(i);
            t += QStringLiteral("`${index * %1 + 16}`) /* offset of the block in the peripheral space */\n").arg(i);
            t += QStringLiteral("#define CFG_BLOCK_%1_ENABLED 1\n\n").arg(i);
        }
        return t;
    }();
    return text;
}

void BM_HeldTree(benchmark::State &state)
{
    KvExprSharedState &shared = exprSharedState();
    KvExprAstPtr tree;
    {
        // Parsing runs under the shared mutex. The loop below then evaluates the held tree
        // directly, with no lock and no cache lookup, which is the difference the ratio measures.
        const std::lock_guard<std::mutex> lock(shared.mutex);
        tree = parseExpression(shared, kExpression);
    }
    const ParameterContext parameters;
    const KvExprContextChain chain{&parameters};
    Stopwatch watch;
    watch.start();
    for (auto _ : state) {
        KvExprValue v = tree->evaluate(chain, shared.typeMgr);
        benchmark::DoNotOptimize(v);
    }
    watch.stop();
    // Checked after timing, so the check does not count. A wrong value skips the result instead of
    // recording it.
    if (tree->evaluate(chain, shared.typeMgr).asString().value().toString() != kExpected) {
        state.SkipWithError("the held tree gives the wrong value");
        return;
    }
    record(state, "held_tree", std::string(), watch);
}

void BM_CachedText(benchmark::State &state)
{
    KvExprSharedState &shared = exprSharedState();
    const ParameterContext parameters;
    const KvExprContextChain chain{&parameters};
    evaluateExpressionText(shared, chain, kExpression); // parsed and cached before timing
    Stopwatch watch;
    watch.start();
    for (auto _ : state) {
        KvExprValue v = evaluateExpressionText(shared, chain, kExpression);
        benchmark::DoNotOptimize(v);
    }
    watch.stop();
    if (evaluateExpressionText(shared, chain, kExpression).asString().value().toString() != kExpected) {
        state.SkipWithError("the cached text gives the wrong value");
        return;
    }
    // Divided by held_tree, which is recorded earlier because BM_HeldTree is registered first.
    record(state, "cached_text", "held_tree", watch);
}

void BM_TemplateCopy(benchmark::State &state)
{
    const QString &text = templateText();
    Stopwatch watch;
    watch.start();
    for (auto _ : state) {
        // Built from the raw characters so that each iteration allocates and copies; copying the
        // QString itself would only share its buffer.
        QString copy(text.constData(), text.size());
        benchmark::DoNotOptimize(copy);
    }
    watch.stop();
    // QString holds UTF-16, so each character is two bytes.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size() * 2));
    record(state, "template_copy", std::string(), watch);
}

void BM_TemplateSubstitution(benchmark::State &state)
{
    const QString &text = templateText();
    const ParameterContext parameters;
    const KvExprContextChain chain{&parameters};
    // One untimed substitution checks the template before timing; a failed result skips the
    // benchmark.
    if (!substituteExpressions(chain, text)) {
        state.SkipWithError("the template does not substitute");
        return;
    }
    Stopwatch watch;
    watch.start();
    for (auto _ : state) {
        auto result = substituteExpressions(chain, text);
        benchmark::DoNotOptimize(result);
    }
    watch.stop();
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size() * 2));
    record(state, "template_substitution", "template_copy", watch);
}

} // namespace

// Baselines first: the ratios read them.
BENCHMARK(BM_HeldTree);
BENCHMARK(BM_CachedText);
BENCHMARK(BM_TemplateCopy);
BENCHMARK(BM_TemplateSubstitution);

int main(int argc, char **argv)
{
    if (!kvbench::runBenchmarks(argc, argv))
        return 1;
    // Each ratio is printed only when it is positive.
    const double cached = ratio("cached_text", "held_tree");
    const double substitution = ratio("template_substitution", "template_copy");
    if (cached > 0)
        std::printf("evaluateExpressionText of a cached text / the same tree held: %.3f (goal <= 2)\n", cached);
    if (substitution > 0)
        std::printf("substituteExpressions of a %lld-character template with 20 expressions / a plain copy: %.1f\n",
                    static_cast<long long>(templateText().size()), substitution);
    return 0;
}
