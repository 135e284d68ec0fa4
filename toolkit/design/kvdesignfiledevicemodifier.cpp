/*
 * Serves one device of an open design. Queries about its locations, personalities, parameters,
 * memory regions, routes, diagrams and notices go to the back end through runServerQuery. Edits go
 * through undo commands, the manager's fix-its, or direct calls that all pass through
 * sendDirectly. Answers are cached per location id in entries whose flag bits say which parts are
 * known, beside a location listing with a lazy index, a set of enabled locations and a diagram
 * cache. handleChangedLocations and clearCaches drop stale parts and record a mark in a bounded
 * change log, which readers poll with locationsChangedSince. Nearly every public method first
 * opens a ModifierCallScope on the manager.
 */
#include "toolkit/design/kvdesignfiledevicemodifier.h"

#include "rpc/gen/ConfiguratorServerThrift.h"
#include "toolkit/core/kvnaturalcompare.h"
#include "toolkit/core/kvrouteupdate.h"
#include "toolkit/core/zelparamchoiceentryview.h"
#include "toolkit/design/ikvdccatalog.h"
#include "toolkit/design/kvbreadthfirstwalk.h"
#include "toolkit/design/kvdesignfilemanager.h"
#include "toolkit/design/kvdesignfileuserprompts.h"
#include "toolkit/design/kvdevicechanges.h"
#include "toolkit/design/kvdevicecores.h"
#include "toolkit/design/kvpersonalityclipboard.h"
#include "toolkit/design/kvresetparametersundocommand.h"
#include "toolkit/design/kvrouteundocommand.h"
#include "toolkit/design/kvsetmemoryregionsundocommand.h"
#include "toolkit/design/kvsetparametersundocommand.h"
#include "toolkit/design/kvupdatealiasesundocommand.h"
#include "toolkit/design/kvupdatelocationundocommand.h"
#include "toolkit/notices/kvfixit.h"
#include "toolkit/notices/kvlocation.h"
#include "toolkit/design/kvnoticesbydeviceandlocation.h"
#include "toolkit/design/kvparamviewfromrpc.h"
#include "toolkit/design/kvpersonality.h"
#include "toolkit/design/kvserverquery.h"

#include <QApplication>
#include <QMimeData>
#include <QSet>
#include <QWidget>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace velden::config_toolkit {

namespace rpc = velden::config_hw::rpcapi;

namespace {

// QString::fromStdString reads the bytes as UTF-8; strings from the back end are converted through
// this helper.
QString fromUtf8(const std::string &text)
{
    return QString::fromStdString(text);
}

// Whether a query goes on with its answer: a real one, or the empty one of a missing connection.
bool usable(KvServerQueryOutcome outcome)
{
    // ApplicationError and ConnectionFailed fall outside, so callers return empty and cache
    // nothing. Under NoConnection the empty answer is used, and mostly cached, as if the back end
    // had sent it.
    return outcome == KvServerQueryOutcome::Answered || outcome == KvServerQueryOutcome::NoConnection;
}

// The marks of the modifiers' change logs: one counter for all, so that a mark of a modifier
// that was replaced is older than every mark of its successor.
quint64 nextChangeMark()
{
    // Function-local and shared by every modifier, so the first mark handed out is 1 and each
    // later mark is larger than any earlier one, whichever modifier asked.
    static quint64 counter = 0;
    return ++counter;
}

// How many changes a modifier remembers; a reader further behind refreshes everything.
constexpr std::size_t kChangeLogLength = 64;

// The texts without repeats, first occurrences kept.
QStringList uniqueTexts(QStringList texts)
{
    texts.removeDuplicates();
    return texts;
}

} // namespace

// Joins the texts filed under one lock kind, with duplicates dropped and blank lines between them;
// a kind missing from the map gives an empty string. Example: {4: [A, B, A]} with kind 4 gives A,
// a blank line, then B.
QString joinLockReasons(const std::map<int, QStringList> &reasons, int kind)
{
    const auto it = reasons.find(kind);
    return it == reasons.end() ? QString() : uniqueTexts(it->second).join(QStringLiteral("\n\n"));
}

// Takes the texts of all kinds in ascending kind order, then drops repeats across kinds. Example:
// {1: [x], 2: [x, y]} gives x, a blank line, then y. An empty map gives an empty string.
QString joinLockReasons(const std::map<int, QStringList> &reasons)
{
    QStringList texts;
    for (const auto &entry : reasons)
        texts += entry.second;
    return uniqueTexts(std::move(texts)).join(QStringLiteral("\n\n"));
}

// The log starts empty with a fresh start mark. A reader holding a mark from before this modifier
// existed therefore gets no id set from locationsChangedSince and must refresh everything.
KvDesignFileDeviceModifier::KvDesignFileDeviceModifier(KvDesignFileManager *manager, const KvDeviceInfo &device,
                                                       QObject *parent)
    : IZelDesignFileDeviceModifier(parent)
    , m_manager(manager)
    , m_device(device)
    , m_changeLogStart(nextChangeMark())
{
}

KvDesignFileDeviceModifier::~KvDesignFileDeviceModifier() = default;

IKvDcCatalog *KvDesignFileDeviceModifier::deviceCatalog() const
{
    return m_manager->deviceCatalog();
}

KvDesignFileUserPrompts *KvDesignFileDeviceModifier::userPrompts() const
{
    return m_manager->userPrompts();
}

// Runs with the ids the back end reported as changed. The steps below bring the caches and the
// change log up to date before any listener hears of the change.
void KvDesignFileDeviceModifier::handleChangedLocations(const KvLocationIdSet &ids)
{
    const KvDesignFileManager::ModifierCallScope scope(m_manager);
    // The listing and its index are dropped whole, so the next getAvailableLocations asks the back
    // end again.
    m_availableLocations.clear();
    m_locationIndex.clear();
    // The entries of the changed locations go entirely, so their aliases, lock reasons, templates
    // and personality are read again on next use.
    for (const QString &id : ids)
        m_locationCache.erase(id);
    // Every other entry keeps its parts but loses PersonalityWithParams. A personality asked for
    // with parameters is therefore fetched again, while one asked for without them is still served
    // from the cache. Example: flags Personality|PersonalityWithParams|Aliases become
    // Personality|Aliases.
    for (auto &[id, entry] : m_locationCache)
        entry.flags &= ~KvLocationCacheEntry::PersonalityWithParams;
    // The diagrams and the enabled set are dropped after any change, not only for the listed ids,
    // and are fetched again when next asked for.
    m_diagramCache.clear();
    m_enabledLocations.reset();
    // Recorded before the signal, so a slot that calls locationsChangedSince already sees these
    // ids.
    noteChange(&ids);
    emit locationChanged(ids);
}

// A null set stands for a change to everything. The log is emptied and the start moves to a new
// mark, so every reader's earlier mark falls below it and locationsChangedSince answers with no
// set.
void KvDesignFileDeviceModifier::noteChange(const KvLocationIdSet *ids)
{
    const quint64 mark = nextChangeMark();
    if (!ids) {
        m_changeLog.clear();
        m_changeLogStart = mark;
        return;
    }
    // Each entry pairs a mark with the ids changed under it, and marks grow along the log.
    m_changeLog.emplace_back(mark, *ids);
    // Past 64 entries the oldest entry goes and its mark becomes the start. Example: with entries
    // marked 10 to 74, entry 10 is dropped and the start becomes 10. A reader at mark 10 already
    // saw that entry and still gets a set; a reader at mark 9 gets none.
    if (m_changeLog.size() > kChangeLogLength) {
        m_changeLogStart = m_changeLog.front().first;
        m_changeLog.pop_front();
    }
}

// mark is read as the reader's last mark and then overwritten with the newest mark known here, so
// each call reports only what came after the previous one. Example: with start 5 and log (7, {a}),
// (9, {b}), a mark of 7 yields {b} and becomes 9. A mark of 3 yields no set and also becomes 9. An
// empty set means nothing changed.
std::optional<KvLocationIdSet> KvDesignFileDeviceModifier::locationsChangedSince(quint64 &mark) const
{
    const quint64 since = mark;
    mark = m_changeLog.empty() ? m_changeLogStart : std::max(m_changeLogStart, m_changeLog.back().first);
    // A mark older than the start means entries were dropped or everything changed, so the caller
    // must refresh all.
    if (since < m_changeLogStart)
        return std::nullopt;
    KvLocationIdSet changed;
    for (const auto &[entryMark, ids] : m_changeLog) {
        // Only strictly later entries count, because the entry at the reader's own mark was
        // already reported.
        if (entryMark > since)
            changed.insert(ids.begin(), ids.end());
    }
    return changed;
}

// Changed locations are handled before changed parameters, and each is handled only when its set
// is non-empty.
void KvDesignFileDeviceModifier::applyServerChanges(const KvDeviceChanges &changes)
{
    // A listener may make the manager replace this modifier; the scope keeps it alive.
    const KvDesignFileManager::ModifierCallScope scope(m_manager);
    if (!changes.changedLocations.empty())
        handleChangedLocations(changes.changedLocations);
    if (!changes.changedParameters.empty())
        emit paramValueChanged(changes.changedParameters);
}

// Drops the listing, the index, every location entry, the personality templates and the enabled
// set, then records a change to everything so that all readers refresh.
void KvDesignFileDeviceModifier::clearCaches()
{
    m_availableLocations.clear();
    m_locationIndex.clear();
    m_locationCache.clear();
    m_personalityTemplates.clear();
    m_enabledLocations.reset();
    noteChange(nullptr);
}

// A read-only lookup that never creates an entry; it answers null when the location has none.
const KvLocationCacheEntry *KvDesignFileDeviceModifier::cachedEntry(const QString &locationId) const
{
    const auto it = m_locationCache.find(locationId);
    return it == m_locationCache.end() ? nullptr : &it->second;
}

// operator[] inserts a default-constructed entry when none exists, so writers can set flags and
// fields straight away.
KvLocationCacheEntry &KvDesignFileDeviceModifier::cacheEntry(const QString &locationId)
{
    return m_locationCache[locationId];
}

void KvDesignFileDeviceModifier::storeAvailableLocations(std::vector<KvLocationInfo> locations)
{
    // Taken by value, so getAvailableLocations keeps its own copy to return.
    m_availableLocations = std::move(locations);
    // Indexed by the first findLocation: a listing alone needs no index.
    m_locationIndex.clear();
    // Most locations get an entry once the views ask about them.
    m_locationCache.reserve(m_availableLocations.size());
}

// ---- location and personality queries ----

bool KvDesignFileDeviceModifier::isDesignOpen() const
{
    // A design counts as open when the manager has a file name. The server connection is not
    // checked here; several methods test serverConnection separately.
    return !m_manager->fileName().isEmpty();
}

// The cached listing is used only when it is non-empty, so an empty answer is asked for again on
// every call. A failed query returns empty and stores nothing.
std::vector<KvLocationInfo> KvDesignFileDeviceModifier::getAvailableLocations()
{
    const KvDesignFileManager::ModifierCallScope scope(m_manager);
    if (!isDesignOpen())
        return {};
    if (!m_availableLocations.empty())
        return m_availableLocations;

    std::vector<rpc::LocationInfo> answer;
    const KvServerQueryOutcome outcome =
        runServerQuery(m_manager, QStringLiteral("getAvailableLocations"), true,
                       [&](rpc::ConfiguratorServerThriftIf &server) {
                           server.getLocations(answer, m_device.id().toStdString(), false, {});
                       });
    if (!usable(outcome))
        return {};
    std::vector<KvLocationInfo> locations = locationsFromRpc(answer);
    storeAvailableLocations(locations);
    return locations;
}

// The getAvailableLocations call only fills the listing; its result is discarded. The index maps
// each id to its position and is built once per listing; with duplicate ids, QHash::insert keeps
// the last position. Example: the listing [A, B] gives {A: 0, B: 1}.
KvResultOrError<KvLocationInfo> KvDesignFileDeviceModifier::findLocation(const QString &locationId)
{
    const KvDesignFileManager::ModifierCallScope scope(m_manager);
    getAvailableLocations();
    if (m_locationIndex.isEmpty() && !m_availableLocations.empty()) {
        m_locationIndex.reserve(qsizetype(m_availableLocations.size()));
        for (std::size_t i = 0; i < m_availableLocations.size(); ++i)
            m_locationIndex.insert(m_availableLocations[i].id(), i);
    }
    const auto it = m_locationIndex.constFind(locationId);
    if (it == m_locationIndex.constEnd() || *it >= m_availableLocations.size())
        return makeErrorInfo(tr("Location not found: %1").arg(locationId));
    return m_availableLocations[*it];
}

// Not cached. Any failure, NoConnection included, gives an empty string, and an empty location id
// is never sent.
QString KvDesignFileDeviceModifier::getCodePreview(const QString &locationId)
{
    const KvDesignFileManager::ModifierCallScope scope(m_manager);
    if (locationId.isEmpty() || !isDesignOpen())
        return {};
    std::string answer;
    const KvServerQueryOutcome outcome = runServerQuery(
        m_manager, QStringLiteral("getCodePreview"), true,
        [&](rpc::ConfiguratorServerThriftIf &server) { server.getCodePreview(answer, m_device.makeRpcLocationInfo(locationId)); });
    return outcome == KvServerQueryOutcome::Answered ? fromUtf8(answer) : QString();
}

// Served from the entry when its Aliases flag is set. A fresh answer, even an empty one under
// NoConnection, stays cached until the location's entry is erased.
QStringList KvDesignFileDeviceModifier::getAliases(const QString &locationId)
{
    const KvDesignFileManager::ModifierCallScope scope(m_manager);
    if (!isDesignOpen())
        return {};
    if (const KvLocationCacheEntry *entry = cachedEntry(locationId); entry && entry->has(KvLocationCacheEntry::Aliases))
        return entry->aliases;

    std::vector<std::string> answer;
    const KvServerQueryOutcome outcome = runServerQuery(
        m_manager, QStringLiteral("getAliases"), true,
        [&](rpc::ConfiguratorServerThriftIf &server) { server.getAliases(answer, m_device.makeRpcLocationInfo(locationId)); });
    if (!usable(outcome))
        return {};
    QStringList aliases;
    aliases.reserve(qsizetype(answer.size()));
    for (const std::string &alias : answer)
        aliases.append(fromUtf8(alias));
    KvLocationCacheEntry &entry = cacheEntry(locationId);
    entry.flags |= KvLocationCacheEntry::Aliases;
    entry.aliases = aliases;
    return aliases;
}

QString KvDesignFileDeviceModifier::getDefaultName(const QString &locationId)
{
    const KvDesignFileManager::ModifierCallScope scope(m_manager);
    if (!isDesignOpen())
        return {};
    std::string answer;
    const KvServerQueryOutcome outcome = runServerQuery(
        m_manager, QStringLiteral("getDefaultName"), true,
        [&](rpc::ConfiguratorServerThriftIf &server) { server.getDefaultName(answer, m_device.makeRpcLocationInfo(locationId)); });
    return outcome == KvServerQueryOutcome::Answered ? fromUtf8(answer) : QString();
}

// A behavior key from the back end is kept only when it is 1, 2 or 4; any other key is folded into
// 0. Empty texts are dropped, so a key whose texts are all empty does not appear. Example: {1:
// [a], 3: [b], 7: [empty]} becomes {0: [b], 1: [a]}. The result is cached under LockReasons.
std::map<int, QStringList> KvDesignFileDeviceModifier::getLockReason(const QString &locationId)
{
    const KvDesignFileManager::ModifierCallScope scope(m_manager);
    if (!isDesignOpen())
        return {};
    if (const KvLocationCacheEntry *entry = cachedEntry(locationId);
        entry && entry->has(KvLocationCacheEntry::LockReasons))
        return entry->lockReasons;

    std::map<int32_t, std::vector<std::string>> answer;
    const KvServerQueryOutcome outcome = runServerQuery(
        m_manager, QStringLiteral("getLockReason"), true,
        [&](rpc::ConfiguratorServerThriftIf &server) { server.getLockReasons(answer, m_device.makeRpcLocationInfo(locationId)); });
    if (!usable(outcome))
        return {};
    std::map<int, QStringList> reasons;
    for (const auto &[behavior, texts] : answer) {
        const int key = (behavior == 1 || behavior == 2 || behavior == 4) ? behavior : 0;
        for (const std::string &text : texts) {
            if (!text.empty())
                reasons[key].append(fromUtf8(text));
        }
    }
    KvLocationCacheEntry &entry = cacheEntry(locationId);
    entry.flags |= KvLocationCacheEntry::LockReasons;
    entry.lockReasons = reasons;
    return reasons;
}

// Cached under PersonalityTemplates in the back end's order, an empty list included, until the
// location's entry is erased.
std::vector<KvPersonalityTemplate> KvDesignFileDeviceModifier::getPersonalityTemplates(const QString &locationId)
{
    const KvDesignFileManager::ModifierCallScope scope(m_manager);
    if (const KvLocationCacheEntry *entry = cachedEntry(locationId);
        entry && entry->has(KvLocationCacheEntry::PersonalityTemplates))
        return entry->personalityTemplates;

    std::vector<rpc::PersonalityTemplate> answer;
    const KvServerQueryOutcome outcome =
        runServerQuery(m_manager, QStringLiteral("getPersonalityTemplates"), true,
                       [&](rpc::ConfiguratorServerThriftIf &server) {
                           server.getPersonalityTemplateChoices(answer, m_device.makeRpcLocationInfo(locationId));
                       });
    if (!usable(outcome))
        return {};
    std::vector<KvPersonalityTemplate> templates;
    templates.reserve(answer.size());
    for (const rpc::PersonalityTemplate &personalityTemplate : answer)
        templates.emplace_back(personalityTemplate);
    KvLocationCacheEntry &entry = cacheEntry(locationId);
    entry.flags |= KvLocationCacheEntry::PersonalityTemplates;
    entry.personalityTemplates = templates;
    return templates;
}

// True only for an open design whose location has at least one template.
bool KvDesignFileDeviceModifier::hasPersonalityTemplates(const QString &locationId)
{
    const KvDesignFileManager::ModifierCallScope scope(m_manager);
    return isDesignOpen() && !getPersonalityTemplates(locationId).empty();
}

// stable_sort keeps the back end's order among templates whose display names compare equal.
QList<ZelParamChoiceEntryView> KvDesignFileDeviceModifier::getPersonalityChoices(const QString &locationId)
{
    const KvDesignFileManager::ModifierCallScope scope(m_manager);
    std::vector<KvPersonalityTemplate> templates = getPersonalityTemplates(locationId);
    std::stable_sort(templates.begin(), templates.end(),
                     [](const KvPersonalityTemplate &a, const KvPersonalityTemplate &b) {
                         return naturalCompare(a.displayName(), b.displayName()) < 0;
                     });
    QList<ZelParamChoiceEntryView> choices;
    choices.reserve(qsizetype(templates.size()));
    for (const KvPersonalityTemplate &personalityTemplate : templates)
        choices.append(personalityTemplate.toChoiceEntry());
    return choices;
}

// For each personality name taken from a template id, keeps the template whose version compares
// highest under naturalCompare; on equal versions the first one seen stays. Templates without a
// name are left out, and the choices come out ordered by name through std::map. Example: two
// templates of one name whose versions compare v1 < v2 give a single choice, the v2 template.
QList<ZelParamChoiceEntryView> KvDesignFileDeviceModifier::getLatestPersonalityChoices(const QString &locationId)
{
    const KvDesignFileManager::ModifierCallScope scope(m_manager);
    std::map<QString, KvPersonalityTemplate> latest;
    for (const KvPersonalityTemplate &personalityTemplate : getPersonalityTemplates(locationId)) {
        const QString name = personalityNameFromId(personalityTemplate);
        if (name.isEmpty())
            continue;
        const auto it = latest.find(name);
        if (it == latest.end())
            latest.emplace(name, personalityTemplate);
        else if (naturalCompare(personalityVersionFromId(it->second), personalityVersionFromId(personalityTemplate)) < 0)
            it->second = personalityTemplate;
    }
    QList<ZelParamChoiceEntryView> choices;
    for (const auto &[name, personalityTemplate] : latest)
        choices.append(personalityTemplate.toChoiceEntry());
    return choices;
}

// Asks for the full form, which the cache serves only after a fetch that included parameters.
KvResultOrError<KvPersonality> KvDesignFileDeviceModifier::getInstantiatedPersonality(const QString &locationId)
{
    const KvDesignFileManager::ModifierCallScope scope(m_manager);
    return getInstantiatedPersonality(locationId, true);
}

// The cache answers when every wanted flag is set, or when a failure is recorded; a recorded
// failure answers both forms. Otherwise the back end is asked, except for an empty id, which gets
// an error response built here. NoConnection also becomes an error response, and both are cached
// like a back end refusal. ApplicationError and ConnectionFailed return at once and are retried on
// the next call.
KvResultOrError<KvPersonality> KvDesignFileDeviceModifier::getInstantiatedPersonality(const QString &locationId,
                                                                                      bool includeParameters)
{
    const KvDesignFileManager::ModifierCallScope scope(m_manager);
    // Example: without parameters the mask is Personality alone; with them it is
    // Personality|PersonalityWithParams. An entry filled without parameters satisfies only the
    // first form, while one filled with them satisfies both.
    const int wanted = KvLocationCacheEntry::Personality
                       | (includeParameters ? KvLocationCacheEntry::PersonalityWithParams : 0);
    if (const KvLocationCacheEntry *entry = cachedEntry(locationId)) {
        // The Personality flag set with no object means the last fetch failed, and that failure is
        // returned whichever form is asked for.
        const bool cachedFailure = entry->has(KvLocationCacheEntry::Personality) && !entry->personality;
        if ((entry->flags & wanted) == wanted || cachedFailure) {
            if (entry->personality)
                return *entry->personality;
            return makeErrorInfo(fromUtf8(entry->personalityError));
        }
    }

    rpc::PersonalityResponse answer;
    answer.response.type = rpc::ResponseType::OK;
    if (locationId.isEmpty()) {
        answer.response.__set_type(rpc::ResponseType::ERROR);
        answer.response.__set_message(
            tr("getInstantiatedPersonality: \"\" is not a valid location ID").toStdString());
    } else {
        QString exceptionText;
        const KvServerQueryOutcome outcome = runServerQuery(
            m_manager, QStringLiteral("getInstantiatedPersonality"), false,
            [&](rpc::ConfiguratorServerThriftIf &server) {
                server.getInstantiatedPersonality(answer, m_device.makeRpcLocationInfo(locationId), includeParameters);
            },
            &exceptionText);
        switch (outcome) {
        case KvServerQueryOutcome::Answered:
            break;
        case KvServerQueryOutcome::NoConnection:
            answer.response.__set_type(rpc::ResponseType::ERROR);
            answer.response.__set_message(tr("getInstantiatedPersonality: file is not open").toStdString());
            break;
        case KvServerQueryOutcome::ApplicationError:
            return makeErrorInfo(exceptionText);
        case KvServerQueryOutcome::ConnectionFailed:
            return makeErrorInfo(QString());
        }
    }

    // Reached after an answer, after NoConnection or for an empty id. The entry is created if
    // needed and gets the wanted flags before success or failure is known.
    KvLocationCacheEntry &entry = cacheEntry(locationId);
    entry.flags |= wanted;
    if (answer.response.type != rpc::ResponseType::OK) {
        entry.personality.reset();
        QString message = fromUtf8(answer.response.message);
        // The message is copied for the returned error first and only then moved into the entry.
        entry.personalityError = std::move(answer.response.message);
        return makeErrorInfo(std::move(message));
    }
    KvResultOrError<KvPersonality> personality = personalityFromRpc(answer.personality, &m_personalityTemplates);
    if (!personality) {
        // A parameter the views cannot show: the location reads as failed until it changes.
        entry.personality.reset();
        entry.personalityError = personality.error().message().toStdString();
        return makeErrorInfo(personality.error().message());
    }
    // The entry holds its own copy, and the result is returned separately.
    entry.personality = std::make_unique<KvPersonality>(personality.value());
    entry.personalityError.clear();
    // The raw parameters are moved out of the answer only now, after personalityFromRpc has read
    // them. They go to m_personalityTemplates under the template id, together with the cached
    // views.
    m_personalityTemplates.keepShownParameters(answer.personality.personalityTemplate.id,
                                               std::move(answer.personality.parameters),
                                               entry.personality->parameters());
    return personality;
}

// Asked without parameters, so the cheaper cache form is enough; the id is empty on any failure.
QString KvDesignFileDeviceModifier::getPersonalityTemplateId(const QString &locationId)
{
    const KvDesignFileManager::ModifierCallScope scope(m_manager);
    const KvResultOrError<KvPersonality> personality = getInstantiatedPersonality(locationId, false);
    return personality ? personality.value().personalityTemplate().id() : QString();
}

// Uses the same cache form as getPersonalityTemplateId; the file is empty when there is no
// personality.
QString KvDesignFileDeviceModifier::getPersonalityFile(const QString &locationId)
{
    const KvDesignFileManager::ModifierCallScope scope(m_manager);
    const KvResultOrError<KvPersonality> personality = getInstantiatedPersonality(locationId, false);
    return personality ? personality.value().personalityTemplate().file() : QString();
}

// An empty id answers empty without a query, so no error entry is cached under it. A location
// whose personality fails also has no parent here.
QString KvDesignFileDeviceModifier::getParentLocationId(const QString &locationId)
{
    const KvDesignFileManager::ModifierCallScope scope(m_manager);
    if (locationId.isEmpty())
        return {};
    const KvResultOrError<KvPersonality> personality = getInstantiatedPersonality(locationId, false);
    return personality ? personality.value().parentId() : QString();
}

// Example: with parents A→B→C and C parentless, the result is C. With A→B→A, B is taken, then A is
// already seen, so B is returned. A location without a parent is its own root.
QString KvDesignFileDeviceModifier::getRootLocationId(const QString &locationId)
{
    const KvDesignFileManager::ModifierCallScope scope(m_manager);
    // The back end's parents should never lead back, but a loop must not hang the program:
    // the walk ends at the last location before one it has already seen.
    QString root = locationId;
    std::set<QString> seen{root};
    for (QString parent = getParentLocationId(root); !parent.isEmpty(); parent = getParentLocationId(root)) {
        if (!seen.insert(parent).second)
            break;
        root = parent;
    }
    return root;
}

// A cached failed personality counts as disabled. The last fallback treats a fetch that ends with
// error code 0 as enabled.
bool KvDesignFileDeviceModifier::isLocationEnabled(const QString &locationId)
{
    const KvDesignFileManager::ModifierCallScope scope(m_manager);
    // A personality read already answers; otherwise the device's enabled set does, which one
    // call brings for every location.
    if (const KvLocationCacheEntry *entry = cachedEntry(locationId);
        entry && entry->has(KvLocationCacheEntry::Personality))
        return entry->personality != nullptr;
    if (const std::unordered_set<QString> *enabled = enabledLocations())
        return enabled->count(locationId) > 0;
    return getInstantiatedPersonality(locationId, false).error().code() == 0;
}

// The set is kept until a change or clearCaches resets it. The answer is null when a bulk query
// was refused earlier, when there is no connection, or when the call failed.
const std::unordered_set<QString> *KvDesignFileDeviceModifier::enabledLocations()
{
    if (m_enabledLocations)
        return &*m_enabledLocations;
    const KvDesignFileManager::ServerConnection connection = m_manager->serverConnection();
    // The refusal flag is cleared neither by clearCaches nor by handleChangedLocations.
    if (m_enabledLocationsRefused || !connection)
        return nullptr;
    std::set<std::string> answer;
    // Talks to the connection directly rather than through runServerQuery, so each exception kind
    // gets its own handling. TApplicationException must be caught before its base TException, or a
    // refusal would take the fatal path.
    try {
        connection->getEnabledLocations(answer, m_device.id().toStdString());
    } catch (const apache::thrift::TApplicationException &) {
        // A back end without the bulk query: every location is asked on its own, silently.
        m_enabledLocationsRefused = true;
        return nullptr;
    } catch (const apache::thrift::TException &e) {
        // Other failures go to the manager's fatal handler. Nothing is remembered, so the next
        // call tries again.
        m_manager->handleFatalServerException(e);
        return nullptr;
    }
    std::unordered_set<QString> ids;
    ids.reserve(answer.size());
    for (const std::string &id : answer)
        ids.insert(fromUtf8(id));
    m_enabledLocations = std::move(ids);
    return &*m_enabledLocations;
}

// Unlike enabledLocations, this asks the back end on every call and caches nothing. Any outcome
// but Answered, NoConnection included, gives an empty set.
std::set<std::string> KvDesignFileDeviceModifier::getEnabledLocationIds()
{
    const KvDesignFileManager::ModifierCallScope scope(m_manager);
    std::set<std::string> answer;
    const KvServerQueryOutcome outcome = runServerQuery(
        m_manager, QStringLiteral("getEnabledLocationIds"), true,
        [&](rpc::ConfiguratorServerThriftIf &server) { server.getEnabledLocations(answer, m_device.id().toStdString()); });
    return outcome == KvServerQueryOutcome::Answered ? answer : std::set<std::string>();
}

// Each id is fetched with parameters. Failed ones are skipped, and the rest come out in the set's
// id order.
std::vector<KvPersonality> KvDesignFileDeviceModifier::getInstantiatedPersonalities(const std::set<QString> &locationIds)
{
    const KvDesignFileManager::ModifierCallScope scope(m_manager);
    std::vector<KvPersonality> personalities;
    for (const QString &locationId : locationIds) {
        KvResultOrError<KvPersonality> personality = getInstantiatedPersonality(locationId, true);
        if (personality)
            personalities.push_back(std::move(personality).value());
    }
    return personalities;
}

// ---- parameter queries ----

std::vector<ZelParamView> KvDesignFileDeviceModifier::getParameters(const QString &locationId)
{
    // A personality supplies its own parameters; otherwise the back end's parameter documentation
    // is fetched. Only Answered counts there, and a failed conversion is shown to the user when
    // prompts exist.
    const KvDesignFileManager::ModifierCallScope scope(m_manager);
    if (locationId.isEmpty() || !isDesignOpen())
        return {};
    const KvResultOrError<KvPersonality> personality = getInstantiatedPersonality(locationId, true);
    if (personality) {
        const QList<ZelParamView> parameters = personality.value().parameters();
        return std::vector<ZelParamView>(parameters.begin(), parameters.end());
    }

    // Without a personality the parameters' documentation stands in; it is never cached.
    std::vector<rpc::Param> answer;
    const KvServerQueryOutcome outcome = runServerQuery(
        m_manager, QStringLiteral("getParameters"), true,
        [&](rpc::ConfiguratorServerThriftIf &server) { server.getParamDocs(answer, m_device.makeRpcLocationInfo(locationId)); });
    if (outcome != KvServerQueryOutcome::Answered)
        return {};
    const KvResultOrError<QList<ZelParamView>> views = paramViewsFromRpc(answer);
    if (!views) {
        if (KvDesignFileUserPrompts *prompts = userPrompts())
            prompts->showError(views.error().message());
        return {};
    }
    return std::vector<ZelParamView>(views.value().begin(), views.value().end());
}

QString KvDesignFileDeviceModifier::getParameterViewValue(const QString &locationId, const QString &paramId)
{
    // Empty when the personality fails or has no parameter with this id; the value comes from the
    // parameter's view.
    const KvDesignFileManager::ModifierCallScope scope(m_manager);
    const KvResultOrError<KvPersonality> personality = getInstantiatedPersonality(locationId, true);
    if (!personality)
        return {};
    const std::optional<ZelParamView> view = personality.value().findParameter(paramId);
    return view ? view->value() : QString();
}

QString KvDesignFileDeviceModifier::getParameterValue(const QString &locationId, const QString &paramId)
{
    // Reads through the personality's parameterValue rather than through a view, and is empty when
    // the personality fails.
    const KvDesignFileManager::ModifierCallScope scope(m_manager);
    const KvResultOrError<KvPersonality> personality = getInstantiatedPersonality(locationId, true);
    return personality ? personality.value().parameterValue(paramId) : QString();
}

// ---- memory regions, routes and resources ----

KvResultOrError<QList<ZelMemoryRegion>> KvDesignFileDeviceModifier::getMemoryRegions()
{
    // Four steps run in order, and the first failure ends the call: a server connection, the
    // device found in the catalog by its MPN, the device's cores, then the query. Messages built
    // here name the query. A success with no regions still returns success.
    const KvDesignFileManager::ModifierCallScope scope(m_manager);
    QString error;
    QList<ZelMemoryRegion> regions;
    if (!m_manager->serverConnection()) {
        error = tr("getMemoryRegions: file is not open");
    } else {
        IKvDcCatalog *catalog = deviceCatalog();
        KvDcDevice *device = catalog ? catalog->findDevice(m_device.mpn()) : nullptr;
        if (!device) {
            error = tr("getMemoryRegions: %1")
                        .arg(tr("The device catalog has no device \"%1\".").arg(m_device.mpn()));
        } else if (const KvResultOrError<std::vector<KvDcCore>> cores = deviceCores(*device); !cores) {
            error = tr("getMemoryRegions: %1").arg(cores.error().message());
        } else {
            std::vector<rpc::MemoryRegion> answer;
            const KvServerQueryOutcome outcome = runServerQuery(
                m_manager, QStringLiteral("getMemoryRegions"), false,
                [&](rpc::ConfiguratorServerThriftIf &server) {
                    server.getMemoryRegions(answer, m_device.id().toStdString());
                },
                &error);
            // A failed query keeps its exception text; when there is none, a generic message is
            // used.
            if (outcome == KvServerQueryOutcome::Answered)
                regions = memoryRegionsFromRpc(cores.value(), answer);
            else if (error.isEmpty())
                error = tr("getMemoryRegions: the back end did not answer");
        }
    }
    if (!error.isEmpty())
        return makeErrorInfo(error);
    return KvResultOrError<QList<ZelMemoryRegion>>(KvErrorInfo::success(), regions);
}

// A default KvLocationInfo stands for any failure.
KvLocationInfo KvDesignFileDeviceModifier::getMemoryLocation()
{
    const KvDesignFileManager::ModifierCallScope scope(m_manager);
    rpc::LocationInfo answer;
    const KvServerQueryOutcome outcome = runServerQuery(
        m_manager, QStringLiteral("getMemoryLocation"), false,
        [&](rpc::ConfiguratorServerThriftIf &server) { server.getMemoryLocation(answer, m_device.id().toStdString()); });
    return outcome == KvServerQueryOutcome::Answered ? KvLocationInfo(answer) : KvLocationInfo();
}

KvRouteData KvDesignFileDeviceModifier::getRouteData()
{
    const KvDesignFileManager::ModifierCallScope scope(m_manager);
    rpc::RouteResult answer;
    answer.response.type = rpc::ResponseType::OK;
    QString exceptionText;
    const KvServerQueryOutcome outcome = runServerQuery(
        m_manager, QStringLiteral("getRouteData"), false,
        [&](rpc::ConfiguratorServerThriftIf &server) { server.getRouteData(answer, m_device.id().toStdString()); },
        &exceptionText);

    KvRouteData data;
    switch (outcome) {
    case KvServerQueryOutcome::Answered:
        break;
    case KvServerQueryOutcome::NoConnection:
        data.error = makeErrorInfo(tr("getRouteData: file not open"));
        return data;
    case KvServerQueryOutcome::ApplicationError:
    case KvServerQueryOutcome::ConnectionFailed:
        // A call that failed has no routes to offer; it must not read as an empty success.
        data.error = makeErrorInfo(exceptionText.isEmpty() ? tr("getRouteData: the back end did not answer")
                                                           : exceptionText);
        return data;
    }
    // A refusal records its message but does not stop the routes that came with the answer from
    // being copied.
    if (answer.response.type != rpc::ResponseType::OK)
        data.error = makeErrorInfo(fromUtf8(answer.response.message));
    data.routes.reserve(answer.routes.size());
    for (const rpc::Route &route : answer.routes)
        data.routes.push_back(routeInfoFromRpc(route));
    return data;
}

void KvDesignFileDeviceModifier::enableResources(const QStringList &names, std::vector<KvLocationInfo> &out,
                                                 bool checkLocks)
{
    // Collects into out every location, reached breadth first from the listing's roots, that
    // offers a template whose name from the id matches one of names, both sides case-folded by
    // toUpper. The visitor always answers false, so the whole tree is walked. out is appended to,
    // not cleared, so anything already in it counts as found.
    const KvDesignFileManager::ModifierCallScope scope(m_manager);
    QSet<QString> wanted;
    for (const QString &name : names)
        wanted.insert(name.toUpper());

    QStringList lockMessages;
    walkBreadthFirst(getAvailableLocations(), [&](const KvLocationInfo &location) {
        const std::vector<KvPersonalityTemplate> templates = getPersonalityTemplates(location.id());
        const bool matches = std::any_of(templates.begin(), templates.end(), [&](const KvPersonalityTemplate &t) {
            return wanted.contains(personalityNameFromId(t).toUpper());
        });
        if (!matches)
            return false;
        if (!checkLocks) {
            out.push_back(location);
            return false;
        }
        // With lock checks, kind 4 reasons win over kind 2. A location with either is left out and
        // only the first of the two is collected; reasons of other kinds do not block. Example:
        // the reasons {2: [b], 4: [a]} collect a and skip the location.
        const std::map<int, QStringList> reasons = getLockReason(location.id());
        const QString contents = joinLockReasons(reasons, 4);
        const QString disabled = joinLockReasons(reasons, 2);
        if (!contents.isEmpty())
            lockMessages.append(contents);
        else if (!disabled.isEmpty())
            lockMessages.append(disabled);
        else
            out.push_back(location);
        return false;
    });

    // The prompt appears only when nothing at all was found and something was held back by locks.
    if (out.empty() && !lockMessages.isEmpty()) {
        if (KvDesignFileUserPrompts *prompts = userPrompts())
            prompts->showErrorWithInfo(
                tr("The only resources found to configure have read-only contents or cannot be enabled."),
                KvDesignFileUserPrompts::foreignText(uniqueTexts(lockMessages).join(QStringLiteral("\n\n"))));
    }
}

// Checks locks, so the prompt may appear.
void KvDesignFileDeviceModifier::enableResources(const QStringList &names, std::vector<KvLocationInfo> &out)
{
    const KvDesignFileManager::ModifierCallScope scope(m_manager);
    enableResources(names, out, true);
}

void KvDesignFileDeviceModifier::enableResource(const QString &name, std::vector<KvLocationInfo> &out,
                                                bool checkLocks)
{
    const KvDesignFileManager::ModifierCallScope scope(m_manager);
    enableResources(QStringList{name}, out, checkLocks);
}

void KvDesignFileDeviceModifier::enableResource(const QString &name, std::vector<KvLocationInfo> &out)
{
    const KvDesignFileManager::ModifierCallScope scope(m_manager);
    enableResource(name, out, true);
}

// Lock checks apply. An id found twice keeps its first location, because emplace never overwrites.
std::map<QString, KvLocationInfo> KvDesignFileDeviceModifier::findResourceLocations(const QStringList &names)
{
    const KvDesignFileManager::ModifierCallScope scope(m_manager);
    std::vector<KvLocationInfo> found;
    enableResources(names, found, true);
    std::map<QString, KvLocationInfo> byId;
    for (const KvLocationInfo &location : found)
        byId.emplace(location.id(), location);
    return byId;
}

// ---- diagrams ----

QStringList KvDesignFileDeviceModifier::emptyListQuery(bool, bool, const QString &)
{
    // Ignores its arguments and always answers an empty list.
    return {};
}

std::shared_ptr<KvDiagramShapeData> KvDesignFileDeviceModifier::getDiagramShapeData(const QString &resourceId,
                                                                                    const QString &diagramType,
                                                                                    bool requiresRoutingData)
{
    // The key covers resource, diagram type and routing flag, so the same resource with and
    // without routing data is cached apart. A failed fetch stores nothing, so the next call asks
    // again.
    const KvDesignFileManager::ModifierCallScope scope(m_manager);
    const KvDiagramKey key{resourceId, diagramType, requiresRoutingData};
    if (auto cached = m_diagramCache.shapeData(key))
        return *cached;
    if (!fetchDiagram(key, QStringLiteral("getDiagramShapeData")))
        return nullptr;
    return m_diagramCache.shapeData(key).value_or(nullptr);
}

KvDiagramJson KvDesignFileDeviceModifier::getDiagramJSON(const QString &resourceId, const QString &diagramType,
                                                         bool requiresRoutingData)
{
    // Shares the key and fetchDiagram with getDiagramShapeData; after the record is stored, the
    // JSON is read back through the cache, and a default KvDiagramJson stands for failure.
    const KvDesignFileManager::ModifierCallScope scope(m_manager);
    const KvDiagramKey key{resourceId, diagramType, requiresRoutingData};
    if (auto cached = m_diagramCache.json(key))
        return *cached;
    if (!fetchDiagram(key, QStringLiteral("getDiagramJSON")))
        return KvDiagramJson();
    return m_diagramCache.json(key).value_or(KvDiagramJson());
}

void KvDesignFileDeviceModifier::storeDiagramData(const KvDiagramKey &key, const rpc::DiagramShapesAndText &record)
{
    m_diagramCache.store(key, record);
}

bool KvDesignFileDeviceModifier::fetchDiagram(const KvDiagramKey &key, const QString &queryName)
{
    // Opens no scope of its own; both callers hold one. Returns whether a record was stored.
    rpc::DiagramShapesAndText record;
    const KvServerQueryOutcome outcome =
        runServerQuery(m_manager, queryName, true, [&](rpc::ConfiguratorServerThriftIf &server) {
            server.getDiagramShapesAndText(record, m_device.id().toStdString(), key.resourceId.toStdString(),
                                           key.diagramType.toStdString(), key.requiresRoutingData);
        });
    // Without a connection the empty record is kept like an answer.
    if (!usable(outcome))
        return false;
    storeDiagramData(key, record);
    return true;
}

// ---- notices ----

QList<KvNotice> KvDesignFileDeviceModifier::getDeviceNotices(const QList<KvNotice> &notices)
{
    // Collects the notices filed under no location: first those under no device, then those under
    // this device. An empty device id is skipped the second time so the same group is not added
    // twice.
    const KvDesignFileManager::ModifierCallScope scope(m_manager);
    const KvNoticeTable table = noticesByDeviceAndLocation(notices);
    QList<KvNotice> result;
    auto appendFiledUnder = [&](const QString &deviceId) {
        const auto device = table.find(deviceId);
        if (device == table.end())
            return;
        if (const auto location = device->second.find(QString()); location != device->second.end())
            result.append(location->second);
    };
    appendFiledUnder(QString());
    if (!m_device.id().isEmpty())
        appendFiledUnder(m_device.id());
    return result;
}

QList<KvNotice> KvDesignFileDeviceModifier::getResourceNotices(const QList<KvNotice> &notices,
                                                                const QStringList &names)
{
    // Finds the locations without lock checks, so locked ones count and no prompt is shown. It
    // then adds the notices filed under this device and each found location, in walk order.
    // Notices under no device or under no location are not included.
    const KvDesignFileManager::ModifierCallScope scope(m_manager);
    std::vector<KvLocationInfo> found;
    enableResources(names, found, false);
    const KvNoticeTable table = noticesByDeviceAndLocation(notices);
    QList<KvNotice> result;
    const auto device = table.find(m_device.id());
    if (device == table.end())
        return result;
    for (const KvLocationInfo &location : found) {
        if (const auto filed = device->second.find(location.id()); filed != device->second.end())
            result.append(filed->second);
    }
    return result;
}

QList<KvNotice> KvDesignFileDeviceModifier::getResourceNotices(const QList<KvNotice> &notices, const QString &name)
{
    const KvDesignFileManager::ModifierCallScope scope(m_manager);
    return getResourceNotices(notices, QStringList{name});
}

// ---- edits ----

KvErrorInfo KvDesignFileDeviceModifier::runCommand(std::unique_ptr<KvDesignFileUndoCommand> command)
{
    // The poll signal follows every command, failed ones too, so listeners can fetch what the back
    // end reports.
    const KvErrorInfo result = KvDesignFileUndoCommand::run(m_manager, std::move(command));
    emit pollServerNotifications();
    return result;
}

void KvDesignFileDeviceModifier::refreshLocation(const QString &locationId)
{
    // Feeds a one-location change to the manager as if the back end had reported it, so it travels
    // the same path as server changes.
    KvDeviceChanges changes;
    changes.deviceId = m_device.id().toStdString();
    changes.changedLocations.insert(locationId);
    m_manager->forwardServerChanges(changes);
}

KvErrorInfo KvDesignFileDeviceModifier::setMemoryRegions(std::unique_ptr<KvLocation> location,
                                                         QList<ZelMemoryRegion> regions)
{
    const KvDesignFileManager::ModifierCallScope scope(m_manager);
    return runCommand(std::make_unique<KvSetMemoryRegionsUndoCommand>(m_manager, m_device.id(), std::move(location),
                                                                      std::move(regions)));
}

KvErrorInfo KvDesignFileDeviceModifier::requestResetParameters(std::unique_ptr<KvLocation> location,
                                                               const QString &locationId, const QString &displayText)
{
    // The reset needs the current template id, so the personality is read first, without
    // parameters. Its error is returned as it is, or a no-personality message when there is no
    // error to return.
    const KvDesignFileManager::ModifierCallScope scope(m_manager);
    const KvResultOrError<KvPersonality> personality = getInstantiatedPersonality(locationId, false);
    if (!personality)
        return personality.isError() ? personality.error() : makeErrorInfo(tr("'%1' has no personality.").arg(displayText));
    return runCommand(std::make_unique<KvResetParametersUndoCommand>(
        m_manager, m_device.id(), tr("Reset '%1' Parameters").arg(displayText), std::move(location), locationId,
        displayText, personality.value().personalityTemplate().id()));
}

bool KvDesignFileDeviceModifier::updateRoute(std::unique_ptr<KvLocation> location, const KvRouteUpdate &update)
{
    return updateRoute(std::move(location), update, true);
}

bool KvDesignFileDeviceModifier::updateRoute(std::unique_ptr<KvLocation> location, const KvRouteUpdate &update,
                                             bool reportFailure)
{
    // Success comes back as true. A failure shows a prompt only when reportFailure is set; the
    // two-argument form always reports.
    const KvDesignFileManager::ModifierCallScope scope(m_manager);
    const KvErrorInfo result =
        runCommand(std::make_unique<KvRouteUndoCommand>(m_manager, m_device.id(), std::move(location), update));
    if (result.isError() && reportFailure)
        userPrompts()->showErrorWithInfo(tr("Error updating route."),
                                         KvDesignFileUserPrompts::foreignText(result.message()));
    return result.isSuccess();
}

KvErrorInfo KvDesignFileDeviceModifier::pastePersonality(std::unique_ptr<KvLocation> location, const QString &undoText,
                                                         const QString &locationId, const QString &displayText,
                                                         const QMimeData *data)
{
    // Nothing runs unless the clipboard data parses whole and names a template. The undo command
    // then applies the parsed settings to the location.
    const KvDesignFileManager::ModifierCallScope scope(m_manager);
    KvPersonalityClipboardData parsed;
    try {
        parsed = KvPersonalityClipboardData(data);
    } catch (const std::domain_error &e) {
        // Content that cannot be read whole changes nothing.
        return makeErrorInfo(QString::fromUtf8(e.what()));
    }
    // Data without a personality format is not copied settings at all.
    if (parsed.templateId.isEmpty())
        return makeErrorInfo(QStringLiteral("Unrecognized clipboard data format"));
    return runCommand(std::make_unique<KvUpdateLocationUndoCommand>(m_manager, m_device.id(), undoText,
                                                                    std::move(location), locationId, displayText,
                                                                    std::move(parsed)));
}

KvErrorInfo KvDesignFileDeviceModifier::enablePersonality(std::unique_ptr<KvLocation> location,
                                                          const QString &locationId, const QString &displayText)
{
    return enablePersonality(std::move(location), locationId, displayText, QString());
}

KvErrorInfo KvDesignFileDeviceModifier::enablePersonality(std::unique_ptr<KvLocation> location,
                                                          const QString &locationId, const QString &displayText,
                                                          const QString &templateId)
{
    // An empty templateId picks from the latest choices. With none, an error is shown and nothing
    // is applied; with one, it is used without asking; with several, they are offered to the user.
    // An empty pick applies nothing and still returns success.
    const KvDesignFileManager::ModifierCallScope scope(m_manager);
    QString chosen = templateId;
    if (chosen.isEmpty()) {
        const QList<ZelParamChoiceEntryView> choices = getLatestPersonalityChoices(locationId);
        if (choices.isEmpty()) {
            userPrompts()->showErrorWithInfo(
                KvDesignFileUserPrompts::foreignText(tr("Error enabling '%1'.").arg(displayText)),
                tr("No personality templates available."));
        } else if (choices.size() == 1) {
            chosen = choices.first().id();
        } else {
            chosen = userPrompts()->selectChoiceEntry(
                tr("'%1' supports multiple personalities. Select the one that should be enabled here.")
                    .arg(displayText),
                choices);
        }
    }

    KvErrorInfo result = KvErrorInfo::success();
    if (!chosen.isEmpty()) {
        result = m_manager->applyFixit(std::move(location),
                                       makeEnablePersonalityFixit(m_device.id(), locationId, displayText, chosen,
                                                                  tr("'%1' Enabled").arg(displayText)));
    }
    // The panel showed the location as enabled before asking; let it show the real state.
    if (chosen.isEmpty() || result.isError())
        refreshLocation(locationId);
    return result;
}

KvErrorInfo KvDesignFileDeviceModifier::disablePersonality(std::unique_ptr<KvLocation> location,
                                                           const QString &locationId, const QString &displayText)
{
    // On failure the location is refreshed so the panel shows its real state; the poll signal
    // follows either way.
    const KvDesignFileManager::ModifierCallScope scope(m_manager);
    const KvErrorInfo result = m_manager->applyFixit(
        std::move(location), makeDisableFixit(m_device.id(), locationId, displayText, displayText));
    if (result.isError())
        refreshLocation(locationId);
    emit pollServerNotifications();
    return result;
}

KvErrorInfo KvDesignFileDeviceModifier::setAliases(std::unique_ptr<KvLocation> location, const QString &locationId,
                                                   const QString &displayText, QStringList aliases)
{
    const KvDesignFileManager::ModifierCallScope scope(m_manager);
    return runCommand(std::make_unique<KvUpdateAliasesUndoCommand>(m_manager, m_device.id(), std::move(location),
                                                                   locationId, displayText, std::move(aliases)));
}

KvErrorInfo KvDesignFileDeviceModifier::changePersonality(std::unique_ptr<KvLocation> location,
                                                          const QString &locationId, const QString &displayText,
                                                          const QString &templateId)
{
    const KvDesignFileManager::ModifierCallScope scope(m_manager);
    // The current settings give the instance id the new personality keeps.
    const std::unique_ptr<QMimeData> current(copyPersonality(locationId));
    // copyPersonality's result is owned here and freed on return. If it cannot be parsed, a
    // default request is used. The parameters are cleared, so only the new template id and the
    // fields kept from the copy reach the undo command.
    KvPersonalityClipboardData request;
    try {
        request = KvPersonalityClipboardData(current.get());
    } catch (const std::domain_error &) {
        request = KvPersonalityClipboardData();
    }
    request.templateId = templateId;
    request.parameters.clear();
    return runCommand(std::make_unique<KvUpdateLocationUndoCommand>(
        m_manager, m_device.id(), tr("'%1' Personality Changed").arg(displayText), std::move(location), locationId,
        displayText, std::move(request)));
}

KvErrorInfo KvDesignFileDeviceModifier::setParameterValue(std::unique_ptr<KvLocation> location,
                                                          const QString &locationId, const QString &locationDisplay,
                                                          const QString &paramId, const QString &paramDisplay,
                                                          const QString &value)
{
    // Goes through a fix-it of the manager rather than an undo command, so no poll signal is
    // emitted here.
    const KvDesignFileManager::ModifierCallScope scope(m_manager);
    return m_manager->applyFixit(std::move(location),
                                 makeChangePersonalityFixit(m_device.id(), locationId, locationDisplay, paramId, value,
                                                            paramDisplay, tr("'%1' Changed").arg(paramDisplay)));
}

KvErrorInfo KvDesignFileDeviceModifier::setParameters(std::unique_ptr<KvLocation> location, const QString &locationId,
                                                      const QString &displayText,
                                                      std::map<std::string, std::string> values)
{
    const KvDesignFileManager::ModifierCallScope scope(m_manager);
    return runCommand(std::make_unique<KvSetParametersUndoCommand>(m_manager, m_device.id(), std::move(location),
                                                                   locationId, displayText, std::move(values)));
}

// ---- direct changes ----

template <typename Call>
KvErrorInfo KvDesignFileDeviceModifier::sendDirectly(const QString &name,
                                                     const std::function<QString(const QString &)> &refusal,
                                                     Call &&call)
{
    // Fails early without a connection and returns the exception text when the query did not
    // answer. It succeeds on an OK response. Otherwise it shows the text that refusal builds, when
    // refusal is given and prompts exist, and returns the back end's message.
    const KvDesignFileManager::ModifierCallScope scope(m_manager);
    if (!m_manager->serverConnection())
        return makeErrorInfo(tr("%1: file not open").arg(name));
    rpc::Response response;
    QString exceptionText;
    const KvServerQueryOutcome outcome = runServerQuery(
        m_manager, name, false, [&](rpc::ConfiguratorServerThriftIf &server) { call(server, response); },
        &exceptionText);
    // An exception has been shown or taken the fatal road already.
    if (outcome != KvServerQueryOutcome::Answered)
        return makeErrorInfo(exceptionText);
    if (response.type == rpc::ResponseType::OK)
        return KvErrorInfo::success();
    const QString message = fromUtf8(response.message);
    if (refusal && userPrompts())
        userPrompts()->showError(KvDesignFileUserPrompts::foreignText(refusal(message)));
    return makeErrorInfo(message);
}

KvErrorInfo KvDesignFileDeviceModifier::applyFixitDirectly(const KvFixit &fixit)
{
    // Only four fix-it kinds apply here. Disabling sends a default template, which
    // updateInstantiatedPersonality turns into a request with neither id nor file set. The poll
    // signal follows every outcome.
    const KvDesignFileManager::ModifierCallScope scope(m_manager);
    KvErrorInfo result = KvErrorInfo::success();
    switch (fixit.action()) {
    case KvFixitAction::ENABLE_BLOCK:
        result = updateInstantiatedPersonality(fixit.locationId(), fixit.personalityTemplate());
        break;
    case KvFixitAction::DISABLE_BLOCK:
        result = updateInstantiatedPersonality(fixit.locationId(), KvPersonalityTemplate());
        break;
    case KvFixitAction::PARAMETER_VALUE:
        result = setParameterDirectly(fixit.locationId(), fixit.paramId(), fixit.paramValue());
        break;
    case KvFixitAction::SET_ALIAS:
        result = setAliasesDirectly(fixit.locationId(), fixit.aliases());
        break;
    default:
        // A device change concerns the whole design, not this device.
        result = makeErrorInfo(tr("A fix-it of kind %1 cannot be applied to one device.").arg(int(fixit.action())));
        break;
    }
    emit pollServerNotifications();
    return result;
}

KvErrorInfo KvDesignFileDeviceModifier::setAliasesDirectly(const QString &locationId, const QStringList &aliases)
{
    // The aliases are converted one by one and sent in their given order.
    std::vector<std::string> list;
    for (const QString &alias : aliases)
        list.push_back(alias.toStdString());
    return sendDirectly(
        QStringLiteral("setAliases"),
        [](const QString &message) { return tr("Error setting aliases.\n%1").arg(message); },
        [&](rpc::ConfiguratorServerThriftIf &server, rpc::Response &response) {
            server.setAliases(response, m_device.makeRpcLocationInfo(locationId), list);
        });
}

KvErrorInfo KvDesignFileDeviceModifier::setParameterDirectly(const QString &locationId, const QString &paramId,
                                                             const QString &value)
{
    // A one-entry map carries the single parameter, and a refusal prompt names the parameter id.
    const std::map<std::string, std::string> values{{paramId.toStdString(), value.toStdString()}};
    return sendDirectly(
        QStringLiteral("setParameter"),
        [&paramId](const QString &message) { return tr("Error setting parameter.\n[%1, %2]").arg(paramId, message); },
        [&](rpc::ConfiguratorServerThriftIf &server, rpc::Response &response) {
            server.setParameters(response, m_device.makeRpcLocationInfo(locationId), values);
        });
}

KvErrorInfo KvDesignFileDeviceModifier::updateInstantiatedPersonality(const QString &locationId,
                                                                      const KvPersonalityTemplate &personalityTemplate)
{
    // Only non-empty fields are set through __set_, so their Thrift isset flags mark them as
    // present; an empty template sends a request with neither field.
    rpc::PersonalityTemplate request;
    if (!personalityTemplate.id().isEmpty())
        request.__set_id(personalityTemplate.id().toStdString());
    if (!personalityTemplate.file().isEmpty())
        request.__set_file(personalityTemplate.file().toStdString());
    return sendDirectly(
        QStringLiteral("updateInstantiatedPersonality"),
        [](const QString &message) { return tr("Error updating personality.\n%1").arg(message); },
        [&](rpc::ConfiguratorServerThriftIf &server, rpc::Response &response) {
            server.setPersonalityTemplate(response, m_device.makeRpcLocationInfo(locationId), request);
        });
}

KvErrorInfo KvDesignFileDeviceModifier::updateRouteDirectly(const KvRouteUpdate &update)
{
    // With no refusal callback, a back end refusal shows no prompt and only the error is returned.
    const rpc::RouteUpdate request = toThriftRouteUpdate(update);
    return sendDirectly(QStringLiteral("updateRoute"), nullptr,
                        [&](rpc::ConfiguratorServerThriftIf &server, rpc::Response &response) {
                            server.performRouteUpdate(response, m_device.id().toStdString(), request);
                        });
}

// ---- personality clipboard ----

bool KvDesignFileDeviceModifier::canPastePersonality(const QMimeData *data, const QString &locationId)
{
    // False for null data, for a closed design or a location without templates, and for clipboard
    // data that names no template. Otherwise the named id must exactly equal one of the location's
    // template ids.
    const KvDesignFileManager::ModifierCallScope scope(m_manager);
    if (!data || !hasPersonalityTemplates(locationId))
        return false;
    const QString templateId = personalityTemplateIdFromMimeData(data);
    if (templateId.isEmpty())
        return false;
    const std::vector<KvPersonalityTemplate> templates = getPersonalityTemplates(locationId);
    return std::any_of(templates.begin(), templates.end(),
                       [&templateId](const KvPersonalityTemplate &t) { return t.id() == templateId; });
}

QMimeData *KvDesignFileDeviceModifier::copyPersonality(const QString &locationId)
{
    // A cheap probe without parameters rules out locations whose personality fails before the
    // focus is disturbed; the full personality is then fetched with parameters. The caller owns
    // the returned object, as changePersonality shows by holding it in a unique_ptr.
    const KvDesignFileManager::ModifierCallScope scope(m_manager);
    if (getInstantiatedPersonality(locationId, false).error().code() != 0)
        return emptyPersonalityMimeData();
    // An editor that commits its text when it loses the focus delivers its value first.
    if (QWidget *focused = QApplication::focusWidget()) {
        focused->clearFocus();
        focused->setFocus(Qt::OtherFocusReason);
    }
    const KvResultOrError<KvPersonality> personality = getInstantiatedPersonality(locationId, true);
    if (!personality)
        return emptyPersonalityMimeData();
    return personalityToMimeData(personality.value());
}

// ---- notices of the manager ----

QList<KvNotice> KvDesignFileDeviceModifier::getDeviceNotices()
{
    // Uses the manager's current notices.
    const KvDesignFileManager::ModifierCallScope scope(m_manager);
    return getDeviceNotices(m_manager->notices());
}

QList<KvNotice> KvDesignFileDeviceModifier::getResourceNotices(const QString &name)
{
    const KvDesignFileManager::ModifierCallScope scope(m_manager);
    return getResourceNotices(m_manager->notices(), name);
}

} // namespace velden::config_toolkit
