#pragma once

#include "toolkit/design/izeldesignfiledevicemodifier.h"
#include "toolkit/design/kvdeviceinfo.h"
#include "toolkit/design/kvdiagramcache.h"
#include "toolkit/design/kvlocationcacheentry.h"
#include "toolkit/design/kvlocationinfo.h"
#include "toolkit/design/kvroutedata.h"
#include "toolkit/design/zelmemoryregion.h"
#include "toolkit/notices/kvnotice.h"
#include "toolkit/paramview/zelparamview.h"

#include <QHash>
#include <QString>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace velden::config_hw::rpcapi {
class DiagramShapesAndText;
class LocationInfo;
} // namespace velden::config_hw::rpcapi

namespace velden::config_toolkit {

class KvDesignFileManager;
class KvDesignFileUndoCommand;
class KvFixit;
struct KvDeviceChanges;

/// The lock reasons of one kind, each text once, separated by a blank line; empty when
/// the kind has none.
QString joinLockReasons(const std::map<int, QStringList> &reasons, int kind);
/// The lock reasons of every kind in ascending kind order, each text once (its first
/// occurrence), separated by a blank line.
QString joinLockReasons(const std::map<int, QStringList> &reasons);

/// The queries and edits of one device of the open design. It reaches the back end,
/// the prompts, the catalog and the undo stack through the manager that made it, and
/// caches what it reads per location until the back end reports the location as changed.
class KvDesignFileDeviceModifier : public IZelDesignFileDeviceModifier
{
    Q_OBJECT
public:
    KvDesignFileDeviceModifier(KvDesignFileManager *manager, const KvDeviceInfo &device, QObject *parent = nullptr);
    ~KvDesignFileDeviceModifier() override;

    const KvDeviceInfo &device() const override { return m_device; }
    IKvDcCatalog *deviceCatalog() const override;
    KvDesignFileUserPrompts *userPrompts() const override;

    /// Drops what is cached about the locations (and the personalities fetched with
    /// parameters of every other location), then emits locationChanged(ids).
    void handleChangedLocations(const KvLocationIdSet &ids) override;

    std::vector<KvLocationInfo> getAvailableLocations() override;
    KvResultOrError<KvLocationInfo> findLocation(const QString &locationId) override;
    QString getCodePreview(const QString &locationId) override;
    QStringList getAliases(const QString &locationId) override;
    QString getDefaultName(const QString &locationId) override;
    std::map<int, QStringList> getLockReason(const QString &locationId) override;
    QString getPersonalityTemplateId(const QString &locationId) override;
    QString getPersonalityFile(const QString &locationId) override;
    std::vector<KvPersonalityTemplate> getPersonalityTemplates(const QString &locationId) override;
    QList<ZelParamChoiceEntryView> getPersonalityChoices(const QString &locationId) override;
    KvResultOrError<KvPersonality> getInstantiatedPersonality(const QString &locationId) override;
    /// The personality, read with or without its parameters; a failed answer is cached too.
    KvResultOrError<KvPersonality> getInstantiatedPersonality(const QString &locationId, bool includeParameters);
    bool hasPersonalityTemplates(const QString &locationId) override;
    QString getParentLocationId(const QString &locationId) override;
    QString getRootLocationId(const QString &locationId) override;
    bool isLocationEnabled(const QString &locationId) override;
    /// The template of the greatest version of each personality name, in order of the names.
    QList<ZelParamChoiceEntryView> getLatestPersonalityChoices(const QString &locationId);
    /// The ids of the device's enabled locations.
    std::set<std::string> getEnabledLocationIds();
    /// The locations reported as changed after the mark (a value this call gave before), and
    /// through mark the mark of now; none when that is not known (the mark is older than
    /// this modifier or its last emptying of every cache).
    std::optional<KvLocationIdSet> locationsChangedSince(quint64 &mark) const;
    /// The personalities (with parameters) of those locations that have one, in id order.
    std::vector<KvPersonality> getInstantiatedPersonalities(const std::set<QString> &locationIds);

    std::vector<ZelParamView> getParameters(const QString &locationId) override;
    QString getParameterViewValue(const QString &locationId, const QString &paramId) override;
    QString getParameterValue(const QString &locationId, const QString &paramId) override;

    KvResultOrError<QList<ZelMemoryRegion>> getMemoryRegions() override;
    KvLocationInfo getMemoryLocation() override;
    KvRouteData getRouteData() override;
    void enableResources(const QStringList &names, std::vector<KvLocationInfo> &out, bool checkLocks) override;
    void enableResources(const QStringList &names, std::vector<KvLocationInfo> &out) override;
    void enableResource(const QString &name, std::vector<KvLocationInfo> &out, bool checkLocks) override;
    void enableResource(const QString &name, std::vector<KvLocationInfo> &out) override;
    /// The locations enableResources (checking locks) finds, by id; the first of an id wins.
    std::map<QString, KvLocationInfo> findResourceLocations(const QStringList &names);

    QStringList emptyListQuery(bool first, bool second, const QString &argument) override;
    std::shared_ptr<KvDiagramShapeData> getDiagramShapeData(const QString &resourceId, const QString &diagramType,
                                                            bool requiresRoutingData) override;
    KvDiagramJson getDiagramJSON(const QString &resourceId, const QString &diagramType,
                                 bool requiresRoutingData) override;
    /// Converts a diagram record and caches both of its parts under the key.
    void storeDiagramData(const KvDiagramKey &key, const velden::config_hw::rpcapi::DiagramShapesAndText &record);

    QList<KvNotice> getDeviceNotices(const QList<KvNotice> &notices) override;
    QList<KvNotice> getResourceNotices(const QList<KvNotice> &notices, const QStringList &names) override;
    QList<KvNotice> getResourceNotices(const QList<KvNotice> &notices, const QString &name) override;
    QList<KvNotice> getDeviceNotices() override;
    QList<KvNotice> getResourceNotices(const QString &name) override;

    KvErrorInfo setMemoryRegions(std::unique_ptr<KvLocation> location, QList<ZelMemoryRegion> regions) override;
    KvErrorInfo requestResetParameters(std::unique_ptr<KvLocation> location, const QString &locationId,
                                       const QString &displayText) override;
    bool updateRoute(std::unique_ptr<KvLocation> location, const KvRouteUpdate &update) override;
    bool updateRoute(std::unique_ptr<KvLocation> location, const KvRouteUpdate &update, bool reportFailure) override;
    KvErrorInfo pastePersonality(std::unique_ptr<KvLocation> location, const QString &undoText,
                                 const QString &locationId, const QString &displayText,
                                 const QMimeData *data) override;
    KvErrorInfo enablePersonality(std::unique_ptr<KvLocation> location, const QString &locationId,
                                  const QString &displayText) override;
    KvErrorInfo enablePersonality(std::unique_ptr<KvLocation> location, const QString &locationId,
                                  const QString &displayText, const QString &templateId) override;
    KvErrorInfo disablePersonality(std::unique_ptr<KvLocation> location, const QString &locationId,
                                   const QString &displayText) override;
    KvErrorInfo setAliases(std::unique_ptr<KvLocation> location, const QString &locationId,
                           const QString &displayText, QStringList aliases) override;
    KvErrorInfo changePersonality(std::unique_ptr<KvLocation> location, const QString &locationId,
                                  const QString &displayText, const QString &templateId) override;
    KvErrorInfo setParameterValue(std::unique_ptr<KvLocation> location, const QString &locationId,
                                  const QString &locationDisplay, const QString &paramId,
                                  const QString &paramDisplay, const QString &value) override;
    KvErrorInfo setParameters(std::unique_ptr<KvLocation> location, const QString &locationId,
                              const QString &displayText, std::map<std::string, std::string> values) override;
    bool canPastePersonality(const QMimeData *data, const QString &locationId) override;
    QMimeData *copyPersonality(const QString &locationId) override;

    /// A change record of this device: its locations go to handleChangedLocations, its
    /// parameters to paramValueChanged.
    void applyServerChanges(const KvDeviceChanges &changes);

    // Changes sent straight to the back end, without an undo command or a snapshot. A
    // refusal is shown to the user and answered with the back end's message.

    /// Runs one enable, disable, parameter or alias fix-it directly, then asks for a poll.
    KvErrorInfo applyFixitDirectly(const KvFixit &fixit);
    KvErrorInfo setAliasesDirectly(const QString &locationId, const QStringList &aliases);
    KvErrorInfo setParameterDirectly(const QString &locationId, const QString &paramId, const QString &value);
    /// Gives the location the template's personality; a template without id removes it.
    KvErrorInfo updateInstantiatedPersonality(const QString &locationId, const KvPersonalityTemplate &personalityTemplate);
    /// A route change; a refusal is answered, not shown.
    KvErrorInfo updateRouteDirectly(const KvRouteUpdate &update);

    /// Empties every cache at once.
    void clearCaches();

    /// The cache entry of a location; null when nothing is cached for it.
    const KvLocationCacheEntry *cachedEntry(const QString &locationId) const;
    /// The available locations as last read; empty when not loaded.
    const std::vector<KvLocationInfo> &cachedLocations() const { return m_availableLocations; }

signals:
    void paramValueChanged(velden::config_toolkit::KvParamIdSet paramIds);
    /// Asks the manager to poll the back end after a change.
    void pollServerNotifications();

protected:
    KvDesignFileManager *manager() const { return m_manager; }
    /// The cache entry of a location, made empty on first use.
    KvLocationCacheEntry &cacheEntry(const QString &locationId);
    /// Replaces the available locations and their index.
    void storeAvailableLocations(std::vector<KvLocationInfo> locations);

private:
    bool isDesignOpen() const;
    /// The device's enabled locations, read in one call and kept until a location changes;
    /// null when the back end gave no answer (each location is then asked on its own).
    const std::unordered_set<QString> *enabledLocations();
    /// Notes a change of the locations (every location with none) in the change log.
    void noteChange(const KvLocationIdSet *ids);
    /// Runs the command the way every edit runs, then asks the manager to poll.
    KvErrorInfo runCommand(std::unique_ptr<KvDesignFileUndoCommand> command);
    /// Has the views show the location's real state again after a refused change.
    void refreshLocation(const QString &locationId);
    /// Sends one direct change; without a connection answers "<name>: file not open", and
    /// a refusal is shown as the refusal text with the back end's message when there is one.
    template <typename Call>
    KvErrorInfo sendDirectly(const QString &name, const std::function<QString(const QString &)> &refusal,
                             Call &&call);
    /// Asks the back end for a diagram and caches it; false when nothing could be cached.
    bool fetchDiagram(const KvDiagramKey &key, const QString &queryName);

    KvDesignFileManager *m_manager;
    KvDeviceInfo m_device;
    std::vector<KvLocationInfo> m_availableLocations;
    QHash<QString, std::size_t> m_locationIndex;
    std::unordered_map<QString, KvLocationCacheEntry> m_locationCache;
    KvPersonalityTemplateCache m_personalityTemplates;
    KvDiagramCache m_diagramCache;
    std::optional<std::unordered_set<QString>> m_enabledLocations;
    /// The back end refused the bulk query once: not asked again.
    bool m_enabledLocationsRefused = false;
    /// The recent changes by mark, oldest first; marks below m_changeLogStart are unknown.
    std::deque<std::pair<quint64, KvLocationIdSet>> m_changeLog;
    quint64 m_changeLogStart = 0;
};

} // namespace velden::config_toolkit
