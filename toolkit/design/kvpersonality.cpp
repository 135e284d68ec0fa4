#include "toolkit/design/kvpersonality.h"

#include "rpc/gen/configurator_types.h"
#include "toolkit/design/kvparamviewfromrpc.h"

namespace velden::config_toolkit {

namespace rpc = velden::config_hw::rpcapi;

namespace {

QString shortIdOf(const QString &id)
{
    const qsizetype hash = id.indexOf(QLatin1Char('#'));
    return hash < 0 ? id : id.mid(hash + 1);
}

template <typename KeyOf>
void fillIndex(QHash<QString, qsizetype> &index, const QList<ZelParamView> &parameters, KeyOf keyOf)
{
    for (qsizetype i = 0; i < parameters.size(); ++i)
        index.insert(keyOf(parameters.at(i)), i);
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

QString KvPersonality::parameterValue(const QString &name) const
{
    return m_parameterValues.value(name);
}

std::optional<ZelParamView> KvPersonality::findParameter(const QString &id) const
{
    if (m_idIndex.isEmpty())
        fillIndex(m_idIndex, m_allParameters, [](const ZelParamView &p) { return p.id(); });
    const auto it = m_idIndex.constFind(id);
    if (it == m_idIndex.constEnd())
        return std::nullopt;
    return m_allParameters.at(*it);
}

std::optional<ZelParamView> KvPersonality::findParameterByShortId(const QString &key) const
{
    if (std::optional<ZelParamView> byId = findParameter(key))
        return byId;
    if (m_shortIdIndex.isEmpty())
        fillIndex(m_shortIdIndex, m_allParameters, [](const ZelParamView &p) { return shortIdOf(p.id()); });
    const auto it = m_shortIdIndex.constFind(key);
    if (it == m_shortIdIndex.constEnd())
        return std::nullopt;
    return m_allParameters.at(*it);
}

const KvPersonalityTemplate &KvPersonalityTemplateCache::get(const rpc::PersonalityTemplate &record)
{
    const auto [it, added] = m_templates.try_emplace(record.id);
    Entry &entry = it->second;
    if (added || entry.displayName != record.displayName || entry.file != record.file) {
        entry.displayName = record.displayName;
        entry.file = record.file;
        entry.converted = KvPersonalityTemplate(record);
    }
    return entry.converted;
}

KvResultOrError<KvPersonality> personalityFromRpc(const rpc::Personality &personality,
                                                  KvPersonalityTemplateCache *templates)
{
    KvResultOrError<QList<ZelParamView>> parameters = paramViewsFromRpc(personality.parameters);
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
    result.m_personalityTemplate = templates ? templates->get(personality.personalityTemplate)
                                             : KvPersonalityTemplate(personality.personalityTemplate);
    result.m_parameters = std::move(parameters).value();
    result.m_allParameters = std::move(allParameters).value();
    result.m_defaultName = QString::fromStdString(personality.defaultName);
    result.m_identifierName = QString::fromStdString(personality.identifierName);
    result.m_lockReason = QString::fromStdString(personality.lockReason);
    result.m_disableCodeGenReason = QString::fromStdString(personality.disableCodeGenReason);
    if (!personality.exposedMembers.empty())
        result.m_parameterValues.reserve(qsizetype(personality.exposedMembers.size()));
    for (const auto &[key, value] : personality.exposedMembers)
        result.m_parameterValues.insert(QString::fromStdString(key), QString::fromStdString(value));
    return result;
}

} // namespace velden::config_toolkit
