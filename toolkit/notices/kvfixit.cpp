/*
 * Builds the fix-its the back end applies and converts them to and from the back end's RPC
 * records. The factory functions fill only the fields their kind uses and leave the rest empty.
 * fixitFromRpc reads only fields the record marks as set, and fixitToRpc writes a group of fields
 * only when its key field is non-empty. On both sides an empty string therefore stands for an
 * absent field, and the action crosses as a plain integer either way.
 */
#include "toolkit/notices/kvfixit.h"

#include "rpc/gen/configurator_types.h"

#include <QObject>

#include <string>
#include <vector>

namespace velden::config_toolkit {

namespace rpc = velden::config_hw::rpcapi;

namespace {

QString fromUtf8(const std::string &text)
{
    return QString::fromStdString(text);
}

QStringList fromUtf8(const std::vector<std::string> &texts)
{
    QStringList list;
    list.reserve(qsizetype(texts.size()));
    for (const std::string &text : texts)
        list.append(QString::fromStdString(text));
    return list;
}

std::vector<std::string> toUtf8(const QStringList &texts)
{
    std::vector<std::string> list;
    list.reserve(std::size_t(texts.size()));
    for (const QString &text : texts)
        list.push_back(text.toStdString());
    return list;
}

} // namespace

bool isKnownFixitAction(KvFixitAction action)
{
    // The switch has no default label. A value outside the five enumerators, such as 7 cast in by
    // fixitFromRpc, matches no case and falls through to false.
    switch (action) {
    case KvFixitAction::ENABLE_BLOCK:
    case KvFixitAction::DISABLE_BLOCK:
    case KvFixitAction::PARAMETER_VALUE:
    case KvFixitAction::SET_DEVICES:
    case KvFixitAction::SET_ALIAS:
        return true;
    }
    return false;
}

KvFixit::KvFixit(KvFixitAction action, const QString &deviceId, const QString &description,
                 const QString &locationId, const QString &locationDisplay,
                 const KvPersonalityTemplate &personalityTemplate, const QString &paramId, const QString &armId,
                 const QString &paramDisplay, const QString &paramValue, const QStringList &devices,
                 const QStringList &aliases)
    : m_action(action)
    , m_deviceId(deviceId)
    , m_description(description)
    , m_locationId(locationId)
    , m_locationDisplay(locationDisplay)
    , m_personalityTemplate(personalityTemplate)
    , m_paramId(paramId)
    , m_armId(armId)
    , m_paramDisplay(paramDisplay)
    , m_paramValue(paramValue)
    , m_devices(devices)
    , m_aliases(aliases)
{
}

bool KvFixit::operator==(const KvFixit &other) const
{
    // The description is compared too, so two fix-its making the same change under different
    // wording are unequal.
    return m_action == other.m_action && m_deviceId == other.m_deviceId && m_description == other.m_description
           && m_locationId == other.m_locationId && m_locationDisplay == other.m_locationDisplay
           && m_personalityTemplate == other.m_personalityTemplate && m_paramId == other.m_paramId
           && m_armId == other.m_armId && m_paramDisplay == other.m_paramDisplay
           && m_paramValue == other.m_paramValue && m_devices == other.m_devices && m_aliases == other.m_aliases;
}

KvFixit makeDisableFixit(const QString &deviceId, const QString &locationId, const QString &locationDisplay,
                         const QString &name)
{
    // The name only feeds the description, and the action itself needs just the ids. For name
    // "Timer" the text is "'Timer' Disabled".
    return KvFixit(KvFixitAction::DISABLE_BLOCK, deviceId, QObject::tr("'%1' Disabled").arg(name), locationId,
                   locationDisplay, KvPersonalityTemplate(), QString(), QString(), QString(), QString(), {}, {});
}

KvFixit makeEnablePersonalityFixit(const QString &deviceId, const QString &locationId,
                                   const QString &locationDisplay, const QString &templateId,
                                   const QString &description)
{
    // Only the template id is filled; fixitToRpc still sends the template because that id is
    // non-empty, with an empty display name.
    return KvFixit(KvFixitAction::ENABLE_BLOCK, deviceId, description, locationId, locationDisplay,
                   KvPersonalityTemplate(templateId, QString(), QString()), QString(), QString(), QString(),
                   QString(), {}, {});
}

KvFixit makeChangePersonalityFixit(const QString &deviceId, const QString &locationId,
                                   const QString &locationDisplay, const QString &paramId,
                                   const QString &paramValue, const QString &paramDisplay,
                                   const QString &description)
{
    return KvFixit(KvFixitAction::PARAMETER_VALUE, deviceId, description, locationId, locationDisplay,
                   KvPersonalityTemplate(), paramId, QString(), paramDisplay, paramValue, {}, {});
}

KvFixit makeChangeDevicesFixit(const QStringList &mpns)
{
    // The separator goes through tr as well, so a translation can change it. For MPNs A and B the
    // English text is "Change devices to: A, B".
    const QString separator = QObject::tr(", ");
    // There is no location id, so fixitToRpc sends no location and the change applies to the
    // design as a whole.
    return KvFixit(KvFixitAction::SET_DEVICES, QString(), QObject::tr("Change devices to: %1").arg(mpns.join(separator)),
                   QString(), QString(), KvPersonalityTemplate(), QString(), QString(), QString(), QString(), mpns,
                   {});
}

KvFixit fixitFromRpc(const rpc::Fixit &fixit)
{
    const auto &set = fixit.__isset;
    // The integer action is cast unchecked, so a value such as 9 is kept for the caller to refuse
    // with isKnownFixitAction. Both device and location ids come from the location struct, and
    // only when that struct is marked set.
    return KvFixit(static_cast<KvFixitAction>(int(fixit.action)), set.location ? fromUtf8(fixit.location.deviceId) : QString(),
                   fromUtf8(fixit.description), set.location ? fromUtf8(fixit.location.id) : QString(),
                   set.locationDisplay ? fromUtf8(fixit.locationDisplay) : QString(),
                   set.personalityTemplate
                       ? KvPersonalityTemplate(fromUtf8(fixit.personalityTemplate.id), QString(), QString())
                       : KvPersonalityTemplate(),
                   set.paramId ? fromUtf8(fixit.paramId) : QString(), set.armId ? fromUtf8(fixit.armId) : QString(),
                   set.paramDisplay ? fromUtf8(fixit.paramDisplay) : QString(),
                   set.paramValue ? fromUtf8(fixit.paramValue) : QString(),
                   set.devices ? fromUtf8(fixit.devices) : QStringList(),
                   set.aliases ? fromUtf8(fixit.aliases) : QStringList());
}

rpc::Fixit fixitToRpc(const KvFixit &fixit)
{
    // Fields start unset, and each __set_ call stores a value and marks it set. Fields skipped
    // below therefore stay absent, and fixitFromRpc reads them back as empty.
    rpc::Fixit record;
    // Without a location id no location is sent at all, even when a device id is present.
    if (!fixit.locationId().isEmpty()) {
        rpc::LocationInfo location;
        location.__set_deviceId(fixit.deviceId().toStdString());
        location.__set_id(fixit.locationId().toStdString());
        // The display text is written both into the location and into the record's own
        // locationDisplay, which is the field fixitFromRpc reads back.
        if (!fixit.locationDisplay().isEmpty()) {
            location.__set_displayName(fixit.locationDisplay().toStdString());
            record.__set_locationDisplay(fixit.locationDisplay().toStdString());
        }
        record.__set_location(location);
    }
    // The value and display travel only with a parameter id, and they are sent even when empty.
    if (!fixit.paramId().isEmpty()) {
        record.__set_paramId(fixit.paramId().toStdString());
        record.__set_paramValue(fixit.paramValue().toStdString());
        record.__set_paramDisplay(fixit.paramDisplay().toStdString());
    }
    if (!fixit.armId().isEmpty())
        record.__set_armId(fixit.armId().toStdString());
    const KvPersonalityTemplate personalityTemplate = fixit.personalityTemplate();
    if (!personalityTemplate.id().isEmpty()) {
        rpc::PersonalityTemplate rpcTemplate;
        rpcTemplate.__set_id(personalityTemplate.id().toStdString());
        rpcTemplate.__set_displayName(personalityTemplate.displayName().toStdString());
        record.__set_personalityTemplate(rpcTemplate);
    }
    // Only the list matching the kind is sent. For example, a device list held by a SET_ALIAS
    // fix-it is dropped.
    if (fixit.action() == KvFixitAction::SET_DEVICES)
        record.__set_devices(toUtf8(fixit.devices()));
    else if (fixit.action() == KvFixitAction::SET_ALIAS)
        record.__set_aliases(toUtf8(fixit.aliases()));
    // An unknown kind goes out unchanged; callers refuse it before anything is sent.
    record.__set_action(static_cast<rpc::FixitAction::type>(int(fixit.action())));
    record.__set_description(fixit.description().toStdString());
    return record;
}

} // namespace velden::config_toolkit
