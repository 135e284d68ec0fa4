/*
 * Holds the packs one scan produced and the early-access packs left disabled, and answers lookups
 * over both. Usable packs sit in a list in the order addPack received them; lookups by feature id
 * or guid walk that list and return the first exact match. Disabled packs sit in a map keyed by
 * guid. Their folders are stored through normalizePath, so path queries normalised the same way
 * compare evenly with them. findDisabledForPath is the shared search behind both path lookups.
 */
#include "query/core/orvanepackdb.h"

#include "query/api/orvanepack.h"

#include <QDir>
#include <QUrl>

namespace tessaly::zel::zelqueryapi {

OrvanePackDb::OrvanePackDb() = default;

OrvanePackDb::~OrvanePackDb() = default;

// Exact, case-sensitive comparison; the first pack in add order wins, and no match gives an empty
// pointer.
std::shared_ptr<OrvanePack> OrvanePackDb::findPackByFeatureId(const QString &featureId) const
{
    for (const auto &pack : m_packs) {
        if (pack->featureId() == featureId)
            return pack;
    }
    return {};
}

std::shared_ptr<OrvanePack> OrvanePackDb::findPackByGuid(const QString &guid) const
{
    for (const auto &pack : m_packs) {
        if (pack->guid() == guid)
            return pack;
    }
    return {};
}

QList<DocumentationLink> OrvanePackDb::documentation() const
{
    QList<DocumentationLink> links;
    for (const auto &pack : m_packs)
        links += pack->documentation();
    return links;
}

QStringList OrvanePackDb::disabledEarlyAccessGuids() const
{
    return m_disabledEarlyAccess.keys();
}

QString OrvanePackDb::disabledEarlyAccessPath(const QString &guid) const
{
    // An unknown guid yields a default-constructed record, so an empty path; the title getter
    // below behaves the same way.
    return m_disabledEarlyAccess.value(guid).path;
}

QString OrvanePackDb::disabledEarlyAccessTitle(const QString &guid) const
{
    return m_disabledEarlyAccess.value(guid).title;
}

QString OrvanePackDb::disabledEarlyAccessTitleForFeatureId(const QString &featureId) const
{
    // The comparison is case-insensitive and the loop has no early exit, so with several matches
    // the last in guid order wins: records under guids 'a' and 'b' that both carry feature id 'X'
    // give b's title.
    QString title;
    for (const DisabledEarlyAccessPack &record : m_disabledEarlyAccess) {
        if (record.featureId.compare(featureId, Qt::CaseInsensitive) == 0)
            title = record.title;
    }
    return title;
}

QString OrvanePackDb::normalizePath(const QString &path)
{
    QString text = path;
    const QUrl url(path, QUrl::TolerantMode);
    if (url.isValid() && !url.scheme().isEmpty() && url.scheme().compare(QLatin1String("file"), Qt::CaseInsensitive) == 0)
        text = url.toLocalFile();
    return QDir::cleanPath(text);
}

// A folder holds a path when the path is the folder or continues it after a separator, so
// ".../abc" never holds ".../abcdef". Paths compare case-sensitively here.
QMap<QString, DisabledEarlyAccessPack>::const_iterator OrvanePackDb::findDisabledForPath(const QString &path) const
{
    const QString normalized = normalizePath(path);
    for (auto it = m_disabledEarlyAccess.cbegin(); it != m_disabledEarlyAccess.cend(); ++it) {
        const QString &folder = it->path;
        if (folder.isEmpty())
            continue;
        if (normalized == folder)
            return it;
        // Stored folders are cleaned, so only a root such as '/' already ends in a separator and
        // the others get one added: '/opt/abc' tests the prefix '/opt/abc/'.
        const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
        if (normalized.startsWith(prefix))
            return it;
    }
    return m_disabledEarlyAccess.cend();
}

QString OrvanePackDb::disabledEarlyAccessGuidForPath(const QString &path) const
{
    const auto it = findDisabledForPath(path);
    return it == m_disabledEarlyAccess.cend() ? QString() : it.key();
}

QString OrvanePackDb::disabledEarlyAccessFeatureIdForPath(const QString &path) const
{
    const auto it = findDisabledForPath(path);
    return it == m_disabledEarlyAccess.cend() ? QString() : it->featureId;
}

void OrvanePackDb::addPack(const OrvanePack &pack)
{
    m_packs.append(std::make_shared<OrvanePack>(pack));
}

void OrvanePackDb::addDisabledEarlyAccessPack(const QString &guid, const QString &path, const QString &title,
                                              const QString &featureId)
{
    m_disabledEarlyAccess.insert(guid, DisabledEarlyAccessPack{normalizePath(path), title, featureId});
}

QStringList OrvanePackDb::earlyAccessFeatureIds() const
{
    QStringList ids;
    for (const auto &pack : m_packs) {
        if (pack->earlyAccess())
            ids.append(pack->featureId());
    }
    const IOrvanePackDb &db = *this;
    for (const DisabledEarlyAccessPack &record : m_disabledEarlyAccess)
        ids.append(db.disabledEarlyAccessFeatureIdForPath(record.path));
    return ids;
}

} // namespace tessaly::zel::zelqueryapi
