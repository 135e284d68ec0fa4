#pragma once

#include "panels/kvlocationinfodisplaymode.h"
#include "toolkit/design/kvdeviceinfo.h"
#include "toolkit/design/kvlocationinfo.h"
#include "toolkit/devicedb/viewstudio/kvhwresourcecategory.h"
#include "toolkit/notices/kvnotice.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

namespace velden::config_toolkit {
class IKvDcCatalog;
class IZelDesignFileManager;
namespace devicedb {
class KvDcDevice;
}
} // namespace velden::config_toolkit

namespace velden::base_configurator {

using velden::config_toolkit::devicedb::viewstudio::KvHwResourceCategory;

/// The locations of one device that can take a personality, by resource category, in
/// display order, with the notices reported at each. The tables are fixed at
/// construction; only the notices are replaced.
class KvLocationInfoModel : public QObject
{
public:
    struct Location
    {
        QString id;
        QString displayName;
        QStringList pathParts;
        QString deviceId;
        QString deviceName;
        KvLocationInfoDisplayMode displayMode = KvLocationInfoDisplayMode::Static;
        QString type;
        qint32 index = -1;
        qint32 maxIndex = -1;
        QString categoryName;
    };

    struct Category
    {
        std::vector<QString> locationIds;
        QHash<QString, QHash<qint32, QString>> idsByTypeAndIndex;
        qint32 commonPathDepth = 0;
    };

    using LocationsByCategory = QHash<KvHwResourceCategory, std::vector<config_toolkit::KvLocationInfo>>;

    /// Asks the manager for the device and, per location, whether it takes a personality.
    /// A null manager or a device id it does not hold gives an empty model.
    KvLocationInfoModel(config_toolkit::IZelDesignFileManager *manager, const QString &deviceId,
                        const LocationsByCategory &locationsByCategory, QObject *parent = nullptr);
    /// The same model from a device and a ready set of eligible ids (UTF-8).
    KvLocationInfoModel(const config_toolkit::KvDeviceInfo &device, const std::unordered_set<std::string> &eligibleIds,
                        const LocationsByCategory &locationsByCategory, QObject *parent = nullptr);

    const Location &location(const QString &id) const;
    /// The location of the same category and type with the index one less.
    const Location &previousLocation(const QString &id) const;
    const std::vector<QString> &locationIds(const KvHwResourceCategory &category) const;
    qint32 commonPathDepth(const KvHwResourceCategory &category) const;
    bool isEmpty() const { return m_locations.isEmpty(); }
    /// True when no category of the list has a location (true for an empty list).
    virtual bool hasNoLocations(const std::vector<KvHwResourceCategory> &categories) const;
    /// "category:id" for every location of every category.
    std::set<QString> locationKeys() const;

    void setNotices(const QHash<QString, config_toolkit::KvNotices> &noticesByLocation);
    const config_toolkit::KvNotices &notices(const QString &id) const;
    bool hasErrorNotice(const QString &id) const;

    const config_toolkit::KvDeviceInfo &device() const { return m_device; }

    /// The display order of two rows: path parts then display name, in natural order.
    static bool displayOrderLess(const Location &a, const Location &b);

private:
    void build(const std::unordered_set<std::string> &eligibleIds, const LocationsByCategory &locationsByCategory);

    QHash<QString, Location> m_locations;
    QHash<QString, Category> m_categories;
    QHash<QString, config_toolkit::KvNotices> m_noticesByLocation;
    config_toolkit::KvDeviceInfo m_device;
};

/// The category the device record gives a location; none without a record.
std::optional<KvHwResourceCategory> locationCategory(const config_toolkit::devicedb::KvDcDevice *device,
                                                     const QString &locationId);

/// The device's locations grouped by the categories of its record in the catalog (null: none),
/// each list in the manager's order; locations without a category are left out.
KvLocationInfoModel::LocationsByCategory groupLocationsByCategory(config_toolkit::IZelDesignFileManager *manager,
                                                                  config_toolkit::IKvDcCatalog *catalog,
                                                                  const config_toolkit::KvDeviceInfo &device);

} // namespace velden::base_configurator
