/*
 * Parses capability texts into token sets and decides whether required tokens are met by provided
 * ones. Capabilities keeps the parsed tokens and the pieces that were not identifiers.
 * CapabilitiesConsumer treats its tokens as required and reports an empty provided set;
 * CapabilitiesProvider does the reverse. Either side's matches() therefore ends in matchTokens,
 * with the consumer's tokens as required and the provider's as provided. Context types and
 * definitions, through applies(), decide which comma-separated alternatives of a token count at
 * all.
 */
#include "query/core/manifestdb/capabilities.h"

#include "query/core/manifestdb/manifestitem.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <algorithm>

namespace tessaly::zel::zelqueryapi {

namespace {

const QSet<QString> &emptyTokens()
{
    // A function-local static gives providedTokens() and requiredTokens() a reference that stays
    // valid after the call returns.
    static const QSet<QString> empty;
    return empty;
}

// QSet has no defined order, so text() sorts by QString's operator< (UTF-16 code units) to give
// the same output for the same set.
QStringList sortedTokens(const QSet<QString> &tokens)
{
    QStringList list(tokens.cbegin(), tokens.cend());
    std::sort(list.begin(), list.end());
    return list;
}

/// The alternative applies when there are no context types, or when its last definition has a
/// type among them.
bool applies(const QString &alternative, const QStringList &contextTypes,
             const QList<CapabilityDefinition> &definitions)
{
    if (contextTypes.isEmpty())
        return true;
    // Searching from the back makes the last definition of a token decide. Example: definitions
    // "gpu" with types [a] and then "gpu" with [b], context [a]: only [b] is checked, so the
    // alternative does not apply.
    for (auto it = definitions.crbegin(); it != definitions.crend(); ++it) {
        if (it->token != alternative)
            continue;
        return std::any_of(it->types.cbegin(), it->types.cend(),
                           [&contextTypes](const QString &type) { return contextTypes.contains(type); });
    }
    // Once context types are given, an alternative without any definition does not apply.
    return false;
}

} // namespace

Capabilities::Capabilities(const QStringList &texts)
{
    // The items of one group repeat the same texts: the last few parses of this thread are kept,
    // and a repeat shares their sets instead of parsing and allocating them again.
    struct Parsed
    {
        QStringList texts;
        QSet<QString> tokens;
        QStringList invalid;
    };
    // A ring of eight parses per thread; each thread has its own ring, so entries never pass
    // between threads.
    constexpr int kKept = 8;
    thread_local Parsed kept[kKept];
    thread_local int next = 0;
    // Nothing to parse: both sets stay empty and the ring is left untouched.
    if (texts.isEmpty())
        return;
    for (const Parsed &parsed : kept) {
        // Lists are compared whole and in order, so the same texts in another order are parsed
        // again.
        if (parsed.texts == texts) {
            m_tokens = parsed.tokens;
            m_invalidTokens = parsed.invalid;
            return;
        }
    }
    for (const QString &text : texts)
        parseCapabilityText(text, m_tokens, m_invalidTokens);
    // Overwrites the oldest slot: next runs 0..7 and wraps from 7 back to 0.
    kept[next] = Parsed{texts, m_tokens, m_invalidTokens};
    next = (next + 1) % kKept;
}

QList<int> Capabilities::bspGenerations() const
{
    // \A and \z anchor the whole piece, so "xbsp_gen3" and "bsp_gen3a" do not match.
    static const QRegularExpression generation(QStringLiteral("\\Absp_gen([0-9]+)\\z"));
    QSet<int> numbers;
    // Each token may be a bracketed group or a comma-joined list, so one leading '[' and one
    // trailing ']' are stripped before splitting. Example: "bsp_gen2,bsp_gen10" gives 2 and 10.
    for (QString token : m_tokens) {
        if (token.startsWith(QLatin1Char('[')))
            token.remove(0, 1);
        if (token.endsWith(QLatin1Char(']')))
            token.chop(1);
        for (const QString &piece : token.split(QLatin1Char(','))) {
            const QRegularExpressionMatch match = generation.match(piece);
            if (!match.hasMatch())
                continue;
            bool ok = false;
            const int number = match.captured(1).toInt(&ok);
            // Digits too large for int make toInt fail, and 0 is recorded; the set removes repeats
            // before the ascending sort.
            numbers.insert(ok ? number : 0);
        }
    }
    QList<int> result(numbers.cbegin(), numbers.cend());
    std::sort(result.begin(), result.end());
    return result;
}

bool Capabilities::equals(const Capabilities &other) const
{
    // Role matters: a consumer and a provider with the same tokens differ, since the consumer's
    // provided set is empty and the provider's is not, unless both are empty.
    return providedTokens() == other.providedTokens() && requiredTokens() == other.requiredTokens();
}

bool Capabilities::matchesItemRequirements(const ManifestItem &item, const QStringList &contextTypes,
                                           const QList<CapabilityDefinition> &definitions) const
{
    // An item whose V2 requirements are empty falls back to V1.
    const Capabilities &required =
        item.requiredCapabilitiesV2().hasTokens() ? item.requiredCapabilitiesV2() : item.requiredCapabilities();
    return matches(required, contextTypes, definitions);
}

bool Capabilities::matchTokens(const QSet<QString> &required, const QSet<QString> &provided,
                               const QStringList &contextTypes, const QList<CapabilityDefinition> &definitions)
{
    // A token fails only when at least one alternative applies and none of those is provided; a
    // token whose alternatives all do not apply is skipped. Example: required "a,b", context [t],
    // a defined for [t], b for [u], provided {b}: only a applies, a is missing, so false.
    for (const QString &token : required) {
        bool anyApplies = false;
        bool met = false;
        for (const QString &alternative : token.split(QLatin1Char(','))) {
            if (!applies(alternative, contextTypes, definitions))
                continue;
            anyApplies = true;
            if (provided.contains(alternative)) {
                met = true;
                break;
            }
        }
        if (anyApplies && !met)
            return false;
    }
    // Even after every token passed, a non-empty requirement against an empty provided set fails;
    // an empty requirement always passes.
    return required.isEmpty() || !provided.isEmpty();
}

bool CapabilitiesConsumer::matches(const Capabilities &other, const QStringList &contextTypes,
                                   const QList<CapabilityDefinition> &definitions) const
{
    return matchTokens(tokens(), other.providedTokens(), contextTypes, definitions);
}

const QSet<QString> &CapabilitiesConsumer::providedTokens() const
{
    return emptyTokens();
}

QString CapabilitiesConsumer::text() const
{
    // Example: tokens {"b","a,c"} give "Required capabilities: [a,c],[b]".
    QStringList bracketed;
    for (const QString &token : sortedTokens(tokens()))
        bracketed.append(QLatin1Char('[') + token + QLatin1Char(']'));
    return QCoreApplication::translate("tessaly::zel::zelqueryapi::Capabilities", "Required capabilities: %1")
        .arg(bracketed.join(QLatin1Char(',')));
}

bool CapabilitiesProvider::matches(const Capabilities &other, const QStringList &contextTypes,
                                   const QList<CapabilityDefinition> &definitions) const
{
    return matchTokens(other.requiredTokens(), tokens(), contextTypes, definitions);
}

const QSet<QString> &CapabilitiesProvider::requiredTokens() const
{
    return emptyTokens();
}

QString CapabilitiesProvider::text() const
{
    return QCoreApplication::translate("tessaly::zel::zelqueryapi::Capabilities", "Provided capabilities: %1")
        .arg(sortedTokens(tokens()).join(QLatin1Char(',')));
}

bool parseCapabilityText(const QString &text, QSet<QString> &tokens, QStringList &invalid)
{
    // Matches either a run without brackets or whitespace, or the shortest bracketed group.
    // Example: "a [b, c] d,e" yields "a", "[b, c]" and "d,e", which become tokens "a", "b,c" and
    // "d,e".
    static const QRegularExpression part(QStringLiteral("([^\\[\\]\\s]+|\\[.*?\\])"));
    QRegularExpressionMatchIterator matches = part.globalMatch(text);
    // When nothing matches, such as "]" alone, the simplified words are inserted as they stand,
    // without the identifier check, and true is returned.
    if (!matches.hasNext()) {
        for (const QString &piece : text.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts))
            tokens.insert(piece);
        return true;
    }
    bool result = true;
    while (matches.hasNext()) {
        QString match = matches.next().captured(0);
        match.remove(QLatin1Char('[')).remove(QLatin1Char(']'));
        QStringList retained;
        // Empty pieces and repeats are dropped, so "[a,,a]" gives "a"; "a,1x" keeps "a", lists
        // "1x" as invalid and returns false.
        for (const QString &piece : splitCapabilityAlternatives(match, true, true)) {
            if (isCapabilityIdentifier(piece)) {
                retained.append(piece);
            } else {
                invalid.append(piece);
                result = false;
            }
        }
        // A match whose pieces were all invalid adds no token.
        if (!retained.isEmpty())
            tokens.insert(retained.join(QLatin1Char(',')));
    }
    return result;
}

QStringList splitCapabilityAlternatives(const QString &text, bool dropEmpty, bool dropDuplicates)
{
    QStringList result;
    // SkipEmptyParts drops only pieces that are empty before trimming; dropEmpty covers those that
    // become empty, e.g. "a, ,b" gives "a","b" with it and "a","","b" without. Repeats are
    // compared after trimming, so "a, a" gives one "a".
    for (const QString &piece : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString trimmed = piece.trimmed();
        if (dropEmpty && trimmed.isEmpty())
            continue;
        if (dropDuplicates && result.contains(trimmed))
            continue;
        result.append(trimmed);
    }
    return result;
}

} // namespace tessaly::zel::zelqueryapi
