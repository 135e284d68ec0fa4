/*
 * Builds a library version's capability sets from its group's texts and its own texts. V2
 * requirements fall back to the V1 texts where no V2 text is given. The sets are rendered as text
 * and their BSP generations united for queries, and the invalid tokens of all three sets are
 * recorded when the item is built.
 */
#include "query/core/manifestdb/libitem.h"

#include "query/core/manifestdb/libgroup.h"

#include <QSet>

#include <algorithm>

namespace tessaly::zel::zelqueryapi {

namespace {

/// The group's text when it is not empty, else the fallback.
QString orElse(const QString &text, const QString &fallback)
{
    // Example: orElse("", "a") gives "a", and orElse("b", "a") gives "b".
    return text.isEmpty() ? fallback : text;
}

} // namespace

LibItem::LibItem() = default;

// The requirement and provision texts are read back through the base accessors because the
// parameters were moved into the base. m_requiredV2 reads the requiredCapabilitiesV2Text parameter
// before m_requiredCapabilitiesV2Text moves it, which holds only while the members keep their
// declared order. A null group gives empty group texts, and the V2 group part then falls back to
// groupRequiredCapabilitiesText().
LibItem::LibItem(const std::shared_ptr<LibGroup> &group, QString versionNum, const QString &commit, QString prefix,
                 QString versionDescription, QList<int> flowVersions, Version toolsMinVersion,
                 Version toolsMaxVersion, QString requiredCapabilitiesText, QString requiredCapabilitiesV2Text,
                 QString providedCapabilitiesText, QUrl manifestUrl, bool notForLocking, int libraryType,
                 int defaultLocationKind, bool hidden, int precedence, ManifestOrigin origin)
    : ManifestItem(group.get(), std::move(versionNum), commit, std::move(prefix), std::move(versionDescription),
                   std::move(flowVersions), toolsMinVersion, toolsMaxVersion, std::move(requiredCapabilitiesText),
                   std::move(providedCapabilitiesText), std::move(manifestUrl), notForLocking, precedence,
                   std::move(origin)),
      m_required({groupRequiredCapabilitiesText(), this->requiredCapabilitiesText()}),
      m_requiredV2({orElse(group ? group->requiredCapabilitiesV2Text() : QString(), groupRequiredCapabilitiesText()),
                    orElse(requiredCapabilitiesV2Text, this->requiredCapabilitiesText())}),
      m_provided({groupProvidedCapabilitiesText(), this->providedCapabilitiesText()}),
      m_categoryText(group ? group->categoryText() : QString()),
      m_mutexGroup(group ? group->mutexGroup() : QString()),
      m_requiredCapabilitiesV2Text(std::move(requiredCapabilitiesV2Text)),
      m_libraryType(libraryType),
      m_defaultLocationKind(defaultLocationKind),
      m_hidden(hidden)
{
    // The invalid tokens of every set go through addUniqueTexts, V1, V2 and provided alike.
    addUniqueTexts(m_required.invalidTokens());
    addUniqueTexts(m_requiredV2.invalidTokens());
    addUniqueTexts(m_provided.invalidTokens());
}

QString LibItem::capabilitiesText() const
{
    QString text;
    // Example: provided "a" and required "b" give "a\nb". With only a provided line, trimming
    // drops the trailing line feed.
    if (m_provided.hasTokens())
        text += m_provided.text() + QLatin1Char('\n');
    if (m_required.hasTokens())
        text += m_required.text();
    return text.trimmed();
}

QString LibItem::capabilitiesTextV2() const
{
    QString text;
    if (m_provided.hasTokens())
        text += m_provided.text() + QLatin1Char('\n');
    // With both parts, the extra line feed yields "a\n\nb". With only V2 requirements, the leading
    // line feed is trimmed away.
    if (m_requiredV2.hasTokens())
        text += QLatin1Char('\n') + m_requiredV2.text();
    return text.trimmed();
}

QList<int> LibItem::bspGenerations() const
{
    // The provided set counts once, and both the V1 and the V2 requirements are included.
    return unitedBspGenerations({&m_required, &m_requiredV2, &m_provided});
}

std::shared_ptr<LibItem> dynamicCastLibItem(const std::shared_ptr<ManifestItem> &item)
{
    return std::dynamic_pointer_cast<LibItem>(item);
}

QList<int> unitedBspGenerations(std::initializer_list<const Capabilities *> capabilities)
{
    // The set drops duplicates and the sort makes the order ascending: {3,1} and {1,2} give
    // [1,2,3]. Every pointer passed in must be non-null.
    QSet<int> numbers;
    for (const Capabilities *each : capabilities) {
        for (int number : each->bspGenerations())
            numbers.insert(number);
    }
    QList<int> result(numbers.cbegin(), numbers.cend());
    std::sort(result.begin(), result.end());
    return result;
}

} // namespace tessaly::zel::zelqueryapi
