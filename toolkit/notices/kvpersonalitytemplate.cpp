/*
 * Builds personality templates either from the back end's RPC record or from plain strings, and
 * derives from a template's id its name and version parts. Both helpers in the unnamed namespace
 * go through parseVersionSuffix, so an id it cannot split yields an empty name and an empty
 * version.
 */
#include "toolkit/notices/kvpersonalitytemplate.h"

#include "rpc/gen/configurator_types.h"
#include "toolkit/core/kvstringutils.h"
#include "toolkit/core/kvversion.h"
#include "toolkit/core/zelparamchoiceentryview.h"

namespace velden::config_toolkit {

namespace {

QString nameOfId(const QString &id)
{
    const auto parsed = parseVersionSuffix(id);
    // The first part of the parsed pair is the name; the second is the version, which versionOfId
    // formats.
    return parsed ? parsed.value().first : QString();
}

QString versionOfId(const QString &id)
{
    const auto parsed = parseVersionSuffix(id);
    return parsed ? versionToString(parsed.value().second, true) : QString();
}

} // namespace

KvPersonalityTemplate::KvPersonalityTemplate(const velden::config_hw::rpcapi::PersonalityTemplate &personalityTemplate)
    : KvPersonalityTemplate(QString::fromStdString(personalityTemplate.id),
                            QString::fromStdString(personalityTemplate.displayName),
                            QString::fromStdString(personalityTemplate.file))
{
}

KvPersonalityTemplate::KvPersonalityTemplate(const QString &id, const QString &displayName, const QString &file)
    : m_id(id)
    , m_file(file)
    , m_displayName(joinWithDash(displayName, versionOfId(id)))
{
}

ZelParamChoiceEntryView KvPersonalityTemplate::toChoiceEntry() const
{
    // The id becomes the entry's value and the joined display text its label.
    return ZelParamChoiceEntryView(m_id, m_displayName, true, 0, QString(), QString());
}

bool KvPersonalityTemplate::operator==(const KvPersonalityTemplate &other) const
{
    // All three fields take part, so two templates with one id but different files are unequal.
    return m_id == other.m_id && m_displayName == other.m_displayName && m_file == other.m_file;
}

QString personalityNameFromId(const KvPersonalityTemplate &personalityTemplate)
{
    return nameOfId(personalityTemplate.id());
}

QString personalityVersionFromId(const KvPersonalityTemplate &personalityTemplate)
{
    return versionOfId(personalityTemplate.id());
}

} // namespace velden::config_toolkit
