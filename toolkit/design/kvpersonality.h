#pragma once

#include "toolkit/core/kverrorinfo.h"
#include "toolkit/notices/kvpersonalitytemplate.h"
#include "toolkit/paramview/zelparamview.h"

#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace velden::config_hw::rpcapi {
class Param;
class Personality;
class PersonalityTemplate;
} // namespace velden::config_hw::rpcapi

namespace velden::config_toolkit {

class KvPersonality;

/// The templates converted so far by their back-end record, so that the personalities of
/// many locations convert each template once.
class KvPersonalityTemplateCache
{
public:
    /// The template of the record, converted on first use.
    const KvPersonalityTemplate &get(const velden::config_hw::rpcapi::PersonalityTemplate &record);
    /// Keeps the shown parameters of a personality of the template with their views: the next
    /// personality of that template takes over the views of the records it repeats.
    void keepShownParameters(const std::string &templateId, std::vector<velden::config_hw::rpcapi::Param> &&records,
                             const QList<ZelParamView> &views);
    void clear() { m_templates.clear(); }

private:
    friend KvResultOrError<KvPersonality> personalityFromRpc(const velden::config_hw::rpcapi::Personality &,
                                                             KvPersonalityTemplateCache *);

    struct ShownParameters;
    struct Entry
    {
        std::string displayName;
        std::string file;
        KvPersonalityTemplate converted;
        std::shared_ptr<ShownParameters> shown;
    };
    Entry &entry(const velden::config_hw::rpcapi::PersonalityTemplate &record);

    std::unordered_map<std::string, Entry> m_templates; // by template id
};

/// The personality of the back end's record; fails as a whole on the first parameter of an
/// unknown type. With a cache its template is taken from there.
KvResultOrError<KvPersonality> personalityFromRpc(const velden::config_hw::rpcapi::Personality &personality,
                                                  KvPersonalityTemplateCache *templates = nullptr);

/// An instantiated personality of one location, with its parameters and exposed values.
class KvPersonality
{
public:
    /// The instance id, the full parameter list and the exposed values stay empty.
    KvPersonality(const QString &id, const QString &parentId, const QString &locationId,
                  const KvPersonalityTemplate &personalityTemplate, const QList<ZelParamView> &parameters,
                  const QString &defaultName, const QString &identifierName, const QString &lockReason,
                  const QString &disableCodeGenReason);

    QString id() const { return m_id; }
    QString parentId() const { return m_parentId; }
    QString locationId() const { return m_locationId; }
    QString instanceId() const { return m_instanceId; }
    KvPersonalityTemplate personalityTemplate() const { return m_personalityTemplate; }
    QList<ZelParamView> parameters() const { return m_parameters; }
    QList<ZelParamView> allParameters() const { return m_allParameters; }
    QString defaultName() const { return m_defaultName; }
    QString identifierName() const { return m_identifierName; }
    QString lockReason() const { return m_lockReason; }
    QString disableCodeGenReason() const { return m_disableCodeGenReason; }

    /// The exposed value of that name; empty when there is none.
    QString parameterValue(const QString &name) const;
    QHash<QString, QString> parameterValues() const { return m_parameterValues; }

    /// The parameter of the full list with that id (the last one when ids repeat).
    std::optional<ZelParamView> findParameter(const QString &id) const;
    /// As findParameter, then by the text after the first '#' of each id.
    std::optional<ZelParamView> findParameterByShortId(const QString &key) const;

private:
    friend KvResultOrError<KvPersonality> personalityFromRpc(const velden::config_hw::rpcapi::Personality &,
                                                             KvPersonalityTemplateCache *);

    KvPersonality() = default;

    QString m_id;
    QString m_parentId;
    QString m_locationId;
    QString m_instanceId;
    KvPersonalityTemplate m_personalityTemplate;
    QList<ZelParamView> m_parameters;
    QList<ZelParamView> m_allParameters;
    QString m_defaultName;
    QString m_identifierName;
    QString m_lockReason;
    QString m_disableCodeGenReason;
    QHash<QString, QString> m_parameterValues;
    // Positions in m_allParameters, filled by the first lookup.
    mutable QHash<QString, qsizetype> m_idIndex;
    mutable QHash<QString, qsizetype> m_shortIdIndex;
};

} // namespace velden::config_toolkit
