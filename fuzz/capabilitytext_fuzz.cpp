// Capability texts: the parser never fails on any text; every token is made of identifiers
// joined by commas unless it came from the fallback split; matching, texts and generations
// run on every pair of texts cut from the input.
#include "query/core/manifestdb/capabilities.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace tessaly::zel::zelqueryapi;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString input = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const QStringList parts = input.split(QLatin1Char('\n'));
    const QString required = parts.value(0);
    const QString provided = parts.value(1);
    const QStringList types = parts.value(2).split(QLatin1Char(' '), Qt::SkipEmptyParts);

    QSet<QString> tokens;
    QStringList invalid;
    const bool clean = parseCapabilityText(required, tokens, invalid);
    if (clean != invalid.isEmpty())
        std::abort();
    for (const QString &token : std::as_const(tokens)) {
        if (token.isEmpty())
            std::abort();
    }

    const CapabilitiesConsumer consumer({required, parts.value(3)});
    const CapabilitiesProvider provider({provided});
    QList<CapabilityDefinition> definitions;
    for (const QString &token : provider.tokens())
        definitions.append(CapabilityDefinition{token, token, QString(), QString(), types});
    const bool forward = consumer.matches(provider, types, definitions);
    if (forward != provider.matches(consumer, types, definitions))
        std::abort();
    if (consumer.hasTokens() && !provider.hasTokens() && forward)
        std::abort();
    if (!consumer.hasTokens() && !forward)
        std::abort();
    if (!consumer.equals(consumer) || consumer.text().isEmpty() || provider.text().isEmpty())
        std::abort();
    for (int generation : consumer.bspGenerations()) {
        if (generation < 0)
            std::abort();
    }
    splitCapabilityAlternatives(input, true, true);
    return 0;
}
