/*
 * Works out which indirect dependency versions a project needs. It starts from the direct and
 * fixed requests and walks breadth first through dependencies that expandAssetDependencies
 * produces. Each URL-and-commit version is expanded at most once per resolve. IndirectSet keeps
 * one preferred request per URL: the newest version wins, and a direct request with the same asset
 * name overrides any dependency on it. Version conflicts are recorded along the way. After the
 * walk, URLs that the start requests no longer reach are pruned, and a depth-first pass records
 * dependency cycles. warnings() turns the conflicts and cycles of the last resolve into prefixed
 * lines.
 */
#include "query/core/content/dependencyresolver.h"

#include "query/api/assetrequest.h"
#include "query/api/queryapierrorlist.h"
#include "query/core/manifestdb/versionkey.h"
#include "query/core/projects/zelassetrequest.h"

#include <QCoreApplication>

#include <exception>
#include <utility>

namespace tessaly::zel::zelqueryapi {

namespace {

QString urlText(const AssetRequest &request)
{
    return request.url().toString();
}

/// The key of the text; a text that is no valid version name is a named reference.
VersionKey keyOf(const QString &commit)
{
    try {
        return VersionKey(commit);
    } catch (const std::exception &) {
        return VersionKey();
    }
}

} // namespace

// For example, URL text "lib" with commit "2.0" gives "lib#2.0". The same URL with another commit
// is a different version.
QString requestVersionKey(const AssetRequest &request)
{
    return urlText(request) + QLatin1Char('#') + request.commit();
}

// Both this and isOlderVersion are false when compare returns 0, so two equal versions are neither
// newer nor older.
bool isNewerVersion(const QString &first, const QString &second)
{
    return keyOf(first).compare(keyOf(second)) > 0;
}

bool isOlderVersion(const QString &first, const QString &second)
{
    return keyOf(first).compare(keyOf(second)) < 0;
}

// IndirectSet

IndirectSet::~IndirectSet() = default;

// The list may hold several requests for one URL; the one added last becomes the indexed request.
void IndirectSet::add(const RequestPtr &request)
{
    m_requests.append(request);
    m_lastByUrl.insert(urlText(*request), request);
}

// Nothing here removes duplicates; only replace avoids adding the same dependent twice.
void IndirectSet::addDependent(const QString &urlText, const RequestPtr &request)
{
    m_dependents[urlText].append(request);
}

IndirectSet::RequestPtr IndirectSet::findByUrl(const QString &urlText) const
{
    return m_lastByUrl.value(urlText);
}

// After a removal, the index points at the latest remaining request with that URL, found by
// scanning from the back. If none remains, the URL drops out of the index.
void IndirectSet::reindex(const QString &url)
{
    m_lastByUrl.remove(url);
    for (auto it = m_requests.crbegin(); it != m_requests.crend(); ++it) {
        if (urlText(**it) == url) {
            m_lastByUrl.insert(url, *it);
            return;
        }
    }
}

// Only the indexed (last) request for the URL is removed. An earlier request with the same URL
// stays and becomes the indexed one.
void IndirectSet::removeByUrl(const QString &url)
{
    const RequestPtr last = m_lastByUrl.value(url);
    if (!last)
        return;
    const qsizetype index = m_requests.lastIndexOf(last);
    if (index >= 0)
        m_requests.removeAt(index);
    reindex(url);
}

void IndirectSet::removeByUrls(const QSet<QString> &urlTexts)
{
    if (urlTexts.isEmpty())
        return;
    // Requests are matched by object identity, so per URL only the indexed instance goes, all in
    // one pass over the list.
    QSet<const AssetRequest *> doomed;
    for (const QString &url : urlTexts) {
        if (const RequestPtr last = m_lastByUrl.value(url))
            doomed.insert(last.get());
    }
    m_requests.removeIf([&doomed](const RequestPtr &request) { return doomed.contains(request.get()); });
    for (const QString &url : urlTexts)
        reindex(url);
}

void IndirectSet::replace(const RequestPtr &oldRequest, const RequestPtr &newRequest)
{
    const QString oldUrl = urlText(*oldRequest);
    removeByUrl(oldUrl);
    // A ZelAssetRequest is stored as its own clone, and other request types are shared. Either
    // way, findByUrl later returns the stored object.
    const auto zel = std::dynamic_pointer_cast<ZelAssetRequest>(newRequest);
    const RequestPtr copy = zel ? RequestPtr(zel->clone()) : newRequest;
    const QList<RequestPtr> oldDependents = m_dependents.value(oldUrl);
    // operator[] creates an empty list for a new URL. The old URL's dependent list is left in
    // place.
    QList<RequestPtr> &target = m_dependents[urlText(*copy)];
    // The same URL keeps its list once; repeated replacements would double it each time.
    for (const RequestPtr &dependent : oldDependents) {
        if (!target.contains(dependent))
            target.append(dependent);
    }
    add(copy);
}

// DependencyResolver

DependencyResolver::DependencyResolver(std::shared_ptr<ManifestDb> manifestDb, const QString &warningPrefix,
                                       QueryAPIErrorList *errors)
    : m_manifestDb(std::move(manifestDb)), m_warningPrefix(warningPrefix), m_errors(errors)
{
}

DependencyResolver::~DependencyResolver() = default;

// Results are cached under the version key. Without an error list, expansion errors go into a
// local list that is thrown away. Every caller here copies the returned list at once.
const QList<DependencyResolver::RequestPtr> &DependencyResolver::dependenciesOf(const RequestPtr &request)
{
    const QString key = requestVersionKey(*request);
    auto found = m_expanded.find(key);
    if (found == m_expanded.end()) {
        QueryAPIErrorList dropped;
        found = m_expanded.insert(key, expandAssetDependencies(*request, m_manifestDb, m_errors ? *m_errors : dropped));
    }
    return *found;
}

std::unique_ptr<IndirectSet> DependencyResolver::resolve(const QList<RequestPtr> &direct, const QList<RequestPtr> &fixed)
{
    // All cached expansions and warnings belong to a single resolve, so they are cleared first.
    m_conflicts.clear();
    m_cycleWarnings.clear();
    m_expanded.clear();
    auto set = std::make_unique<IndirectSet>();

    // Versions are compared by URL text and commit: each is queued and expanded once, which
    // also ends the walk on cyclic dependency data.
    QList<RequestPtr> queue;
    QSet<QString> seen;
    QSet<QString> superseded;
    QHash<QString, RequestPtr> directByRepo;
    QSet<const AssetRequest *> fixedRequests;
    // Direct requests are matched by asset name, and a later direct request with the same name
    // replaces the earlier one in the map. Direct requests never enter the set.
    for (const RequestPtr &request : direct) {
        queue.append(request);
        seen.insert(requestVersionKey(*request));
        directByRepo.insert(request->assetName(), request);
    }
    // Fixed requests enter the set at once and are listed as their own dependents, and pruning
    // never removes them.
    for (const RequestPtr &request : fixed) {
        queue.append(request);
        seen.insert(requestVersionKey(*request));
        set->add(request);
        set->addDependent(urlText(*request), request);
        fixedRequests.insert(request.get());
    }

    // The queue grows while it is read; head walks it breadth first.
    for (qsizetype head = 0; head < queue.size(); ++head) {
        const RequestPtr current = queue.at(head);
        // A version that lost to a newer one is not expanded. If it was expanded before it lost,
        // its dependencies are already queued.
        if (superseded.contains(requestVersionKey(*current)))
            continue;
        const QList<RequestPtr> dependencies = dependenciesOf(current);
        for (const RequestPtr &dependency : dependencies) {
            const QString key = requestVersionKey(*dependency);
            // The dependency is queued even when a direct request overrides it below, so its own
            // dependencies are still walked.
            if (!seen.contains(key)) {
                seen.insert(key);
                queue.append(dependency);
            }
            const QString url = urlText(*dependency);
            if (const RequestPtr wanted = directByRepo.value(dependency->assetName())) {
                // The project's own request wins.
                const VersionKey wantedKey = keyOf(wanted->commit());
                // A conflict is recorded only when the direct request is a real version with
                // another major version. For example, a direct "2.1.0" against a dependency on
                // "2.3.0" stays silent, while "3.0.0" is recorded.
                if (wanted->commit() != dependency->commit() && !wantedKey.isNamed()
                    && wantedKey.version().major() != keyOf(dependency->commit()).version().major())
                    recordConflict(urlText(*wanted), wanted->commit(), dependency->commit());
                continue;
            }
            const RequestPtr existing = set->findByUrl(url);
            if (!existing) {
                set->add(dependency);
            } else if (isOlderVersion(existing->commit(), dependency->commit())) {
                superseded.insert(requestVersionKey(*existing));
                set->replace(existing, dependency);
                recordConflict(urlText(*existing), dependency->commit(), existing->commit());
            } else if (isNewerVersion(existing->commit(), dependency->commit())) {
                superseded.insert(key);
                recordConflict(urlText(*existing), existing->commit(), dependency->commit());
            }
            // Every dependency not overridden by a direct request records the version that asked
            // for it.
            set->addDependent(url, current);
        }
    }

    // Pruning: what no direct or fixed request reaches any more goes.
    const QList<RequestPtr> starts = direct + fixed;
    // Reachability is computed again with superseded versions not expanded, so URLs needed only by
    // losing versions are dropped.
    const QSet<QString> reached = reachableUrls(starts, superseded);
    QSet<QString> unneeded;
    for (const RequestPtr &request : set->requests()) {
        if (!fixedRequests.contains(request.get()) && !reached.contains(urlText(*request)))
            unneeded.insert(urlText(*request));
    }
    set->removeByUrls(unneeded);
    findCycles(starts);
    return set;
}

// Breadth first like resolve. A superseded version still marks its own URL as reached, but its
// dependencies are not followed. Reachability is tracked per URL, so reaching any version of a URL
// keeps that URL's entry.
QSet<QString> DependencyResolver::reachableUrls(const QList<RequestPtr> &starts, const QSet<QString> &excluded)
{
    QSet<QString> reached;
    QSet<QString> visited;
    QList<RequestPtr> queue;
    for (const RequestPtr &start : starts) {
        if (!visited.contains(requestVersionKey(*start))) {
            visited.insert(requestVersionKey(*start));
            queue.append(start);
        }
    }
    for (qsizetype head = 0; head < queue.size(); ++head) {
        const RequestPtr current = queue.at(head);
        reached.insert(urlText(*current));
        const QString key = requestVersionKey(*current);
        if (excluded.contains(key))
            continue;
        const QList<RequestPtr> dependencies = dependenciesOf(current);
        for (const RequestPtr &dependency : dependencies) {
            const QString next = requestVersionKey(*dependency);
            if (!visited.contains(next)) {
                visited.insert(next);
                queue.append(dependency);
            }
        }
    }
    return reached;
}

void DependencyResolver::findCycles(const QList<RequestPtr> &starts)
{
    // Depth first over the versions already expanded; a dependency on a version still on the
    // path closes a cycle.
    enum Mark { OnPath = 1, Done = 2 };
    // A missing key reads as 0, meaning not yet visited. A version marked Done is never entered
    // again, so each version is pushed at most once per call.
    QHash<QString, int> marks;
    struct Frame
    {
        RequestPtr request;
        QList<RequestPtr> dependencies;
        qsizetype next = 0;
    };
    for (const RequestPtr &start : starts) {
        if (marks.contains(requestVersionKey(*start)))
            continue;
        QList<Frame> path;
        marks.insert(requestVersionKey(*start), OnPath);
        path.append(Frame{start, dependenciesOf(start)});
        while (!path.isEmpty()) {
            Frame &top = path.last();
            if (top.next >= top.dependencies.size()) {
                marks.insert(requestVersionKey(*top.request), Done);
                path.removeLast();
                continue;
            }
            // next is advanced before any push, so when the walk returns to this frame it
            // continues with the following dependency.
            const RequestPtr dependency = top.dependencies.at(top.next++);
            const QString key = requestVersionKey(*dependency);
            const int mark = marks.value(key);
            if (mark == OnPath) {
                const QString line =
                    m_warningPrefix
                    + QCoreApplication::translate("DependencyResolver",
                                                  "Warning: The dependencies of \"%1\" version \"%2\" lead back to "
                                                  "\"%3\" version \"%4\"; the cycle is not followed further.")
                          .arg(urlText(*top.request), top.request->commit(), urlText(*dependency),
                               dependency->commit());
                // The same cycle reached from several starts yields one line.
                if (!m_cycleWarnings.contains(line))
                    m_cycleWarnings.append(line);
            } else if (mark == 0) {
                marks.insert(key, OnPath);
                const RequestPtr request = dependency;
                path.append(Frame{request, dependenciesOf(request)});
            }
        }
    }
}

void DependencyResolver::recordConflict(const QString &asset, const QString &kept, const QString &discarded)
{
    // asset is URL text, and kept and discarded are commit texts.
    const VersionKey keptKey = keyOf(kept);
    const VersionKey discardedKey = keyOf(discarded);
    // A moving latest version silently replaces a release of its own major version.
    if (keptKey.isLatest() && discardedKey.isRelease() && keptKey.version().major() == discardedKey.version().major())
        return;
    // Only the first conflict for an asset is kept; later ones for the same URL are ignored.
    for (const VersionConflict &conflict : std::as_const(m_conflicts)) {
        if (conflict.asset == asset)
            return;
    }
    m_conflicts.append(VersionConflict{asset, kept, discarded});
}

QStringList DependencyResolver::warnings() const
{
    QStringList lines;
    for (const VersionConflict &conflict : m_conflicts) {
        lines.append(m_warningPrefix
                     + QCoreApplication::translate("DependencyResolver",
                                                   "Warning: Multiple versions of \"%1\" requested. Keeping version "
                                                   "\"%2\" and discarding version \"%3\".")
                           .arg(conflict.asset)
                           .arg(conflict.kept)
                           .arg(conflict.discarded));
    }
    // Conflict lines come first and cycle lines after them, each starting with the prefix.
    return lines + m_cycleWarnings;
}

} // namespace tessaly::zel::zelqueryapi
