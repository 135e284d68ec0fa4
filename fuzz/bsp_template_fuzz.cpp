// Template documents and file lists come from templates of anyone's making: any bytes, as a
// template document and as a file-list file, go through both template engines and are
// instantiated for a small device. Every failure is a std::runtime_error, and every destination
// of a result is relative and stays inside the BSP folder after cleaning.
//
// Seeds: fuzz/corpus/bsp_template (run e.g. `bsp_template_fuzz -dict=fuzz/expression.dict
// /tmp/corpus fuzz/corpus/bsp_template -runs=1000000`, with TMPDIR on a tmpfs: rewriting the
// scratch files in place on ext4 flushes them each time). A document may name "list.txt" or
// "props.json" as a file list: both hold the input.
#include "fuzzscratchfile.h"

#include "toolkit/bsp/kvexprcontextparams.h"
#include "toolkit/bsp/querytemplatejson.h"
#include "toolkit/bsp/templatejson.h"
#include "toolkit/expressions/kvexprcontextchain.h"
#include "toolkit/expressions/kvexprcontextformatting.h"
#include "toolkit/expressions/kvexprcontextmath.h"
#include "toolkit/expressions/kvexprsharedstate.h"

#include <QDir>
#include <QHash>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <stdexcept>

using namespace velden::config_toolkit;
using namespace velden::config_toolkit::expressions;
using QueryTemplateJson = tessaly::zel::zelqueryapi::TemplateJson;

namespace {

void checkInside(const QHash<QString, QString> &files)
{
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        const QString cleaned = QDir::cleanPath(it.key());
        if (QDir::isAbsolutePath(it.key()) || cleaned == QLatin1String("..") || cleaned.startsWith(QLatin1String("../")))
            std::abort();
    }
}

void checkSets(const QList<KvTemplateOptionSet> &sets)
{
    for (const KvTemplateOptionSet &set : sets) {
        for (const KvTemplateOption &option : set.options)
            checkInside(option.files);
    }
}

template <typename Result>
void checkResult(const Result &result)
{
    checkInside(result.files);
    checkInside(result.filesInit);
    checkSets(result.components);
    checkSets(result.defines);
}

const QHash<QString, QString> &parameters()
{
    static const QHash<QString, QString> values = {{QStringLiteral("family"), QStringLiteral("alpha")},
                                                   {QStringLiteral("core"), QStringLiteral("m0")},
                                                   {QStringLiteral("out"), QStringLiteral("../x")},
                                                   {QStringLiteral("PI"), QStringLiteral("pi")}};
    return values;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString document = kvfuzz::writeScratchFile(QStringLiteral("props.json"), data, size);
    kvfuzz::writeScratchFile(QStringLiteral("list.txt"), data, size);
    const QDir folder(kvfuzz::scratchFolder().path());
    const QStringList lists = {QStringLiteral("list.txt")};

    try {
        const TemplateJson loaded(document);
        checkResult(loaded.instantiate(parameters()));
    } catch (const std::runtime_error &) {
    }
    try {
        const QueryTemplateJson loaded(document);
        checkResult(loaded.instantiate(parameters()));
    } catch (const std::runtime_error &) {
    }

    const KvExprContextParams params(&parameters());
    const KvExprContextFormatting formatting;
    const KvExprContextMath math;
    const KvExprContextChain chain{&params, &formatting, &math};
    try {
        checkInside(TemplateJson::readFileList(folder, lists, chain));
    } catch (const std::runtime_error &) {
    }
    try {
        checkInside(QueryTemplateJson::readFileList(folder, lists));
    } catch (const std::runtime_error &) {
    }

    // The parse cache only grows; keep the run's memory flat.
    KvExprSharedState &state = exprSharedState();
    const std::lock_guard<std::mutex> lock(state.mutex);
    state.trees.clear();
    return 0;
}
