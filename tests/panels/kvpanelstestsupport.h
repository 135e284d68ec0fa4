/*
 * Shared test doubles and builders for the panel tests. MockDesignFileManager mocks the
 * design-file manager's operations with GoogleMock, constructing its base with SilentPrompts, a
 * fresh undo stack and fixed remaining arguments; DelegatingManager in the fixture header derives
 * from it to route the read queries to memory tables. record and category are small factories that
 * fill a location record or a hardware resource category from a few values, so a test can describe
 * a whole location tree or category list in one expression.
 */
#pragma once

#include "toolkit/core/zelparamchoiceentryview.h"
#include "toolkit/design/izeldesignfilemanager.h"
#include "toolkit/design/kvdiagramdata.h"
#include "toolkit/design/kvlocationinfo.h"
#include "toolkit/design/kvpersonality.h"
#include "toolkit/design/kvroutedata.h"
#include "toolkit/design/zelmemoryregion.h"
#include "toolkit/devicedb/viewstudio/kvhwresourcecategory.h"
#include "toolkit/windows/ikvfilemanageruserprompts.h"
#include "toolkit/windows/kvopennewfiledata.h"

#include <QMimeData>
#include <QUndoStack>

#include <gmock/gmock.h>

#include <map>
#include <memory>

namespace kvtest {

/// Prompts that never answer; the panels ask none.
class SilentPrompts : public velden::config_toolkit::IKvFileManagerUserPrompts
{
public:
    // Returns Cancel on every call and shows no dialog.
    QMessageBox::StandardButton askSaveModified(bool) override { return QMessageBox::Cancel; }
    // Returns an empty name on every call.
    QString askOpenFileName() override { return {}; }
};

/// The design-file manager with every operation mocked.
class MockDesignFileManager : public velden::config_toolkit::IZelDesignFileManager
{
public:
    // Each mock builds its base with its own new SilentPrompts and new QUndoStack, so two mocks
    // never receive the same prompts or undo stack objects.
    MockDesignFileManager()
        : IZelDesignFileManager(new SilentPrompts, new QUndoStack, nullptr, true)
    {
    }

    // With no ON_CALL or EXPECT_CALL, each mocked method returns gmock's built-in default for its
    // return type: false, empty strings and lists, null pointers, and default-constructed values
    // where the type allows it.
    MOCK_METHOD(bool, openExistingFile, (const QString &path), (override));
    // The return type is move-only, so a test supplies it with Return(ByMove(...)) or an action
    // that builds a fresh object on each call.
    MOCK_METHOD(std::unique_ptr<velden::config_toolkit::KvOpenNewFileData>, promptNewFileData, (const QString &path),
                (override));
    MOCK_METHOD(QString, createNewFile, (std::unique_ptr<velden::config_toolkit::KvOpenNewFileData> request),
                (override));
    MOCK_METHOD(bool, close, (), (override));
    MOCK_METHOD(bool, save, (bool generateCode, bool force), (override));
    MOCK_METHOD(QList<velden::config_toolkit::KvNotice>, notices, (), (override));
    MOCK_METHOD(QStringList, logFiles, (), (override));
    MOCK_METHOD(QStringList, deviceMpns, (), (override));
    MOCK_METHOD(velden::config_toolkit::KvErrorInfo, applyDeviceList,
                (std::unique_ptr<velden::config_toolkit::KvLocation> location, const QStringList &mpns), (override));
    // The const in the specifier list is what makes this override the const virtual of the
    // interface.
    MOCK_METHOD(velden::config_toolkit::IKvDcCatalog *, deviceCatalog, (), (const, override));
    // No default here beyond gmock's null pointer; DelegatingManager makes it return its
    // QuestionPrompts.
    MOCK_METHOD(velden::config_toolkit::KvDesignFileUserPrompts *, userPrompts, (), (const, override));

    // From here, device, the per-location read queries, the two diagram queries and
    // getAvailableLocations are the ones DelegatingManager routes to a MemoryDesignManager; the
    // change operations and remaining queries stay bare mocks. Location queries take the device id
    // first and the location id second.
    MOCK_METHOD(velden::config_toolkit::KvDeviceInfo, device, (const QString &deviceId), (override));
    MOCK_METHOD(bool, hasPersonalityTemplates, (const QString &deviceId, const QString &locationId), (override));
    MOCK_METHOD(bool, isLocationEnabled, (const QString &deviceId, const QString &locationId), (override));
    // The map type sits in parentheses because its comma would otherwise split the MOCK_METHOD
    // arguments.
    MOCK_METHOD((std::map<int, QStringList>), getLockReason, (const QString &deviceId, const QString &locationId),
                (override));
    MOCK_METHOD(QList<velden::config_toolkit::ZelParamChoiceEntryView>, getPersonalityChoices,
                (const QString &deviceId, const QString &locationId), (override));
    MOCK_METHOD(QString, getPersonalityTemplateId, (const QString &deviceId, const QString &locationId), (override));
    MOCK_METHOD(QStringList, getAliases, (const QString &deviceId, const QString &locationId), (override));
    MOCK_METHOD(QString, getDefaultName, (const QString &deviceId, const QString &locationId), (override));
    // The location argument is a move-only unique_ptr, so expectations usually match it with _ or
    // a pointee matcher rather than by value.
    MOCK_METHOD(velden::config_toolkit::KvErrorInfo, setAliases,
                (const QString &deviceId, std::unique_ptr<velden::config_toolkit::KvLocation> location,
                 const QString &locationId, const QString &displayText, QStringList aliases),
                (override));
    MOCK_METHOD(velden::config_toolkit::KvErrorInfo, changePersonality,
                (const QString &deviceId, std::unique_ptr<velden::config_toolkit::KvLocation> location,
                 const QString &locationId, const QString &displayText, const QString &templateId),
                (override));
    MOCK_METHOD(QString, getPersonalityFile, (const QString &deviceId, const QString &locationId), (override));
    MOCK_METHOD(QString, getParentLocationId, (const QString &deviceId, const QString &locationId), (override));
    MOCK_METHOD(QString, getRootLocationId, (const QString &deviceId, const QString &locationId), (override));
    // enablePersonality has two overloads, with and without a template id; an EXPECT_CALL picks
    // one by its number of matchers, and Invoke-style defaults must name the overload explicitly.
    MOCK_METHOD(velden::config_toolkit::KvErrorInfo, enablePersonality,
                (const QString &deviceId, std::unique_ptr<velden::config_toolkit::KvLocation> location,
                 const QString &locationId, const QString &displayText),
                (override));
    MOCK_METHOD(velden::config_toolkit::KvErrorInfo, enablePersonality,
                (const QString &deviceId, std::unique_ptr<velden::config_toolkit::KvLocation> location,
                 const QString &locationId, const QString &displayText, const QString &templateId),
                (override));
    MOCK_METHOD(velden::config_toolkit::KvErrorInfo, disablePersonality,
                (const QString &deviceId, std::unique_ptr<velden::config_toolkit::KvLocation> location,
                 const QString &locationId, const QString &displayText),
                (override));
    // Returns a raw QMimeData pointer, null unless a test sets an action.
    MOCK_METHOD(QMimeData *, copyPersonality, (const QString &deviceId, const QString &locationId), (override));
    MOCK_METHOD(bool, canPastePersonality, (const QString &deviceId, const QMimeData *data, const QString &locationId),
                (override));
    MOCK_METHOD(velden::config_toolkit::KvErrorInfo, pastePersonality,
                (const QString &deviceId, std::unique_ptr<velden::config_toolkit::KvLocation> location,
                 const QString &undoText, const QString &locationId, const QString &displayText,
                 const QMimeData *data),
                (override));
    MOCK_METHOD(velden::config_toolkit::KvDiagramJson, getDiagramJSON,
                (const QString &deviceId, const QString &resourceId, const QString &diagramType,
                 bool requiresRoutingData),
                (override));
    MOCK_METHOD(std::shared_ptr<velden::config_toolkit::KvDiagramShapeData>, getDiagramShapeData,
                (const QString &deviceId, const QString &resourceId, const QString &diagramType,
                 bool requiresRoutingData),
                (override));
    MOCK_METHOD(std::vector<std::string>, getDiagramSvg,
                (const QString &deviceId, bool first, bool second, const std::string &argument), (override));
    MOCK_METHOD(velden::config_toolkit::KvRouteData, getRouteData, (const QString &deviceId), (override));
    // updateRoute is also overloaded; the second form adds reportFailure, so an expectation on one
    // form does not catch calls to the other.
    MOCK_METHOD(bool, updateRoute,
                (const QString &deviceId, std::unique_ptr<velden::config_toolkit::KvLocation> location,
                 const velden::config_toolkit::KvRouteUpdate &update),
                (override));
    MOCK_METHOD(bool, updateRoute,
                (const QString &deviceId, std::unique_ptr<velden::config_toolkit::KvLocation> location,
                 const velden::config_toolkit::KvRouteUpdate &update, bool reportFailure),
                (override));
    MOCK_METHOD(velden::config_toolkit::KvResultOrError<QList<velden::config_toolkit::ZelMemoryRegion>>,
                getMemoryRegions, (const QString &deviceId), (override));
    MOCK_METHOD(velden::config_toolkit::KvErrorInfo, setMemoryRegions,
                (const QString &deviceId, std::unique_ptr<velden::config_toolkit::KvLocation> location,
                 QList<velden::config_toolkit::ZelMemoryRegion> regions),
                (override));
    MOCK_METHOD(velden::config_toolkit::KvLocationInfo, getMemoryLocation, (const QString &deviceId), (override));
    MOCK_METHOD(QStringList, getEnabledLocationsWithBehavior, (const QString &deviceId, const QString &behaviorType),
                (override));
    MOCK_METHOD(velden::config_toolkit::KvResultOrError<velden::config_toolkit::KvPersonality>,
                getInstantiatedPersonality, (const QString &deviceId, const QString &locationId), (override));
    // DelegatingManager routes this one; the other whole-device queries here stay bare mocks.
    MOCK_METHOD(std::vector<velden::config_toolkit::KvLocationInfo>, getAvailableLocations, (const QString &deviceId),
                (override));
    MOCK_METHOD(bool, hasInstantiatedPersonality, (const QString &deviceId, const QString &locationId), (override));
    // Results come back through the out parameter, not a return value, so a test that needs
    // locations fills it with an action such as SetArgReferee<2>.
    MOCK_METHOD(void, findPersonalityLocations,
                (const QString &deviceId, const QStringList &names,
                 std::vector<velden::config_toolkit::KvLocationInfo> &out, bool checkLocks),
                (override));
};

/// A location record; display mode 2 is dynamic, idx and maxIdx as the back end states them.
inline velden::config_toolkit::KvLocationInfo record(const QString &id, const QString &name, const QString &path,
                                                     int idx = 0, int maxIdx = 0, const QString &type = {},
                                                     int displayMode = 0,
                                                     std::vector<velden::config_toolkit::KvLocationInfo> children = {})
{
    // Arguments go straight to the KvLocationInfo constructor, with an empty value in the slot
    // after type; children are moved in so nested trees can be written inline, e.g. record("a",
    // "A", "/a", 0, 0, {}, 0, {record("b", "B", "/a/b")}).
    return velden::config_toolkit::KvLocationInfo(id, name, std::move(children), path, idx, maxIdx, type, {},
                                                  displayMode);
}

inline velden::config_toolkit::devicedb::viewstudio::KvHwResourceCategory category(const QString &name)
{
    // Only displayName and fileName are set; every other field keeps its default value.
    velden::config_toolkit::devicedb::viewstudio::KvHwResourceCategory c;
    c.displayName = name;
    // The file name is derived from the display name: category("Pins") gets fileName "pins.xml".
    c.fileName = name.toLower() + QStringLiteral(".xml");
    return c;
}

} // namespace kvtest
