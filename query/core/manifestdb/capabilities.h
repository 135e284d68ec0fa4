#pragma once

#include "query/core/manifestdb/capabilitydefinition.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace tessaly::zel::zelqueryapi {

class ManifestItem;

/// The capability tokens of one role, parsed from capability texts. A token is an identifier
/// or alternatives joined by commas ("a,b": either one satisfies it).
class Capabilities
{
public:
    virtual ~Capabilities() = default;

    /// Every required token is met by one of its applying alternatives (context types and
    /// definitions narrow which alternatives apply; empty types: all apply). No requirement is
    /// always met; a requirement is never met by an empty provided set.
    virtual bool matches(const Capabilities &other, const QStringList &contextTypes,
                         const QList<CapabilityDefinition> &definitions) const = 0;
    virtual const QSet<QString> &providedTokens() const = 0;
    virtual const QSet<QString> &requiredTokens() const = 0;
    /// "Required capabilities: ..." or "Provided capabilities: ...", tokens in code-unit order.
    virtual QString text() const = 0;
    virtual bool hasTokens() const { return !m_tokens.isEmpty(); }
    /// The numbers N of the bsp_genN alternatives, ascending without repeats.
    virtual QList<int> bspGenerations() const;

    /// The parts of the texts that were no identifiers, in the order met.
    const QStringList &invalidTokens() const { return m_invalidTokens; }
    const QSet<QString> &tokens() const { return m_tokens; }

    /// Equal provided and equal required token sets.
    bool equals(const Capabilities &other) const;
    /// matches() against the item's V2 requirements when it has any, else its V1 requirements.
    bool matchesItemRequirements(const ManifestItem &item, const QStringList &contextTypes,
                                 const QList<CapabilityDefinition> &definitions) const;

protected:
    /// Parses each text of the list in order.
    explicit Capabilities(const QStringList &texts);
    /// The match rule of required against provided tokens.
    static bool matchTokens(const QSet<QString> &required, const QSet<QString> &provided,
                            const QStringList &contextTypes, const QList<CapabilityDefinition> &definitions);

private:
    QStringList m_invalidTokens;
    QSet<QString> m_tokens;
};

/// Required tokens.
class CapabilitiesConsumer : public Capabilities
{
public:
    explicit CapabilitiesConsumer(const QStringList &texts = {}) : Capabilities(texts) {}

    bool matches(const Capabilities &other, const QStringList &contextTypes,
                 const QList<CapabilityDefinition> &definitions) const override;
    const QSet<QString> &providedTokens() const override;
    const QSet<QString> &requiredTokens() const override { return tokens(); }
    QString text() const override;
};

/// Provided tokens.
class CapabilitiesProvider : public Capabilities
{
public:
    explicit CapabilitiesProvider(const QStringList &texts = {}) : Capabilities(texts) {}

    bool matches(const Capabilities &other, const QStringList &contextTypes,
                 const QList<CapabilityDefinition> &definitions) const override;
    const QSet<QString> &providedTokens() const override { return tokens(); }
    const QSet<QString> &requiredTokens() const override;
    QString text() const override;
};

/// Adds the tokens of one capability text to the set and its parts that are no identifiers to
/// the invalid list; false when there was such a part. Words and bracket groups ("[a, b]") each
/// give one token of their identifiers joined by ",".
bool parseCapabilityText(const QString &text, QSet<QString> &tokens, QStringList &invalid);

/// The text split at commas, each piece trimmed; optionally without empty pieces and repeats.
QStringList splitCapabilityAlternatives(const QString &text, bool dropEmpty, bool dropDuplicates);

} // namespace tessaly::zel::zelqueryapi
