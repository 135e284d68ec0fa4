#pragma once

#include "toolkit/core/kverrorinfo.h"
#include "toolkit/design/kvdeviceinfo.h"
#include "toolkit/design/kvlocationinfo.h"
#include "toolkit/windows/ikvdesignfilewindowmanager.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QMimeData;

namespace velden::config_toolkit {

class KvDesignFileUserPrompts;
struct KvDiagramJson;
struct KvDiagramShapeData;
class KvLocation;
struct KvRouteData;
class KvRouteUpdate;
class KvPersonality;
class ZelParamChoiceEntryView;
struct ZelMemoryRegion;

/// The design-file manager as the windows, the device modifiers and the resource panels
/// see it.
class IZelDesignFileManager : public IKvDesignFileWindowManager
{
    Q_OBJECT
public:
    using IKvDesignFileWindowManager::IKvDesignFileWindowManager;
    ~IZelDesignFileManager() override;

    virtual KvDesignFileUserPrompts *userPrompts() const = 0;

    // The operations on one device that the resource panels use. A device id the design
    // does not hold gets an empty or failed answer.
    virtual KvDeviceInfo device(const QString &deviceId) = 0;
    virtual bool hasPersonalityTemplates(const QString &deviceId, const QString &locationId) = 0;
    virtual bool isLocationEnabled(const QString &deviceId, const QString &locationId) = 0;
    /// Lock-reason texts by kind (1 enabled, 2 disabled, 4 contents).
    virtual std::map<int, QStringList> getLockReason(const QString &deviceId, const QString &locationId) = 0;
    virtual QList<ZelParamChoiceEntryView> getPersonalityChoices(const QString &deviceId,
                                                                 const QString &locationId) = 0;
    virtual QString getPersonalityTemplateId(const QString &deviceId, const QString &locationId) = 0;
    virtual QStringList getAliases(const QString &deviceId, const QString &locationId) = 0;
    virtual QString getDefaultName(const QString &deviceId, const QString &locationId) = 0;
    virtual QString getPersonalityFile(const QString &deviceId, const QString &locationId) = 0;
    virtual QString getParentLocationId(const QString &deviceId, const QString &locationId) = 0;
    virtual QString getRootLocationId(const QString &deviceId, const QString &locationId) = 0;
    virtual KvErrorInfo enablePersonality(const QString &deviceId, std::unique_ptr<KvLocation> location,
                                          const QString &locationId, const QString &displayText) = 0;
    virtual KvErrorInfo enablePersonality(const QString &deviceId, std::unique_ptr<KvLocation> location,
                                          const QString &locationId, const QString &displayText,
                                          const QString &templateId) = 0;
    virtual KvErrorInfo disablePersonality(const QString &deviceId, std::unique_ptr<KvLocation> location,
                                           const QString &locationId, const QString &displayText) = 0;
    virtual KvErrorInfo setAliases(const QString &deviceId, std::unique_ptr<KvLocation> location,
                                   const QString &locationId, const QString &displayText, QStringList aliases) = 0;
    virtual KvErrorInfo changePersonality(const QString &deviceId, std::unique_ptr<KvLocation> location,
                                          const QString &locationId, const QString &displayText,
                                          const QString &templateId) = 0;
    /// Never null; the caller owns it.
    virtual QMimeData *copyPersonality(const QString &deviceId, const QString &locationId) = 0;
    virtual bool canPastePersonality(const QString &deviceId, const QMimeData *data, const QString &locationId) = 0;
    virtual KvErrorInfo pastePersonality(const QString &deviceId, std::unique_ptr<KvLocation> location,
                                         const QString &undoText, const QString &locationId,
                                         const QString &displayText, const QMimeData *data) = 0;
    /// The diagram and style JSON of a resource's diagram; "{}" and "[]" when there are none.
    virtual KvDiagramJson getDiagramJSON(const QString &deviceId, const QString &resourceId,
                                         const QString &diagramType, bool requiresRoutingData) = 0;
    /// The tables of the same diagram as getDiagramJSON; null when the back end gave none.
    virtual std::shared_ptr<KvDiagramShapeData> getDiagramShapeData(const QString &deviceId,
                                                                    const QString &resourceId,
                                                                    const QString &diagramType,
                                                                    bool requiresRoutingData) = 0;
    /// The SVG documents of a diagram; the back end supplies none, so always empty.
    virtual std::vector<std::string> getDiagramSvg(const QString &deviceId, bool first, bool second,
                                                   const std::string &argument) = 0;
    /// The device's analog routes and how the back end answered.
    virtual KvRouteData getRouteData(const QString &deviceId) = 0;
    /// Locks the update's switches and wires in its route as one undoable change; true on success.
    virtual bool updateRoute(const QString &deviceId, std::unique_ptr<KvLocation> location,
                             const KvRouteUpdate &update) = 0;
    virtual bool updateRoute(const QString &deviceId, std::unique_ptr<KvLocation> location,
                             const KvRouteUpdate &update, bool reportFailure) = 0;
    /// The device's locations whose answers may have changed after the mark (a value an
    /// earlier call left in it), and through mark the mark of now. None when the manager does
    /// not know, as this default: then every answer may have changed.
    virtual std::optional<std::set<QString>> locationsChangedSince(const QString &deviceId, quint64 &mark);

    // The operations on one device that the memory screens use.
    /// The design's memory regions of the device; fails for a device the design does not hold.
    virtual KvResultOrError<QList<ZelMemoryRegion>> getMemoryRegions(const QString &deviceId) = 0;
    /// Makes the list the device's region change, as one undoable command whose navigation
    /// target is the location; its result is the command's.
    virtual KvErrorInfo setMemoryRegions(const QString &deviceId, std::unique_ptr<KvLocation> location,
                                         QList<ZelMemoryRegion> regions) = 0;
    /// The device's memory location; a record of empty fields without such a device.
    virtual KvLocationInfo getMemoryLocation(const QString &deviceId) = 0;
    /// Ids of the device's enabled locations whose personality has the behaviour, ascending.
    virtual QStringList getEnabledLocationsWithBehavior(const QString &deviceId, const QString &behaviorType) = 0;
    /// The location's personality with its parameters.
    virtual KvResultOrError<KvPersonality> getInstantiatedPersonality(const QString &deviceId,
                                                                      const QString &locationId) = 0;
    virtual std::vector<KvLocationInfo> getAvailableLocations(const QString &deviceId) = 0;
    /// Whether the location holds a personality (asked without its parameters).
    virtual bool hasInstantiatedPersonality(const QString &deviceId, const QString &locationId) = 0;
    /// Appends the device's locations that offer a personality of one of the names (letter case
    /// aside), breadth-first; with checkLocks locked ones are left out.
    virtual void findPersonalityLocations(const QString &deviceId, const QStringList &names,
                                          std::vector<KvLocationInfo> &out, bool checkLocks) = 0;

signals:
    /// The back end reports these locations of the device as changed.
    void locationChanged(QString deviceId, std::set<QString> ids);
};

} // namespace velden::config_toolkit
