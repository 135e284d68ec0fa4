#pragma once

#include "toolkit/devicedb/kvdiagramresourcemap.h"

#include <QHash>
#include <QObject>
#include <QRegularExpression>
#include <QString>
#include <QStringView>

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

namespace velden::config_toolkit::devicedb::viewstudio {

Q_NAMESPACE

/// How a resource's tab shows it; no category field holds it.
enum class KvResourceDisplayMode { STATIC = 0, DYNAMIC = 1 };
Q_ENUM_NS(KvResourceDisplayMode)

/// What a category is for, from the Profile attribute "purpose".
enum KvHwResourceCategoryPurpose : int { NONE = 0, ROUTING = 1, ANALOG = 2, MEMORY = 3 };

/// One Include of a profile.
struct KvProfileInclude
{
    bool isPublic = false;
    QString value;

    friend bool operator==(const KvProfileInclude &a, const KvProfileInclude &b)
    {
        return a.isPublic == b.isPublic && a.value == b.value;
    }
    friend bool operator!=(const KvProfileInclude &a, const KvProfileInclude &b) { return !(a == b); }
};

/// One category of hardware resources: one tab of the resource panels.
struct KvHwResourceCategory
{
    int purpose = NONE;
    QString fileName;
    QString displayName;
    QString description;
    int evalPriority = 0;
    int displayPriority = 0;
    std::optional<std::vector<KvProfileInclude>> includes;
    KvDiagramResourceMap diagrams;

    /// All eight fields equal; patterns compare as QRegularExpression (pattern and options).
    friend bool operator==(const KvHwResourceCategory &a, const KvHwResourceCategory &b);
    friend bool operator!=(const KvHwResourceCategory &a, const KvHwResourceCategory &b) { return !(a == b); }
};

/// The category hash: boost::hash_combine from seed 0 over purpose, the three texts
/// (qHash, seed 0), the two priorities, the includes when present (count, then each
/// flag and text) and last the hash of the diagram list.
std::size_t hashValue(const KvHwResourceCategory &category);
inline std::size_t qHash(const KvHwResourceCategory &category, std::size_t seed = 0) noexcept
{
    return hashValue(category) ^ seed;
}

/// One row of a category table: the category and the pattern of its resource names.
struct KvHwResourceCategoryEntry
{
    KvHwResourceCategory category;
    QRegularExpression resources;
};

/// The categories of a view in file order, with a cache of looked-up resource names.
struct KvHwResourceCategoryTable
{
    std::vector<KvHwResourceCategoryEntry> entries;
    QHash<QString, int> cache;

    /// Appends the entry and empties the cache.
    void addCategory(KvHwResourceCategory category, QRegularExpression resources);

    /// The category of the first entry whose pattern matches the whole name, whatever
    /// the priorities; matched names are cached. A name no entry claims gets the
    /// shared "Other" category (same object every time) and is not cached.
    const KvHwResourceCategory &findCategory(const QString &resourceName);
};

/// The category of resources no profile claims; its texts are translated when it is
/// first asked for.
const KvHwResourceCategory &otherHwResourceCategory();

} // namespace velden::config_toolkit::devicedb::viewstudio

template <>
struct std::hash<velden::config_toolkit::devicedb::viewstudio::KvHwResourceCategory>
{
    std::size_t operator()(const velden::config_toolkit::devicedb::viewstudio::KvHwResourceCategory &category) const
    {
        return velden::config_toolkit::devicedb::viewstudio::hashValue(category);
    }
};

QT_BEGIN_NAMESPACE
class QXmlStreamReader;
QT_END_NAMESPACE

namespace velden::config_toolkit::devicedb::viewstudio {

/// The Include children of an Includes element; the reader ends on its end element.
std::vector<KvProfileInclude> readProfileIncludes(QXmlStreamReader &reader);
/// Appends the Diagram children of a Diagrams element to the category's diagrams;
/// raises a reader error when diagrams remain without a default diagram.
void readProfileDiagrams(KvHwResourceCategory &category, QXmlStreamReader &reader);
/// The purpose a Profile attribute "purpose" names; NONE for any other text.
int purposeFromText(QStringView text);
/// "^<resources>$", the resources text inserted as it stands.
QRegularExpression resourcePattern(const QString &resources);
/// ".*", the pattern of a profile's default diagram.
const QRegularExpression &defaultDiagramPattern();
/// Whether the diagrams give the empty name a diagram, as findDiagramForResource answers,
/// without matching the patterns that cannot match it.
bool hasDefaultDiagram(const KvDiagramResourceMap &diagrams);

} // namespace velden::config_toolkit::devicedb::viewstudio
