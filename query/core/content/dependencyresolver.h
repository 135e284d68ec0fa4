#pragma once

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

namespace tessaly::zel::zelqueryapi {

class AssetRequest;
class ManifestDb;
class QueryAPIErrorList;

/// The indirect requests a resolution settled on, in insertion order, and for each URL text
/// the requests whose dependency lists brought it in.
class IndirectSet
{
public:
    using RequestPtr = std::shared_ptr<AssetRequest>;

    virtual ~IndirectSet();

    void add(const RequestPtr &request);
    void addDependent(const QString &urlText, const RequestPtr &request);
    /// The last request of the URL text; empty when none.
    RequestPtr findByUrl(const QString &urlText) const;
    /// Removes the last request of the URL text; the dependents stay.
    void removeByUrl(const QString &urlText);
    /// Removes, for each URL text, its last request, in one pass.
    void removeByUrls(const QSet<QString> &urlTexts);
    /// Puts a copy of the new request in place of the old one's URL; the old URL's dependents
    /// are added to the copy's.
    void replace(const RequestPtr &oldRequest, const RequestPtr &newRequest);
    bool containsUrl(const QString &urlText) const { return m_lastByUrl.contains(urlText); }
    const QList<RequestPtr> &requests() const { return m_requests; }
    const QMap<QString, QList<RequestPtr>> &dependents() const { return m_dependents; }

private:
    void reindex(const QString &urlText);

    QList<RequestPtr> m_requests;
    QMap<QString, QList<RequestPtr>> m_dependents;
    /// URL text to the last request of it in m_requests.
    QHash<QString, RequestPtr> m_lastByUrl;
};

/// Settles the dependencies that a project's direct requests need, through the dependency
/// manifests, to one version per asset; records the version conflicts it met, drops what no
/// remaining request needs, and stops at dependency cycles with a warning. Each asset version
/// is expanded once per resolution, so the work grows with the size of the graph, not with
/// the number of paths through it.
class DependencyResolver
{
public:
    using RequestPtr = std::shared_ptr<AssetRequest>;

    /// The error list outlives the resolver; the dependency lookups report into it.
    DependencyResolver(std::shared_ptr<ManifestDb> manifestDb, const QString &warningPrefix,
                       QueryAPIErrorList *errors);
    virtual ~DependencyResolver();

    /// The indirect set of the direct requests and the fixed ones (requests the project keeps
    /// whatever the manifests say, e.g. a BSP's own dependencies).
    std::unique_ptr<IndirectSet> resolve(const QList<RequestPtr> &direct, const QList<RequestPtr> &fixed);
    /// One line per version conflict of the last resolution, then one per cycle met.
    QStringList warnings() const;

    struct VersionConflict
    {
        QString asset;
        QString kept;
        QString discarded;
    };

private:
    /// The dependency requests of the version, looked up once per resolution.
    const QList<RequestPtr> &dependenciesOf(const RequestPtr &request);
    void recordConflict(const QString &asset, const QString &kept, const QString &discarded);
    /// The URL texts reached from the starts; superseded versions are reached, not expanded.
    QSet<QString> reachableUrls(const QList<RequestPtr> &starts, const QSet<QString> &excluded);
    /// Warns once for every dependency that leads back to a version on its own path.
    void findCycles(const QList<RequestPtr> &starts);

    std::shared_ptr<ManifestDb> m_manifestDb;
    QString m_warningPrefix;
    QList<VersionConflict> m_conflicts;
    QStringList m_cycleWarnings;
    QueryAPIErrorList *m_errors;
    QHash<QString, QList<RequestPtr>> m_expanded;
};

/// The key of a request's version: its URL text and commit.
QString requestVersionKey(const AssetRequest &request);
/// The first commit text orders after (before) the second as version keys; a text that is no
/// valid version name orders as a named reference.
bool isNewerVersion(const QString &first, const QString &second);
bool isOlderVersion(const QString &first, const QString &second);

} // namespace tessaly::zel::zelqueryapi
