// Reading the Profiles element of a studio view.xml into the category table.

#include "toolkit/devicedb/viewstudio/kvstudioview.h"

#include "shared/xmlutils.h"
#include "toolkit/core/logcategories.h"

#include <QCoreApplication>
#include <QHash>
#include <QMutex>
#include <QXmlStreamReader>

namespace velden::config_toolkit::devicedb::viewstudio {

namespace {

QString attribute(const QXmlStreamReader &reader, const char *name)
{
    // An absent attribute gives an empty string.
    return reader.attributes().value(QLatin1String(name)).toString();
}

// An absent purpose gives NONE, and so does any text purposeFromText does not know.
int purposeOf(const QXmlStreamAttributes &attributes)
{
    if (!attributes.hasAttribute(QLatin1String("purpose")))
        return NONE;
    return purposeFromText(attributes.value(QLatin1String("purpose")));
}

} // namespace

// Matching is exact and case-sensitive: "memory" or " MEMORY" give NONE.
int purposeFromText(QStringView text)
{
    if (text == QLatin1String("MEMORY"))
        return MEMORY;
    if (text == QLatin1String("ROUTING"))
        return ROUTING;
    if (text == QLatin1String("ANALOG"))
        return ANALOG;
    return NONE;
}

QRegularExpression resourcePattern(const QString &resources)
{
    // Families repeat their patterns across parts and devices, and each pattern is
    // compiled (with JIT) at its first match: copies share the compiled form.
    constexpr qsizetype kMaxCachedPatterns = 4096;
    // One cache is shared by all threads, so every lookup and insert is done under this mutex.
    static QMutex mutex;
    // Keyed by the text as written; the anchored pattern is made only when compiled.
    static QHash<QString, QRegularExpression> compiled;
    const QMutexLocker lock(&mutex);
    const auto it = compiled.constFind(resources);
    if (it != compiled.constEnd())
        return *it;
    // Once the cache holds 4096 patterns it is emptied whole instead of evicting single entries.
    // Patterns already returned stay usable, because they are copies.
    if (compiled.size() >= kMaxCachedPatterns)
        compiled.clear();
    // Anchoring makes the pattern match only the whole name: "GPIO.*" becomes "^GPIO.*$". An empty
    // or absent resources text becomes "^$", which matches only the empty name.
    return *compiled.insert(resources, QRegularExpression(QLatin1Char('^') + resources + QLatin1Char('$')));
}

const QRegularExpression &defaultDiagramPattern()
{
    static const QRegularExpression everything(QStringLiteral(".*"));
    return everything;
}

namespace {

/// Whether the pattern has a match in the empty name. A pattern that must begin with a
/// plain character (a letter, digit or '_' not made optional, and no alternative) cannot;
/// only the others are matched.
bool matchesEmptyName(const QRegularExpression &pattern)
{
    // The ".*" default pattern always matches the empty name. It is recognised by
    // QRegularExpression equality, not by running it.
    if (pattern == defaultDiagramPattern())
        return true;
    const QString text = pattern.pattern();
    // Shortcut for patterns made by resourcePattern, which begin with '^'. For "^GPIO\d+$" the
    // first character 'G' is plain and 'P' does not make it optional, so the result is false
    // without matching. "^G?x$" or "^a|b$" fall through to a real match.
    if (text.size() >= 2 && text.front() == QLatin1Char('^') && !text.contains(QLatin1Char('|'))) {
        const QChar first = text.at(1);
        const bool plain = first.isLetterOrNumber() || first == QLatin1Char('_');
        const bool optional = text.size() > 2 && QStringView(u"?*{").contains(text.at(2));
        if (plain && !optional)
            return false;
    }
    // Every pattern the shortcut cannot decide is run against the empty string.
    return pattern.match(QString()).hasMatch();
}

} // namespace

bool hasDefaultDiagram(const KvDiagramResourceMap &diagrams)
{
    // As KvDiagramResourceMap::findDiagramForResource: the last pattern with a match decides.
    for (auto it = diagrams.crbegin(); it != diagrams.crend(); ++it) {
        // The first pattern found from the back that matches the empty name decides. It counts as
        // a default only when its diagram type is non-empty. An empty map, or one with no such
        // pattern, gives false.
        if (matchesEmptyName(it->first))
            return !it->second.isEmpty();
    }
    return false;
}

std::vector<KvProfileInclude> readProfileIncludes(QXmlStreamReader &reader)
{
    std::vector<KvProfileInclude> includes;
    // Each child is skipped after its attributes are taken, so the loop steps from sibling to
    // sibling. Only Include children are kept, in document order. A missing value attribute gives
    // an empty string.
    while (reader.readNextStartElement()) {
        if (reader.name() == QLatin1String("Include")) {
            const QXmlStreamAttributes attributes = reader.attributes();
            includes.push_back(KvProfileInclude{
                tessaly::zel::shared_toolkit::xml_utils::parseBoolAttribute(attributes.value(QLatin1String("public"))),
                attributes.value(QLatin1String("value")).toString()});
        }
        reader.skipCurrentElement();
    }
    return includes;
}

void readProfileDiagrams(KvHwResourceCategory &category, QXmlStreamReader &reader)
{
    while (reader.readNextStartElement()) {
        if (reader.name() == QLatin1String("Diagram"))
            category.diagrams.append({resourcePattern(attribute(reader, "resources")), attribute(reader, "type")});
        reader.skipCurrentElement();
    }
    // A profile with a diagramType attribute already holds the ".*" default, so it passes this
    // check. A profile with only Diagram children needs one whose pattern matches the empty name,
    // or the reader is put in error.
    if (!reader.hasError() && !category.diagrams.isEmpty() && !hasDefaultDiagram(category.diagrams)) {
        reader.raiseError(QCoreApplication::translate("KvStudioView",
                                                      "Profile for '%1' contains diagram(s), without including a "
                                                      "default diagram")
                              .arg(category.displayName));
    }
}

bool KvStudioView::readProfiles(QXmlStreamReader &reader)
{
    // Each Profile or Profile2 child becomes one category. Other children are skipped whole.
    while (reader.readNextStartElement()) {
        if (reader.name() != QLatin1String("Profile") && reader.name() != QLatin1String("Profile2")) {
            reader.skipCurrentElement();
            continue;
        }
        const QXmlStreamAttributes attributes = reader.attributes();
        KvHwResourceCategory category;
        category.displayName = attributes.value(QLatin1String("displayName")).toString();
        category.fileName = attributes.value(QLatin1String("fileName")).toString();
        category.description = attributes.value(QLatin1String("description")).toString();
        // toInt in base 10 gives 0 for an absent or non-decimal priority, for example "high" or
        // "0x10".
        category.evalPriority = attributes.value(QLatin1String("evalPriority")).toInt(nullptr, 10);
        category.displayPriority = attributes.value(QLatin1String("displayPriority")).toInt(nullptr, 10);
        category.purpose = purposeOf(attributes);
        if (attributes.hasAttribute(QLatin1String("diagramType"))) {
            const QString diagramType = attributes.value(QLatin1String("diagramType")).toString();
            // An empty diagramType only logs a warning, and an absent one is ignored silently. A
            // non-empty one puts the ".*" default diagram first in the list.
            if (diagramType.isEmpty()) {
                qCWarning(lcLocal).noquote()
                    << QStringLiteral("empty value for '%1' attribute in profile '%2' - attribute ignored")
                           .arg(QStringLiteral("diagramType"), category.displayName);
            } else {
                category.diagrams.append({defaultDiagramPattern(), diagramType});
            }
        }
        // The profile table is made on the first Profile, so a Profiles element with no Profile
        // children leaves it unset.
        if (!elements.profiles)
            elements.profiles.emplace();
        QRegularExpression resources = resourcePattern(attributes.value(QLatin1String("resources")).toString());

        // A second Includes child replaces the earlier list, while each Diagrams child appends to
        // the category's diagrams.
        while (reader.readNextStartElement()) {
            if (reader.name() == QLatin1String("Includes"))
                category.includes = readProfileIncludes(reader);
            else if (reader.name() == QLatin1String("Diagrams"))
                readProfileDiagrams(category, reader);
            else
                reader.skipCurrentElement();
        }
        // The category is added only after all its children are read, so its includes and diagrams
        // go in with it. The return value reports any error raised on the reader, including the
        // missing default diagram.
        elements.profiles->addCategory(std::move(category), std::move(resources));
    }
    return !reader.hasError();
}

} // namespace velden::config_toolkit::devicedb::viewstudio
