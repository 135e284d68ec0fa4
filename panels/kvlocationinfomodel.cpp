/*
 * Builds, for one device, the table of locations that can take a personality, grouped by resource
 * category in display order, together with the notices reported at each location. Both
 * constructors end in build: the first asks the manager which locations are eligible, and the
 * second receives that set ready-made. build walks each category breadth first and stores every
 * eligible record as a Location, by id and also in its category's sorted id list and type/index
 * table. Lookups of unknown ids or categories return references to static empty objects. The free
 * functions group a device's available locations by the categories its catalog record assigns.
 */
#include "panels/kvlocationinfomodel.h"

#include "toolkit/core/kvnaturalcompare.h"
#include "toolkit/core/kvnoticetype.h"
#include "toolkit/design/izeldesignfilemanager.h"
#include "toolkit/design/kvbreadthfirstwalk.h"
#include "toolkit/devicedb/kvdcdevice.h"
#include "toolkit/devicedb/kvdcdevicewithvirtualdata.h"
#include "toolkit/windows/ikvdccatalog.h"

#include <QLoggingCategory>

#include <algorithm>
#include <exception>

namespace velden::base_configurator {

using config_toolkit::KvDeviceInfo;
using config_toolkit::KvLocationInfo;
using config_toolkit::KvNotices;

namespace {

// One shared default (empty id, index -1) returned by reference for every failed lookup; as a
// function-local static it never dangles.
const KvLocationInfoModel::Location &defaultLocation()
{
    static const KvLocationInfoModel::Location location;
    return location;
}

const std::vector<QString> &emptyIds()
{
    static const std::vector<QString> ids;
    return ids;
}

const KvNotices &emptyNotices()
{
    static const KvNotices notices;
    return notices;
}

// displayMode 2 maps to Dynamic and every other value to Static.
KvLocationInfoModel::Location makeLocation(const KvLocationInfo &record, const KvDeviceInfo &device,
                                           const QString &categoryName)
{
    KvLocationInfoModel::Location location;
    location.id = record.id();
    location.displayName = record.displayName();
    location.pathParts = record.displayPath().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    location.deviceId = device.id();
    location.deviceName = device.displayName();
    location.displayMode =
        record.displayMode() == 2 ? KvLocationInfoDisplayMode::Dynamic : KvLocationInfoDisplayMode::Static;
    location.type = record.type();
    // Indices are shifted to start at 1, so record idx 0 becomes 1; the default -1 therefore marks
    // a location not built from a record.
    location.index = record.idx() + 1;
    location.maxIndex = record.maxIdx() + 1;
    location.categoryName = categoryName;
    return location;
}

} // namespace

KvLocationInfoModel::KvLocationInfoModel(config_toolkit::IZelDesignFileManager *manager, const QString &deviceId,
                                         const LocationsByCategory &locationsByCategory, QObject *parent)
    : QObject(parent)
{
    // Ids are kept as std::string, the same form the second constructor receives.
    std::unordered_set<std::string> eligible;
    if (manager) {
        try {
            m_device = manager->device(deviceId);
            // An unknown device answers an empty record: nothing of it is eligible.
            if (!m_device.id().isEmpty()) {
                for (auto it = locationsByCategory.cbegin(); it != locationsByCategory.cend(); ++it) {
                    config_toolkit::walkBreadthFirst(it.value(), [&](const KvLocationInfo &record) {
                        if (manager->hasPersonalityTemplates(deviceId, record.id()))
                            eligible.insert(record.id().toStdString());
                        return false;
                    });
                }
            }
        } catch (const std::exception &e) {
            qWarning("Locations of device %s not read: %s", qUtf8Printable(deviceId), e.what());
            // Any exception discards every id gathered so far, so the model is built empty rather
            // than half-filled; m_device may already hold the device.
            eligible.clear();
        }
    }
    build(eligible, locationsByCategory);
}

KvLocationInfoModel::KvLocationInfoModel(const KvDeviceInfo &device, const std::unordered_set<std::string> &eligibleIds,
                                         const LocationsByCategory &locationsByCategory, QObject *parent)
    : QObject(parent), m_device(device)
{
    build(eligibleIds, locationsByCategory);
}

void KvLocationInfoModel::build(const std::unordered_set<std::string> &eligibleIds,
                                const LocationsByCategory &locationsByCategory)
{
    QHash<QString, std::vector<Location>> rowsByCategory;
    for (auto it = locationsByCategory.cbegin(); it != locationsByCategory.cend(); ++it) {
        const QString &name = it.key().displayName;
        // Every category gets an entry, so locationIds finds it even when none of its locations is
        // eligible; categories with rows are replaced below.
        if (!m_categories.contains(name))
            m_categories.insert(name, Category());
        config_toolkit::walkBreadthFirst(it.value(), [&](const KvLocationInfo &record) {
            // Only ids in the eligible set become Locations. An id met twice overwrites its
            // m_locations entry but adds a second row to the category.
            if (eligibleIds.count(record.id().toStdString())) {
                Location location = makeLocation(record, m_device, name);
                m_locations.insert(location.id, location);
                rowsByCategory[name].push_back(std::move(location));
            }
            return false;
        });
    }

    for (auto it = rowsByCategory.begin(); it != rowsByCategory.end(); ++it) {
        std::vector<Location> &rows = it.value();
        Category category;
        // rowsByCategory only holds categories with at least one row, so front() is valid. The
        // prefix only shrinks: paths A/B/C and A/B/D give depth 2, and A/B with X gives 0.
        QStringList common = rows.front().pathParts;
        for (const Location &row : rows) {
            qsizetype n = 0;
            while (n < common.size() && n < row.pathParts.size() && common[n] == row.pathParts[n])
                ++n;
            common.resize(n);
        }
        category.commonPathDepth = static_cast<qint32>(common.size());
        // The common prefix does not depend on order, so sorting after computing it gives the same
        // depth.
        std::sort(rows.begin(), rows.end(), displayOrderLess);
        category.locationIds.reserve(rows.size());
        for (const Location &row : rows) {
            category.locationIds.push_back(row.id);
            // When two rows share type and index, the later one in display order wins.
            category.idsByTypeAndIndex[row.type].insert(row.index, row.id);
        }
        // Overwrites the empty placeholder inserted for this category in the first loop.
        m_categories.insert(it.key(), std::move(category));
    }
}

bool KvLocationInfoModel::displayOrderLess(const Location &a, const Location &b)
{
    // Each row is compared as its path parts followed by its display name. For [Bank] plus X
    // against [Bank, IO] plus Y, position 0 compares Bank with Bank and position 1 compares X with
    // IO.
    const qsizetype na = a.pathParts.size() + 1;
    const qsizetype nb = b.pathParts.size() + 1;
    for (qsizetype i = 0; i < std::min(na, nb); ++i) {
        const QString &x = i < a.pathParts.size() ? a.pathParts[i] : a.displayName;
        const QString &y = i < b.pathParts.size() ? b.pathParts[i] : b.displayName;
        const int c = config_toolkit::naturalCompare(x, y);
        if (c != 0)
            return c < 0;
    }
    // When every compared part is equal, the row with fewer parts sorts first; equal lengths give
    // false both ways, so such rows count as equivalent.
    return na < nb;
}

const KvLocationInfoModel::Location &KvLocationInfoModel::location(const QString &id) const
{
    auto it = m_locations.constFind(id);
    return it == m_locations.cend() ? defaultLocation() : it.value();
}

const KvLocationInfoModel::Location &KvLocationInfoModel::previousLocation(const QString &id) const
{
    auto loc = m_locations.constFind(id);
    if (loc == m_locations.cend())
        return defaultLocation();
    auto category = m_categories.constFind(loc->categoryName);
    if (category == m_categories.cend())
        return defaultLocation();
    auto byType = category->idsByTypeAndIndex.constFind(loc->type);
    if (byType == category->idsByTypeAndIndex.cend())
        return defaultLocation();
    // For index 3 this looks up 2; an index of 1 normally finds nothing and yields the default
    // location.
    auto previous = byType->constFind(loc->index - 1);
    if (previous == byType->cend())
        return defaultLocation();
    return location(previous.value());
}

const std::vector<QString> &KvLocationInfoModel::locationIds(const KvHwResourceCategory &category) const
{
    auto it = m_categories.constFind(category.displayName);
    // Categories are matched by display name, so two categories with the same display name share
    // one entry.
    return it == m_categories.cend() ? emptyIds() : it->locationIds;
}

qint32 KvLocationInfoModel::commonPathDepth(const KvHwResourceCategory &category) const
{
    auto it = m_categories.constFind(category.displayName);
    return it == m_categories.cend() ? 0 : it->commonPathDepth;
}

bool KvLocationInfoModel::hasNoLocations(const std::vector<KvHwResourceCategory> &categories) const
{
    return std::all_of(categories.begin(), categories.end(),
                       [this](const KvHwResourceCategory &c) { return locationIds(c).empty(); });
}

std::set<QString> KvLocationInfoModel::locationKeys() const
{
    std::set<QString> keys;
    for (auto it = m_categories.cbegin(); it != m_categories.cend(); ++it) {
        for (const QString &id : it->locationIds)
            keys.insert(QStringLiteral("%1:%2").arg(it.key(), id));
    }
    return keys;
}

void KvLocationInfoModel::setNotices(const QHash<QString, KvNotices> &noticesByLocation)
{
    // Replaces the whole table, so ids missing from the new table lose their notices.
    m_noticesByLocation = noticesByLocation;
}

const KvNotices &KvLocationInfoModel::notices(const QString &id) const
{
    auto it = m_noticesByLocation.constFind(id);
    return it == m_noticesByLocation.cend() ? emptyNotices() : it.value();
}

bool KvLocationInfoModel::hasErrorNotice(const QString &id) const
{
    const KvNotices &list = notices(id);
    // One error-type notice is enough; an id with no notices gives the empty list and false.
    return std::any_of(list.begin(), list.end(), [](const config_toolkit::KvNotice &notice) {
        return notice.type() == config_toolkit::KvNoticeType::error();
    });
}

std::optional<KvHwResourceCategory> locationCategory(const config_toolkit::devicedb::KvDcDevice *device,
                                                     const QString &locationId)
{
    if (!device)
        return std::nullopt;
    auto category = config_toolkit::devicedb::getHwResourceCategory(*device, locationId);
    // A failed device-database lookup gives no category instead of an error.
    if (!category.isSuccess())
        return std::nullopt;
    return category.value();
}

KvLocationInfoModel::LocationsByCategory groupLocationsByCategory(config_toolkit::IZelDesignFileManager *manager,
                                                                  config_toolkit::IKvDcCatalog *catalog,
                                                                  const KvDeviceInfo &device)
{
    KvLocationInfoModel::LocationsByCategory grouped;
    // The record is found by device.mpn(); a null catalog or an unknown device gives no record and
    // an empty result.
    const config_toolkit::devicedb::KvDcDevice *record = catalog ? catalog->findDevice(device.mpn()) : nullptr;
    if (!manager || !record)
        return grouped;
    // Within each category, locations keep the manager's order; locations without a category are
    // dropped.
    for (KvLocationInfo &location : manager->getAvailableLocations(device.id())) {
        if (auto category = locationCategory(record, location.id()))
            grouped[*category].push_back(std::move(location));
    }
    return grouped;
}

} // namespace velden::base_configurator
