// Capabilities manifests: the reader never throws; what it accepts has identifier tokens, each
// once, and is written and read back to the same definitions in token order.
#include "query/api/queryapierrorlist.h"
#include "query/core/manifestdb/capabilitydefinition.h"

#include <QByteArray>
#include <QSet>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace tessaly::zel::zelqueryapi;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QueryAPIErrorList errors;
    const QList<CapabilityDefinition> definitions = readCapabilityDefinitions(bytes, QStringLiteral("fuzz.json"), errors);
    QSet<QString> tokens;
    for (const CapabilityDefinition &definition : definitions) {
        if (!isCapabilityIdentifier(definition.token) || definition.name.isEmpty() || tokens.contains(definition.token))
            std::abort();
        tokens.insert(definition.token);
    }

    QueryAPIErrorList again;
    const QList<CapabilityDefinition> read =
        readCapabilityDefinitions(writeCapabilityDefinitions(definitions), QStringLiteral("again.json"), again);
    QList<CapabilityDefinition> expected = definitions;
    std::stable_sort(expected.begin(), expected.end(),
                     [](const CapabilityDefinition &a, const CapabilityDefinition &b) { return a.token < b.token; });
    if (!again.isEmpty() || read != expected)
        std::abort();
    return 0;
}
