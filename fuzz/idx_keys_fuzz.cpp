// Repeat-index keys are expanded in template texts of anyone's making: any text, with an index
// list and a level stack built from the input, goes through every expandIdxKeys form (a text
// without "$idx" comes back unchanged), and through substituteExpressions over the formatting
// and math functions; nothing crashes, hangs or throws.
//
// Input: a line of comma-separated indices, a line of "name:index" levels separated by ';',
// then the text. Seeds: fuzz/corpus/idx_keys.
#include "toolkit/expressions/kvexprcontextchain.h"
#include "toolkit/expressions/kvexprcontextformatting.h"
#include "toolkit/expressions/kvexprcontextmath.h"
#include "toolkit/expressions/kvexprsharedstate.h"
#include "toolkit/expressions/kvrepeatindices.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <vector>

using namespace velden::config_toolkit::expressions;

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

// The next line of the input, or the rest when there is no line end.
QString takeLine(QString &input)
{
    const qsizetype end = input.indexOf(QLatin1Char('\n'));
    const QString line = end < 0 ? input : input.left(end);
    input = end < 0 ? QString() : input.mid(end + 1);
    return line;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QString input = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString indexLine = takeLine(input);
    const QString levelLine = takeLine(input);
    const QString &text = input;

    QList<int> indices;
    for (const QString &part : indexLine.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int index = part.toInt(&ok);
        if (ok)
            indices.append(index);
    }
    KvRepeatIndices levels;
    for (const QString &level : levelLine.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const qsizetype colon = level.lastIndexOf(QLatin1Char(':'));
        const QString name = colon < 0 ? QString() : level.left(colon);
        const int index = level.mid(colon + 1).toInt();
        const qsizetype before = levels.levels().size();
        try {
            levels.push(index, name);
            check(levels.levels().size() == before + 1);
        } catch (const std::runtime_error &) {
            check(levels.levels().size() == before); // a duplicate name leaves the stack as it was
        }
    }

    const int single = indices.isEmpty() ? -1 : indices.first();
    const std::vector<int> vector(indices.begin(), indices.end());
    const QString fromList = expandIdxKeys(text, indices);
    const QString fromVector = expandIdxKeys(text, vector);
    const QString fromSingle = expandIdxKeys(text, single);
    const QString fromLevels = expandIdxKeys(text, levels);
    check(fromList == fromVector);
    if (!text.contains(QLatin1String("$idx")))
        check(fromList == text && fromSingle == text && fromLevels == text);

    static const KvExprContextFormatting formatting;
    static const KvExprContextMath math;
    const KvExprContextChain chain{&formatting, &math};
    for (const QString &substituted : {text, fromLevels}) {
        const velden::config_toolkit::KvResultOrError<QString> result = substituteExpressions(chain, substituted);
        check(result.isSuccess() == result.hasValue());
    }

    while (!levels.isEmpty())
        levels.pop();
    bool threw = false;
    try {
        levels.pop();
    } catch (const std::runtime_error &) {
        threw = true;
    }
    check(threw);

    // The parse cache only grows; keep the run's memory flat.
    KvExprSharedState &state = exprSharedState();
    const std::lock_guard<std::mutex> lock(state.mutex);
    state.trees.clear();
    return 0;
}
