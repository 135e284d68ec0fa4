#pragma once

#include "toolkit/core/kverrorinfo.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

class QMimeData;

namespace velden::config_toolkit {

class IKvDcCatalog;
class KvLocation;
class KvDesignFileUserPrompts;
class KvDeviceInfo;
class KvLocationInfo;
class KvNotice;
class KvPersonality;
class KvPersonalityTemplate;
class KvRouteUpdate;
class ZelParamChoiceEntryView;
class ZelParamView;
struct KvDiagramJson;
struct KvDiagramShapeData;
struct KvRouteData;
struct ZelMemoryRegion;

using KvLocationIdSet = std::set<QString>;
/// Pairs of location id and parameter id.
using KvParamIdSet = std::set<std::pair<QString, QString>>;

/// The queries and edits of one device's configuration, as the windows see them.
class IZelDesignFileDeviceModifier : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~IZelDesignFileDeviceModifier() override;

    /// The device this modifier works on.
    virtual const KvDeviceInfo &device() const = 0;
    /// The manager's device catalog.
    virtual IKvDcCatalog *deviceCatalog() const = 0;
    /// The manager's user prompts.
    virtual KvDesignFileUserPrompts *userPrompts() const = 0;
    /// Drops the cached data of the locations the back end reports as changed and
    /// emits locationChanged(ids).
    virtual void handleChangedLocations(const KvLocationIdSet &ids) = 0;

    /// The device's locations, read once until a location is reported as changed.
    virtual std::vector<KvLocationInfo> getAvailableLocations() = 0;
    /// One location of getAvailableLocations by id, or "Location not found: %1".
    virtual KvResultOrError<KvLocationInfo> findLocation(const QString &locationId) = 0;
    virtual QString getCodePreview(const QString &locationId) = 0;
    virtual QStringList getAliases(const QString &locationId) = 0;
    virtual QString getDefaultName(const QString &locationId) = 0;
    /// Reasons by behaviour: 1 locked enabled, 2 locked disabled, 4 contents locked, 0 other.
    virtual std::map<int, QStringList> getLockReason(const QString &locationId) = 0;
    virtual QString getPersonalityTemplateId(const QString &locationId) = 0;
    virtual QString getPersonalityFile(const QString &locationId) = 0;
    virtual std::vector<KvPersonalityTemplate> getPersonalityTemplates(const QString &locationId) = 0;
    /// The templates as choices, in natural order of their display texts.
    virtual QList<ZelParamChoiceEntryView> getPersonalityChoices(const QString &locationId) = 0;
    /// The location's personality with its parameters.
    virtual KvResultOrError<KvPersonality> getInstantiatedPersonality(const QString &locationId) = 0;
    /// A design is open and the location offers templates.
    virtual bool hasPersonalityTemplates(const QString &locationId) = 0;
    /// The parent of the location's personality; empty without one.
    virtual QString getParentLocationId(const QString &locationId) = 0;
    /// The topmost location above the given one (itself without a parent).
    virtual QString getRootLocationId(const QString &locationId) = 0;
    /// The location has an instantiated personality.
    virtual bool isLocationEnabled(const QString &locationId) = 0;

    /// The personality's parameters, or the documentation of a location without personality.
    virtual std::vector<ZelParamView> getParameters(const QString &locationId) = 0;
    virtual QString getParameterViewValue(const QString &locationId, const QString &paramId) = 0;
    virtual QString getParameterValue(const QString &locationId, const QString &paramId) = 0;

    virtual KvResultOrError<QList<ZelMemoryRegion>> getMemoryRegions() = 0;
    /// The location standing for the device's memory; empty when unknown.
    virtual KvLocationInfo getMemoryLocation() = 0;
    virtual KvRouteData getRouteData() = 0;
    /// Appends the locations, breadth-first, that offer a personality of one of the names
    /// (case-insensitive). With checkLocks, locked ones are left out, and when only locked
    /// ones were found the user is told why.
    virtual void enableResources(const QStringList &names, std::vector<KvLocationInfo> &out, bool checkLocks) = 0;
    virtual void enableResources(const QStringList &names, std::vector<KvLocationInfo> &out) = 0;
    virtual void enableResource(const QString &name, std::vector<KvLocationInfo> &out, bool checkLocks) = 0;
    virtual void enableResource(const QString &name, std::vector<KvLocationInfo> &out) = 0;

    /// Always an empty list.
    virtual QStringList emptyListQuery(bool first, bool second, const QString &argument) = 0;
    /// The tables of a diagram; null when the back end failed to answer.
    virtual std::shared_ptr<KvDiagramShapeData> getDiagramShapeData(const QString &resourceId,
                                                                    const QString &diagramType,
                                                                    bool requiresRoutingData) = 0;
    /// The JSON texts of a diagram; "{}" and "[]" when the back end failed to answer.
    virtual KvDiagramJson getDiagramJSON(const QString &resourceId, const QString &diagramType,
                                         bool requiresRoutingData) = 0;

    // The edits. Each runs as an undoable command of the design (or directly while undo
    // recording is off), shows the navigation target when done or undone, and answers
    // the back end's verdict.
    virtual KvErrorInfo setMemoryRegions(std::unique_ptr<KvLocation> location, QList<ZelMemoryRegion> regions) = 0;
    virtual KvErrorInfo requestResetParameters(std::unique_ptr<KvLocation> location, const QString &locationId,
                                               const QString &displayText) = 0;
    virtual bool updateRoute(std::unique_ptr<KvLocation> location, const KvRouteUpdate &update) = 0;
    /// A refused change is shown to the user unless reportFailure is false.
    virtual bool updateRoute(std::unique_ptr<KvLocation> location, const KvRouteUpdate &update,
                             bool reportFailure) = 0;
    /// Applies copied settings; data that cannot be read whole changes nothing.
    virtual KvErrorInfo pastePersonality(std::unique_ptr<KvLocation> location, const QString &undoText,
                                         const QString &locationId, const QString &displayText,
                                         const QMimeData *data) = 0;
    /// Enables with the latest template, asking the user when there are several.
    virtual KvErrorInfo enablePersonality(std::unique_ptr<KvLocation> location, const QString &locationId,
                                          const QString &displayText) = 0;
    virtual KvErrorInfo enablePersonality(std::unique_ptr<KvLocation> location, const QString &locationId,
                                          const QString &displayText, const QString &templateId) = 0;
    virtual KvErrorInfo disablePersonality(std::unique_ptr<KvLocation> location, const QString &locationId,
                                           const QString &displayText) = 0;
    virtual KvErrorInfo setAliases(std::unique_ptr<KvLocation> location, const QString &locationId,
                                   const QString &displayText, QStringList aliases) = 0;
    /// Another template for the location; its instance id stays, its values start as the defaults.
    virtual KvErrorInfo changePersonality(std::unique_ptr<KvLocation> location, const QString &locationId,
                                          const QString &displayText, const QString &templateId) = 0;
    virtual KvErrorInfo setParameterValue(std::unique_ptr<KvLocation> location, const QString &locationId,
                                          const QString &locationDisplay, const QString &paramId,
                                          const QString &paramDisplay, const QString &value) = 0;
    virtual KvErrorInfo setParameters(std::unique_ptr<KvLocation> location, const QString &locationId,
                                      const QString &displayText, std::map<std::string, std::string> values) = 0;

    /// The location offers a template named by the data's format (no content is read).
    virtual bool canPastePersonality(const QMimeData *data, const QString &locationId) = 0;
    /// The location's settings for the clipboard; never null, the caller owns it.
    virtual QMimeData *copyPersonality(const QString &locationId) = 0;

    /// Notices of the whole design and of this device that name no location.
    virtual QList<KvNotice> getDeviceNotices(const QList<KvNotice> &notices) = 0;
    /// Notices of the locations enableResources finds for the names (locks not checked).
    virtual QList<KvNotice> getResourceNotices(const QList<KvNotice> &notices, const QStringList &names) = 0;
    virtual QList<KvNotice> getResourceNotices(const QList<KvNotice> &notices, const QString &name) = 0;
    /// The two queries above on the design's current notices.
    virtual QList<KvNotice> getDeviceNotices() = 0;
    virtual QList<KvNotice> getResourceNotices(const QString &name) = 0;

signals:
    /// The back end reports these locations as changed; cached data of them is gone.
    void locationChanged(velden::config_toolkit::KvLocationIdSet ids);
    void paramValueChanged(velden::config_toolkit::KvParamIdSet paramIds);
};

} // namespace velden::config_toolkit
