#include "toolkit/design/kvdeviceinfo.h"

#include "rpc/gen/configurator_types.h"

#include <utility>

namespace velden::config_toolkit {

namespace {

// The UTF-8 form of the text. An ASCII text, as ids mostly are, is narrowed in place, without
// the byte array toStdString goes through (a short one then needs no allocation at all).
std::string utf8Of(const QString &text)
{
    std::string out(std::size_t(text.size()), '\0');
    const QChar *in = text.constData();
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (in[i].unicode() >= 0x80)
            return text.toStdString();
        out[std::size_t(i)] = char(in[i].unicode());
    }
    return out;
}

} // namespace

KvDeviceInfo::KvDeviceInfo(QString mpn, QString id, QString displayName, QString category)
    : m_mpn(std::move(mpn))
    , m_id(std::move(id))
    , m_displayName(std::move(displayName))
    , m_category(std::move(category))
    , m_rpcId(utf8Of(m_id))
{
}

velden::config_hw::rpcapi::LocationInfo KvDeviceInfo::makeRpcLocationInfo(const QString &locationId) const
{
    velden::config_hw::rpcapi::LocationInfo location;
    location.deviceId = m_rpcId;
    location.id = utf8Of(locationId);
    location.__isset.deviceId = true;
    location.__isset.id = true;
    return location;
}

bool KvDeviceInfo::operator==(const KvDeviceInfo &other) const
{
    return m_mpn == other.m_mpn && m_id == other.m_id && m_displayName == other.m_displayName
           && m_category == other.m_category;
}

} // namespace velden::config_toolkit
