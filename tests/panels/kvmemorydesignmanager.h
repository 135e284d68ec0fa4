/*
 * Implements the design-file manager interface for panel tests over public tables that each test
 * fills in, for the single device given at construction. Every query first passes its device id
 * through known(), which counts the call in calls and rejects other ids, then answers from the
 * tables, with empty or false for a missing entry. Enabling, disabling, alias and personality
 * changes write into those same tables, so later queries see them; setMemoryRegions only appends
 * to regionChanges and returns the configured result, while copy and paste do nothing. Diagram
 * queries read per-type tables, getDiagramShapeData also logs each call, and locationsChangedSince
 * hands reportedChanges out once.
 */
#pragma once

#include "toolkit/core/zelparamchoiceentryview.h"
#include "toolkit/design/izeldesignfilemanager.h"
#include "toolkit/design/kvdiagramdata.h"
#include "toolkit/design/kvpersonality.h"
#include "toolkit/design/kvroutedata.h"
#include "toolkit/design/zelmemoryregion.h"
#include "toolkit/notices/kvlocationinfolocation.h"
#include "rpc/gen/configurator_types.h"
#include "toolkit/windows/ikvfilemanageruserprompts.h"
#include "toolkit/windows/kvopennewfiledata.h"

#include <QHash>
#include <QMimeData>
#include <QSet>
#include <QUndoStack>

#include <map>
#include <memory>
#include <optional>
#include <vector>
#include <set>
#include <utility>

namespace kvtest {

/// A design-file manager that answers the panels' per-device queries from tables in memory
/// and counts the calls; changes are recorded, not applied. One device.
class MemoryDesignManager : public velden::config_toolkit::IZelDesignFileManager
{
public:
    // Declines every prompt: a save question gets Cancel and a file request gets no name, so no
    // dialog opens.
    class NoPrompts : public velden::config_toolkit::IKvFileManagerUserPrompts
    {
    public:
        QMessageBox::StandardButton askSaveModified(bool) override { return QMessageBox::Cancel; }
        QString askOpenFileName() override { return {}; }
    };

    // The prompts and undo stack are created here and handed to the base class; the device info is
    // the only device this manager knows.
    explicit MemoryDesignManager(velden::config_toolkit::KvDeviceInfo device)
        : IZelDesignFileManager(new NoPrompts, new QUndoStack, nullptr, true)
        , deviceInfo(std::move(device))
    {
    }

    // Tables; a location missing from one answers empty or false.
    velden::config_toolkit::KvDeviceInfo deviceInfo;
    // Ids of enabled locations; it also gates template ids, instantiated personalities and the
    // behaviour search.
    QSet<QString> enabled;
    QSet<QString> withTemplates; // empty: every location has templates
    // Lock reasons by location id, then by an integer key, returned whole.
    QHash<QString, std::map<int, QStringList>> lockReasons;
    QHash<QString, QList<velden::config_toolkit::ZelParamChoiceEntryView>> choices;
    // Template id by location id; it feeds getPersonalityTemplateId, getPersonalityFile,
    // personalityOf and the name match in findPersonalityLocations.
    QHash<QString, QString> personality;
    QHash<QString, QStringList> aliases;
    QHash<QString, QString> defaultNames;
    // Parent id by location id; a missing or empty entry marks a root for getRootLocationId.
    QHash<QString, QString> parents;
    QHash<QString, QByteArray> diagrams; // diagram JSON by diagram type
    QHash<QString, QByteArray> diagramStyles; // style JSON by diagram type
    /// The tables of each diagram type; a type without an entry has none (a failed query).
    QHash<QString, std::shared_ptr<velden::config_toolkit::KvDiagramShapeData>> shapeData;
    // Returned whole by every getDiagramSvg call for the known device, whatever the flags or name
    // passed.
    std::vector<std::string> svgDocuments;
    velden::config_toolkit::KvRouteData routeData;
    /// The calls of each diagram query: "<query> <resource>/<type>".
    QStringList diagramCalls;
    // Returned as it is by deviceCatalog; null unless a test sets it.
    velden::config_toolkit::IKvDcCatalog *catalog = nullptr;
    // The memory screens' tables.
    std::optional<QList<velden::config_toolkit::ZelMemoryRegion>> regions; // none: reading them fails
    velden::config_toolkit::KvLocationInfo memoryLocation;
    QHash<QString, QStringList> behaviors;                       // behaviour types by location
    QHash<QString, QHash<QString, QString>> parameterValues;     // of each enabled location
    std::vector<velden::config_toolkit::KvLocationInfo> locations; // the device's location tree
    velden::config_toolkit::KvErrorInfo setRegionsResult;           // code 0: the regions are taken
    velden::config_toolkit::KvDesignFileUserPrompts *prompts = nullptr; // not owned
    /// What each setMemoryRegions call was given.
    struct RegionChange
    {
        QString deviceId;
        QStringList target;
        QList<velden::config_toolkit::ZelMemoryRegion> regions;
    };
    // Appended on every call, before the device check, so calls for an unknown device and failing
    // calls are recorded too.
    QList<RegionChange> regionChanges;
    /// Set: the manager follows changes, and locationsChangedSince hands these ids out once;
    /// unset: it cannot tell, as the interface's default.
    std::optional<std::set<QString>> reportedChanges;
    // Mutable so the const known() can count; it grows once per device check, so getRootLocationId
    // adds one per step of its walk.
    mutable long calls = 0;

    bool known(const QString &deviceId) const
    {
        ++calls;
        return deviceId == deviceInfo.id();
    }

    bool openExistingFile(const QString &) override { return false; }
    std::unique_ptr<velden::config_toolkit::KvOpenNewFileData> promptNewFileData(const QString &) override
    {
        return nullptr;
    }
    QString createNewFile(std::unique_ptr<velden::config_toolkit::KvOpenNewFileData>) override { return {}; }
    bool close() override { return true; }
    bool save(bool, bool) override { return false; }
    QList<velden::config_toolkit::KvNotice> notices() override { return {}; }
    QStringList logFiles() override { return {}; }
    // The one device's MPN is the only one the design reports.
    QStringList deviceMpns() override { return {deviceInfo.mpn()}; }
    velden::config_toolkit::KvErrorInfo applyDeviceList(std::unique_ptr<velden::config_toolkit::KvLocation>,
                                                        const QStringList &) override
    {
        return {};
    }
    velden::config_toolkit::IKvDcCatalog *deviceCatalog() const override { return catalog; }
    velden::config_toolkit::KvDesignFileUserPrompts *userPrompts() const override { return prompts; }

    velden::config_toolkit::KvDeviceInfo device(const QString &deviceId) override
    {
        return known(deviceId) ? deviceInfo : velden::config_toolkit::KvDeviceInfo();
    }
    bool hasPersonalityTemplates(const QString &deviceId, const QString &id) override
    {
        // An empty withTemplates means every location has templates; otherwise only those listed
        // do.
        return known(deviceId) && (withTemplates.isEmpty() || withTemplates.contains(id));
    }
    bool isLocationEnabled(const QString &deviceId, const QString &id) override
    {
        return known(deviceId) && enabled.contains(id);
    }
    std::map<int, QStringList> getLockReason(const QString &deviceId, const QString &id) override
    {
        return known(deviceId) ? lockReasons.value(id) : std::map<int, QStringList>();
    }
    QList<velden::config_toolkit::ZelParamChoiceEntryView> getPersonalityChoices(const QString &deviceId,
                                                                                 const QString &id) override
    {
        return known(deviceId) ? choices.value(id) : QList<velden::config_toolkit::ZelParamChoiceEntryView>();
    }
    QString getPersonalityTemplateId(const QString &deviceId, const QString &id) override
    {
        // A disabled location answers no template id, but its table entry stays, so enabling it
        // again brings the old id back.
        return known(deviceId) && enabled.contains(id) ? personality.value(id) : QString();
    }
    QStringList getAliases(const QString &deviceId, const QString &id) override
    {
        return known(deviceId) ? aliases.value(id) : QStringList();
    }
    QString getDefaultName(const QString &deviceId, const QString &id) override
    {
        return known(deviceId) ? defaultNames.value(id) : QString();
    }
    QString getPersonalityFile(const QString &deviceId, const QString &id) override
    {
        // Built from the template table even for a location with no entry: an unknown id gives
        // "/templates/.xml".
        return known(deviceId) ? QStringLiteral("/templates/%1.xml").arg(personality.value(id)) : QString();
    }
    QString getParentLocationId(const QString &deviceId, const QString &id) override
    {
        return known(deviceId) ? parents.value(id) : QString();
    }
    QString getRootLocationId(const QString &deviceId, const QString &id) override
    {
        // Follows parents upward until a location with no parent; for an unknown device the id
        // comes back unchanged.
        QString root = id;
        while (known(deviceId) && !parents.value(root).isEmpty())
            root = parents.value(root);
        return root;
    }
    velden::config_toolkit::KvErrorInfo enablePersonality(const QString &deviceId,
                                                          std::unique_ptr<velden::config_toolkit::KvLocation>,
                                                          const QString &id, const QString &) override
    {
        // The template text argument is not stored, so a location enabled here has no template id
        // until changePersonality sets one.
        if (known(deviceId))
            enabled.insert(id);
        return {};
    }
    velden::config_toolkit::KvErrorInfo enablePersonality(const QString &deviceId,
                                                          std::unique_ptr<velden::config_toolkit::KvLocation> location,
                                                          const QString &id, const QString &text,
                                                          const QString &) override
    {
        // Drops the extra text argument and runs the four-argument overload.
        return enablePersonality(deviceId, std::move(location), id, text);
    }
    velden::config_toolkit::KvErrorInfo disablePersonality(const QString &deviceId,
                                                           std::unique_ptr<velden::config_toolkit::KvLocation>,
                                                           const QString &id, const QString &) override
    {
        if (known(deviceId))
            enabled.remove(id);
        return {};
    }
    velden::config_toolkit::KvErrorInfo setAliases(const QString &deviceId,
                                                   std::unique_ptr<velden::config_toolkit::KvLocation>,
                                                   const QString &id, const QString &, QStringList names) override
    {
        // Stores the list as given, replacing the previous one; no trimming or splitting happens
        // here.
        if (known(deviceId))
            aliases.insert(id, names);
        return {};
    }
    velden::config_toolkit::KvErrorInfo changePersonality(const QString &deviceId,
                                                          std::unique_ptr<velden::config_toolkit::KvLocation>,
                                                          const QString &id, const QString &,
                                                          const QString &templateId) override
    {
        // Stores the template id whether the location is enabled or not.
        if (known(deviceId))
            personality.insert(id, templateId);
        return {};
    }
    QMimeData *copyPersonality(const QString &, const QString &) override { return new QMimeData; }
    // Always false, so no paste is ever offered against this manager.
    bool canPastePersonality(const QString &, const QMimeData *, const QString &) override { return false; }
    velden::config_toolkit::KvErrorInfo pastePersonality(const QString &,
                                                         std::unique_ptr<velden::config_toolkit::KvLocation>,
                                                         const QString &, const QString &, const QString &,
                                                         const QMimeData *) override
    {
        return {};
    }
    std::optional<std::set<QString>> locationsChangedSince(const QString &deviceId, quint64 &mark) override
    {
        // Unset reportedChanges means the interface's "cannot tell" answer, and mark is left
        // alone.
        if (!known(deviceId) || !reportedChanges)
            return std::nullopt;
        ++mark;
        // Hands out the ids and leaves an empty set behind, so a second call without new ids
        // returns an empty set, not nullopt.
        return std::exchange(*reportedChanges, {});
    }
    velden::config_toolkit::KvDiagramJson getDiagramJSON(const QString &deviceId, const QString &,
                                                         const QString &diagramType, bool) override
    {
        velden::config_toolkit::KvDiagramJson json;
        // Shapes and styles are filled independently; a type with only shapes gets empty style
        // JSON.
        if (known(deviceId) && diagrams.contains(diagramType))
            json.jsonShapes = diagrams.value(diagramType);
        if (known(deviceId) && diagramStyles.contains(diagramType))
            json.jsonMotifs = diagramStyles.value(diagramType);
        return json;
    }
    std::shared_ptr<velden::config_toolkit::KvDiagramShapeData>
    getDiagramShapeData(const QString &deviceId, const QString &resourceId, const QString &diagramType,
                        bool) override
    {
        // Logged before the device check, as "getDiagramShapeData <resource>/<type>".
        diagramCalls << QStringLiteral("getDiagramShapeData %1/%2").arg(resourceId, diagramType);
        // A type missing from shapeData yields a null pointer, which callers treat as a failed
        // query.
        return known(deviceId) ? shapeData.value(diagramType) : nullptr;
    }
    std::vector<std::string> getDiagramSvg(const QString &deviceId, bool, bool, const std::string &) override
    {
        return known(deviceId) ? svgDocuments : std::vector<std::string>();
    }
    velden::config_toolkit::KvRouteData getRouteData(const QString &deviceId) override
    {
        return known(deviceId) ? routeData : velden::config_toolkit::KvRouteData();
    }
    bool updateRoute(const QString &deviceId, std::unique_ptr<velden::config_toolkit::KvLocation>,
                     const velden::config_toolkit::KvRouteUpdate &) override
    {
        return known(deviceId);
    }
    bool updateRoute(const QString &deviceId, std::unique_ptr<velden::config_toolkit::KvLocation> location,
                     const velden::config_toolkit::KvRouteUpdate &update, bool) override
    {
        // Ignores the trailing flag and runs the three-argument overload.
        return updateRoute(deviceId, std::move(location), update);
    }

    velden::config_toolkit::KvResultOrError<QList<velden::config_toolkit::ZelMemoryRegion>>
    getMemoryRegions(const QString &deviceId) override
    {
        // Unset regions make reading fail even for the known device.
        if (!known(deviceId) || !regions)
            return velden::config_toolkit::makeErrorInfo(QStringLiteral("no regions"));
        return *regions;
    }
    velden::config_toolkit::KvErrorInfo setMemoryRegions(const QString &deviceId,
                                                         std::unique_ptr<velden::config_toolkit::KvLocation> location,
                                                         QList<velden::config_toolkit::ZelMemoryRegion> list) override
    {
        // The target is the location's path, or empty when no location is given.
        regionChanges.append({deviceId, location ? location->path() : QStringList(), list});
        if (!known(deviceId))
            return velden::config_toolkit::makeErrorInfo(
                QStringLiteral("Unable to set memory regions. Device id not found: %1.").arg(deviceId));
        // A test makes the write fail by setting an error in setRegionsResult; otherwise it
        // succeeds.
        if (setRegionsResult.isError())
            return setRegionsResult;
        return velden::config_toolkit::KvErrorInfo::success();
    }
    velden::config_toolkit::KvLocationInfo getMemoryLocation(const QString &deviceId) override
    {
        return known(deviceId) ? memoryLocation : velden::config_toolkit::KvLocationInfo();
    }
    QStringList getEnabledLocationsWithBehavior(const QString &deviceId, const QString &behaviorType) override
    {
        QStringList ids;
        if (!known(deviceId))
            return ids;
        // Keeps enabled locations whose behaviour list contains the type; QHash order is
        // unspecified, so the result is sorted for a stable answer.
        for (auto it = behaviors.cbegin(); it != behaviors.cend(); ++it) {
            if (enabled.contains(it.key()) && it.value().contains(behaviorType))
                ids.append(it.key());
        }
        ids.sort();
        return ids;
    }
    velden::config_toolkit::KvResultOrError<velden::config_toolkit::KvPersonality>
    getInstantiatedPersonality(const QString &deviceId, const QString &id) override
    {
        // Fails for any location that is not enabled, naming it in quotes.
        if (!known(deviceId) || !enabled.contains(id))
            return velden::config_toolkit::makeErrorInfo(QStringLiteral("\"%1\" is not enabled").arg(id));
        // A location without template or values yields a personality with empty template id and no
        // exposed members.
        return personalityOf(id, personality.value(id), parameterValues.value(id));
    }
    std::vector<velden::config_toolkit::KvLocationInfo> getAvailableLocations(const QString &deviceId) override
    {
        return known(deviceId) ? locations : std::vector<velden::config_toolkit::KvLocationInfo>();
    }
    bool hasInstantiatedPersonality(const QString &deviceId, const QString &id) override
    {
        return known(deviceId) && enabled.contains(id);
    }
    void findPersonalityLocations(const QString &deviceId, const QStringList &names,
                                  std::vector<velden::config_toolkit::KvLocationInfo> &out, bool) override
    {
        if (!known(deviceId))
            return;
        // The location tree breadth-first; a location qualifies by its personality's name.
        std::vector<const velden::config_toolkit::KvLocationInfo *> level;
        for (const auto &location : locations)
            level.push_back(&location);
        while (!level.empty()) {
            std::vector<const velden::config_toolkit::KvLocationInfo *> next;
            for (const auto *location : level) {
                // The name is the template id without its last dash-separated part: "gpio-1.1"
                // gives "gpio", matched case-insensitively.
                const QString name = personality.value(location->id()).section(QLatin1Char('-'), 0, -2);
                if (names.contains(name, Qt::CaseInsensitive))
                    out.push_back(*location);
                // Children are queued whether or not their parent matched, so matches at every
                // depth are found, shallower ones first.
                for (const auto &child : location->children())
                    next.push_back(&child);
            }
            level = std::move(next);
        }
    }

    /// A personality of the template at the location whose exposed values are the table's.
    static velden::config_toolkit::KvPersonality personalityOf(const QString &locationId, const QString &templateId,
                                                               const QHash<QString, QString> &values)
    {
        velden::config_hw::rpcapi::Personality record;
        // Both the personality's id and its location id are the location id.
        record.__set_id(locationId.toStdString());
        velden::config_hw::rpcapi::LocationInfo location;
        location.__set_id(locationId.toStdString());
        record.__set_locationId(location);
        velden::config_hw::rpcapi::PersonalityTemplate personalityTemplate;
        personalityTemplate.__set_id(templateId.toStdString());
        record.__set_personalityTemplate(personalityTemplate);
        std::map<std::string, std::string> exposed;
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            exposed[it.key().toStdString()] = it.value().toStdString();
        record.__set_exposedMembers(exposed);
        // value() assumes the conversion succeeds for a record filled this way.
        return velden::config_toolkit::personalityFromRpc(record).value();
    }
};

} // namespace kvtest
