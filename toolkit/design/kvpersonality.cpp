/*
 * Builds KvPersonality objects from back-end personality records and answers parameter lookups on
 * them. personalityFromRpc converts the shown parameters, reusing the views the cache kept for the
 * template's previous personality. It then converts the full list, reusing the shown views, and
 * maps the exposed members to texts that share the converted ids and values.
 * KvPersonalityTemplateCache keeps one entry per template id and converts the template again only
 * when its display name or file changes. The cache holds shown records only after a caller passes
 * them to keepShownParameters; personalityFromRpc only reads them. Each lookup index on a
 * personality is built on its first use.
 */
#include "toolkit/design/kvpersonality.h"

#include "rpc/gen/configurator_types.h"
#include "toolkit/design/kvparamviewfromrpc.h"

#include <algorithm>
#include <map>
#include <numeric>
#include <string>
#include <vector>

namespace velden::config_toolkit {

namespace rpc = velden::config_hw::rpcapi;

namespace {

// "dev#gain" gives "gain", "a#b#c" gives "b#c", and an id without '#' is returned whole.
QString shortIdOf(const QString &id)
{
    const qsizetype hash = id.indexOf(QLatin1Char('#'));
    return hash < 0 ? id : id.mid(hash + 1);
}

// A later insert of the same key overwrites, so the last parameter wins: an "x" at positions 2 and
// 5 indexes to 5.
template <typename KeyOf>
void fillIndex(QHash<QString, qsizetype> &index, const QList<ZelParamView> &parameters, KeyOf keyOf)
{
    for (qsizetype i = 0; i < parameters.size(); ++i)
        index.insert(keyOf(parameters.at(i)), i);
}

// The exposed values by name. They mostly repeat the ids and values of the parameters,
// whose converted texts are shared instead of converted again.
void fillExposedValues(QHash<QString, QString> &values, const std::map<std::string, std::string> &exposed,
                       const std::vector<rpc::Param> &records, const QList<ZelParamView> &views)
{
    // Returning here keeps the hash without storage when nothing is exposed.
    if (exposed.empty())
        return;
    values.reserve(qsizetype(exposed.size()));
    // Only record/view pairs present in both lists take part.
    const std::size_t count = std::min(records.size(), std::size_t(views.size()));
    // Positions sorted by record id allow one forward merge with exposed, whose std::map order
    // uses the same std::string comparison; with repeated ids, std::sort leaves it open which one
    // is met.
    std::vector<std::size_t> byId(count);
    std::iota(byId.begin(), byId.end(), std::size_t(0));
    std::sort(byId.begin(), byId.end(), [&](std::size_t a, std::size_t b) { return records[a].id < records[b].id; });
    auto next = byId.begin();
    for (const auto &[key, value] : exposed) {
        // The cursor never moves back, so after the sort the merge is linear.
        while (next != byId.end() && records[*next].id < key)
            ++next;
        // An exposed name with no parameter of that id keeps its own converted key and value.
        if (next == byId.end() || records[*next].id != key) {
            values.insert(QString::fromStdString(key), QString::fromStdString(value));
            continue;
        }
        const ZelParamView &view = views.at(qsizetype(*next));
        // The view's text is shared only when the record's value is the same string: record "3"
        // with exposed "3" shares the text, while exposed "4" is converted anew.
        values.insert(view.id(), records[*next].value == value ? view.value() : QString::fromStdString(value));
    }
}

} // namespace

KvPersonality::KvPersonality(const QString &id, const QString &parentId, const QString &locationId,
                             const KvPersonalityTemplate &personalityTemplate,
                             const QList<ZelParamView> &parameters, const QString &defaultName,
                             const QString &identifierName, const QString &lockReason,
                             const QString &disableCodeGenReason)
    : m_id(id)
    , m_parentId(parentId)
    , m_locationId(locationId)
    , m_personalityTemplate(personalityTemplate)
    , m_parameters(parameters)
    , m_defaultName(defaultName)
    , m_identifierName(identifierName)
    , m_lockReason(lockReason)
    , m_disableCodeGenReason(disableCodeGenReason)
{
}

// A missing name gives an empty QString.
QString KvPersonality::parameterValue(const QString &name) const
{
    return m_parameterValues.value(name);
}

std::optional<ZelParamView> KvPersonality::findParameter(const QString &id) const
{
    // m_allParameters is assigned only in personalityFromRpc, before any lookup, so the index
    // built here does not go stale; with no parameters it stays empty and is rebuilt on each call.
    if (m_idIndex.isEmpty())
        fillIndex(m_idIndex, m_allParameters, [](const ZelParamView &p) { return p.id(); });
    const auto it = m_idIndex.constFind(id);
    if (it == m_idIndex.constEnd())
        return std::nullopt;
    return m_allParameters.at(*it);
}

std::optional<ZelParamView> KvPersonality::findParameterByShortId(const QString &key) const
{
    // An exact id wins: the key "gain" finds a parameter with id "gain" before one with id
    // "dev#gain".
    if (std::optional<ZelParamView> byId = findParameter(key))
        return byId;
    if (m_shortIdIndex.isEmpty())
        fillIndex(m_shortIdIndex, m_allParameters, [](const ZelParamView &p) { return shortIdOf(p.id()); });
    const auto it = m_shortIdIndex.constFind(key);
    if (it == m_shortIdIndex.constEnd())
        return std::nullopt;
    return m_allParameters.at(*it);
}

struct KvPersonalityTemplateCache::ShownParameters
{
    std::vector<rpc::Param> records;
    QList<ZelParamView> views;
};

KvPersonalityTemplateCache::Entry &KvPersonalityTemplateCache::entry(const rpc::PersonalityTemplate &record)
{
    // try_emplace constructs an entry only for a new template id.
    const auto [it, added] = m_templates.try_emplace(record.id);
    Entry &entry = it->second;
    // Only the display name and file are compared, so a change in any other field of the record
    // keeps the old conversion; the kept shown parameters survive a new conversion.
    if (added || entry.displayName != record.displayName || entry.file != record.file) {
        entry.displayName = record.displayName;
        entry.file = record.file;
        entry.converted = KvPersonalityTemplate(record);
    }
    return entry;
}

const KvPersonalityTemplate &KvPersonalityTemplateCache::get(const rpc::PersonalityTemplate &record)
{
    return entry(record).converted;
}

void KvPersonalityTemplateCache::keepShownParameters(const std::string &templateId, std::vector<rpc::Param> &&records,
                                                     const QList<ZelParamView> &views)
{
    const auto it = m_templates.find(templateId);
    // Ignored for a template never passed through entry, for empty records or for mismatched
    // counts; any earlier kept list then stays.
    if (it == m_templates.end() || records.empty() || records.size() != std::size_t(views.size()))
        return;
    // Allocated once per entry and reused afterwards; records are moved in and the views copied.
    if (!it->second.shown)
        it->second.shown = std::make_shared<ShownParameters>();
    it->second.shown->records = std::move(records);
    it->second.shown->views = views;
}

KvResultOrError<KvPersonality> personalityFromRpc(const rpc::Personality &personality,
                                                  KvPersonalityTemplateCache *templates)
{
    // entry converts or refreshes the template before the parameters are converted.
    KvPersonalityTemplateCache::Entry *cached = templates ? &templates->entry(personality.personalityTemplate) : nullptr;
    // The shown parameters mostly repeat those of the template's last personality.
    KvResultOrError<QList<ZelParamView>> parameters =
        cached && cached->shown ? paramViewsFromRpc(personality.parameters, cached->shown->records, cached->shown->views)
                                : paramViewsFromRpc(personality.parameters);
    // The first parameter of an unknown type fails the whole personality.
    if (!parameters)
        return parameters.error();
    // The full list mostly repeats the shown parameters: their views are taken over.
    KvResultOrError<QList<ZelParamView>> allParameters =
        paramViewsFromRpc(personality.allParameters, personality.parameters, parameters.value());
    if (!allParameters)
        return allParameters.error();

    KvPersonality result;
    result.m_id = QString::fromStdString(personality.id);
    result.m_parentId = QString::fromStdString(personality.parentId);
    result.m_locationId = QString::fromStdString(personality.locationId.id);
    result.m_instanceId = QString::fromStdString(personality.instanceId);
    // Without a cache, the template is converted on every call.
    result.m_personalityTemplate = cached ? cached->converted : KvPersonalityTemplate(personality.personalityTemplate);
    result.m_parameters = std::move(parameters).value();
    result.m_allParameters = std::move(allParameters).value();
    result.m_defaultName = QString::fromStdString(personality.defaultName);
    // Without an alias the identifier is the instance id.
    result.m_identifierName = personality.identifierName == personality.instanceId
                                  ? result.m_instanceId
                                  : QString::fromStdString(personality.identifierName);
    result.m_lockReason = QString::fromStdString(personality.lockReason);
    result.m_disableCodeGenReason = QString::fromStdString(personality.disableCodeGenReason);
    // Records and views line up by position, since paramViewsFromRpc emits one view per record in
    // order.
    fillExposedValues(result.m_parameterValues, personality.exposedMembers, personality.allParameters,
                      result.m_allParameters);
    return result;
}

} // namespace velden::config_toolkit
