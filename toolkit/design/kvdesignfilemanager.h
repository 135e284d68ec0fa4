#pragma once

#include "toolkit/core/kverrorinfo.h"
#include "toolkit/design/izeldesignfilemanager.h"
#include "toolkit/design/kvdeviceinfo.h"
#include "toolkit/design/kvlocationinfo.h"
#include "toolkit/design/kvhardwareconfigclienterror.h"
#include "toolkit/windows/kvmpncheckrequest.h"
#include "toolkit/notices/kvnotice.h"

#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class QAction;
class QMimeData;
class QTimer;
class QUndoStack;

namespace apache::thrift {
class TException;
} // namespace apache::thrift

namespace velden::config_hw::rpcapi {
class ConfiguratorServerThriftIf;
} // namespace velden::config_hw::rpcapi

namespace velden::config_hw::client {
class ServerLaunch;
} // namespace velden::config_hw::client

namespace velden::config_toolkit {

class IZelDesignFileDeviceModifier;
class KvFixit;
class KvFixitBatch;
class KvLocation;
class KvLocationInfoLocation;
class KvMigrationResult;
class KvPersonality;
class KvPersonalityTemplate;
class KvRouteUpdate;
class ZelParamChoiceEntryView;
class ZelParamView;
struct KvDiagramJson;
struct KvDiagramShapeData;
struct KvRouteData;
struct ZelMemoryRegion;
struct KvDeviceChanges;

/// A navigation target of the device, location and parameter, without display texts.
std::unique_ptr<KvLocationInfoLocation> makeLocationInfoLocation(const QString &deviceId, const QString &locationId,
                                                                 const QString &paramId);

/// Writes a message of the back-end client at debug level.
void logClientMessage(const char *text);
/// Writes a timing of the back-end client at debug level in the category "performance".
void logClientTiming(const char *text);

/// The text of the error notices for the user (at most three, then a pointer to the
/// notice list); empty when there is no error notice.
QString formatCodeGenFailure(const QList<KvNotice> &notices);

/// Keeps the one open design: the connection to the back end that serves it, one
/// device modifier per device, the device catalog and the poll of the back end's
/// messages; opens, creates, saves and closes designs.
class KvDesignFileManager : public IZelDesignFileManager
{
    Q_OBJECT
public:
    using ServerConnection = std::shared_ptr<velden::config_hw::rpcapi::ConfiguratorServerThriftIf>;

    /// Takes the prompts and the undo stack as Qt children.
    KvDesignFileManager(const std::optional<KvMpnCheckRequest> &mpnCheck, KvDesignFileUserPrompts *prompts,
                        QUndoStack *undoStack, QObject *parent, bool acquireEditPermissionOnOpen);
    ~KvDesignFileManager() override;

    using KvFileManager::save;

    /// The window's Undo action: enabled while the stack can undo, its text the stack's
    /// prefixed undo text; triggering it first asks the back end for the edit lock.
    QAction *createUndoAction(QObject *parent) override;
    QAction *createUndoAction() override;
    /// The window's Redo action, made like the Undo action.
    QAction *createRedoAction(QObject *parent) override;
    QAction *createRedoAction() override;

    bool openExistingFile(const QString &path) override;
    std::unique_ptr<KvOpenNewFileData> promptNewFileData(const QString &path) override;
    QString createNewFile(std::unique_ptr<KvOpenNewFileData> request) override;
    bool close() override;
    /// True when the design file was saved, whatever happened to the code generation.
    bool save(bool generateCode, bool force) override;

    IKvDcCatalog *deviceCatalog() const override;
    /// The device-support library paths the back end serves the open design with, in its
    /// order; empty without a design.
    const QStringList &deviceLibraryPaths() const { return m_deviceLibraryPaths; }
    KvDesignFileUserPrompts *userPrompts() const override;
    virtual void beginBusy();
    virtual void endBusy();
    /// The connection to the back end serving the design, found through the tools
    /// database or the client's own search below the tools folder.
    virtual velden::config_hw::client::ClientResult<ServerConnection>
    connectToServer(const QString &path, const QStringList &libraryPaths, bool create, const QStringList &mpnList);
    /// The device-support library paths of the design's folder.
    virtual KvResultOrError<QStringList> loadLibraryInfo(const QString &path);
    /// Prepares the open of a design that is about to be opened (the design of the command
    /// line): reads its library paths and starts its back end, which starts while the caller
    /// goes on. The next open of that design takes both instead of doing them itself. No back
    /// end starts when the design is not an existing file, its library paths do not load, the
    /// back end is not found or a lock file names a server already: the open then goes its
    /// usual way and reports what fails.
    void startServerAhead(const QString &path);

    /// Connects to a back end for the design and reads what the windows need first.
    bool openWithServer(const QString &path, bool create, const QStringList &mpnList);

    /// Hands a change record to the modifier of the device it names.
    void forwardServerChanges(const KvDeviceChanges &changes);
    /// The first time: logs, tells the user and ends the program with exit code 1.
    void handleFatalServerException(const apache::thrift::TException &exception);

    /// The back end's log file; empty without a connection.
    QString serverLogFileName();
    /// The program's log file and the back end's.
    QStringList logFiles() override;
    /// Code generation alone, into the override folder (empty: the design's own place).
    KvErrorInfo generateCode(const QString &overridePath);

    /// The devices of the design in the back end's order; several devices of one MPN
    /// are told apart as "MPN (0)", "MPN (1)". Raises what the back-end call raises.
    std::vector<KvDeviceInfo> devices();
    /// The MPNs of devices(); empty when they cannot be read.
    QStringList deviceMpns() override;
    /// The modifier of a device of the open design; std::out_of_range for any other id.
    IZelDesignFileDeviceModifier *deviceModifier(const QString &deviceId) const;
    /// One new modifier per device of the design, replacing every earlier one.
    void rebuildDeviceModifiers();
    /// The resource whose personality carries the identifier name (exact case): the devices
    /// in order, each one's locations breadth-first, the first match wins; null when none does.
    std::unique_ptr<KvLocationInfoLocation> findLocationByName(const QString &name);

    void showWarning(const QString &text, const QString &informativeText, const QString &details);

    /// Runs a fix-it batch on the back end as one undoable command, then polls the back end.
    virtual KvErrorInfo pushFixitCommand(std::unique_ptr<KvLocation> location, const KvFixitBatch &batch);
    /// Runs one fix-it as a batch of its own.
    KvErrorInfo applyFixit(std::unique_ptr<KvLocation> location, const KvFixit &fixit);
    /// Updates (or with dryRun previews) every personality to its newest template.
    QList<KvMigrationResult> updateAllPersonalities(std::unique_ptr<KvLocation> location, bool dryRun);

    /// A snapshot of the design on the back end; empty without a connection or on failure.
    QString takeSnapshot();
    /// Returns the back end to the snapshot; a failure is shown to the user and answered.
    KvErrorInfo restoreState(const QString &snapshotId);

    /// The current notices of the open design. An error is shown as an error only while
    /// the back end reported it right after the last code generation; otherwise as a task.
    QList<KvNotice> notices() override;

    /// The id of the one device with locations that take a personality of one of the names
    /// (locks checked); with several such devices the user picks one (empty when cancelled).
    /// Fails when no design is open or no device fits.
    KvResultOrError<QString> promptForSpecificDeviceId(const QStringList &personalityNames);
    KvResultOrError<QString> promptForSpecificDeviceId(const QString &personalityName);

    /// Makes the design's devices those of the MPNs, as one undoable change; nothing is sent
    /// when the design already holds exactly these MPNs (letter case and order aside).
    KvErrorInfo applyDeviceList(std::unique_ptr<KvLocation> location, const QStringList &mpns) override;

    // The operations on one device of the design. They answer for the device's modifier;
    // a device id the design does not hold gets an empty or failed answer.
    KvResultOrError<QList<ZelMemoryRegion>> getMemoryRegions(const QString &deviceId) override;
    KvErrorInfo setMemoryRegions(const QString &deviceId, std::unique_ptr<KvLocation> location,
                                 QList<ZelMemoryRegion> regions) override;
    KvLocationInfo getMemoryLocation(const QString &deviceId) override;
    virtual KvDeviceInfo device(const QString &deviceId);
    virtual KvErrorInfo requestResetParameters(const QString &deviceId, std::unique_ptr<KvLocation> location,
                                               const QString &locationId, const QString &displayText);
    bool updateRoute(const QString &deviceId, std::unique_ptr<KvLocation> location,
                     const KvRouteUpdate &update) override;
    bool updateRoute(const QString &deviceId, std::unique_ptr<KvLocation> location, const KvRouteUpdate &update,
                     bool reportFailure) override;
    virtual KvErrorInfo pastePersonality(const QString &deviceId, std::unique_ptr<KvLocation> location,
                                         const QString &undoText, const QString &locationId,
                                         const QString &displayText, const QMimeData *data);
    virtual KvErrorInfo enablePersonality(const QString &deviceId, std::unique_ptr<KvLocation> location,
                                          const QString &locationId, const QString &displayText);
    virtual KvErrorInfo enablePersonality(const QString &deviceId, std::unique_ptr<KvLocation> location,
                                          const QString &locationId, const QString &displayText,
                                          const QString &templateId);
    virtual KvErrorInfo disablePersonality(const QString &deviceId, std::unique_ptr<KvLocation> location,
                                           const QString &locationId, const QString &displayText);
    virtual KvErrorInfo setAliases(const QString &deviceId, std::unique_ptr<KvLocation> location,
                                   const QString &locationId, const QString &displayText, QStringList aliases);
    virtual KvErrorInfo changePersonality(const QString &deviceId, std::unique_ptr<KvLocation> location,
                                          const QString &locationId, const QString &displayText,
                                          const QString &templateId);
    virtual KvErrorInfo setParameterValue(const QString &deviceId, std::unique_ptr<KvLocation> location,
                                          const QString &locationId, const QString &locationDisplay,
                                          const QString &paramId, const QString &paramDisplay, const QString &value);
    virtual KvErrorInfo setParameters(const QString &deviceId, std::unique_ptr<KvLocation> location,
                                      const QString &locationId, const QString &displayText,
                                      std::map<std::string, std::string> values);
    virtual QString getParentLocationId(const QString &deviceId, const QString &locationId);
    virtual QString getRootLocationId(const QString &deviceId, const QString &locationId);
    virtual bool isLocationEnabled(const QString &deviceId, const QString &locationId);
    /// Its device modifier's change log (none for a device without one).
    std::optional<std::set<QString>> locationsChangedSince(const QString &deviceId, quint64 &mark) override;
    virtual bool hasPersonalityTemplates(const QString &deviceId, const QString &locationId);
    virtual bool canPastePersonality(const QString &deviceId, const QMimeData *data, const QString &locationId);
    /// Never null; the caller owns it.
    virtual QMimeData *copyPersonality(const QString &deviceId, const QString &locationId);
    std::vector<KvLocationInfo> getAvailableLocations(const QString &deviceId) override;
    virtual KvResultOrError<KvLocationInfo> findLocation(const QString &deviceId, const QString &locationId);
    /// The navigation target of the device, location and parameter (no back-end call).
    std::unique_ptr<KvLocationInfoLocation> findLocation(const QString &deviceId, const QString &locationId,
                                                         const QString &paramId) const;
    /// Ids of the device's enabled locations of the behaviour; empty for an empty device id.
    QStringList getEnabledLocationsWithBehavior(const QString &deviceId, const QString &behaviorType) override;
    KvRouteData getRouteData(const QString &deviceId) override;
    virtual QString getCodePreview(const QString &deviceId, const QString &locationId);
    virtual std::vector<ZelParamView> getParameters(const QString &deviceId, const QString &locationId);
    virtual QStringList getAliases(const QString &deviceId, const QString &locationId);
    virtual QString getDefaultName(const QString &deviceId, const QString &locationId);
    virtual std::map<int, QStringList> getLockReason(const QString &deviceId, const QString &locationId);
    virtual QString getPersonalityTemplateId(const QString &deviceId, const QString &locationId);
    virtual QString getPersonalityFile(const QString &deviceId, const QString &locationId);
    virtual std::vector<KvPersonalityTemplate> getPersonalityTemplates(const QString &deviceId,
                                                                       const QString &locationId);
    virtual QList<ZelParamChoiceEntryView> getPersonalityChoices(const QString &deviceId, const QString &locationId);
    KvResultOrError<KvPersonality> getInstantiatedPersonality(const QString &deviceId,
                                                              const QString &locationId) override;
    virtual QString getParameterViewValue(const QString &deviceId, const QString &locationId,
                                          const QString &paramId);
    virtual QString getParameterValue(const QString &deviceId, const QString &locationId, const QString &paramId);
    /// The display name of one choice of a parameter, asked of the back end directly.
    virtual QString getParameterChoiceDisplayName(const QString &deviceId, const QString &locationId,
                                                  const QString &paramId, const QString &choiceEntryId);
    virtual void enableResources(const QString &deviceId, const QStringList &names, std::vector<KvLocationInfo> &out);
    virtual void enableResources(const QString &deviceId, const QStringList &names, std::vector<KvLocationInfo> &out,
                                 bool checkLocks);
    virtual void enableResource(const QString &deviceId, const QString &name, std::vector<KvLocationInfo> &out);
    virtual void enableResource(const QString &deviceId, const QString &name, std::vector<KvLocationInfo> &out,
                                bool checkLocks);
    virtual QList<KvNotice> getDeviceNotices(const QString &deviceId, const QList<KvNotice> &notices);
    virtual QList<KvNotice> getDeviceNotices(const QString &deviceId);
    virtual QList<KvNotice> getResourceNotices(const QString &deviceId, const QList<KvNotice> &notices,
                                               const QStringList &names);
    virtual QList<KvNotice> getResourceNotices(const QString &deviceId, const QList<KvNotice> &notices,
                                               const QString &name);
    virtual QList<KvNotice> getResourceNotices(const QString &deviceId, const QString &name);
    virtual QStringList emptyListQuery(const QString &deviceId, bool first, bool second, const QString &argument);
    std::shared_ptr<KvDiagramShapeData> getDiagramShapeData(const QString &deviceId, const QString &resourceId,
                                                            const QString &diagramType,
                                                            bool requiresRoutingData) override;
    /// The device modifier's empty list query as documents.
    std::vector<std::string> getDiagramSvg(const QString &deviceId, bool first, bool second,
                                           const std::string &argument) override;
    KvDiagramJson getDiagramJSON(const QString &deviceId, const QString &resourceId, const QString &diagramType,
                                 bool requiresRoutingData) override;
    bool hasInstantiatedPersonality(const QString &deviceId, const QString &locationId) override;
    void findPersonalityLocations(const QString &deviceId, const QStringList &names, std::vector<KvLocationInfo> &out,
                                  bool checkLocks) override;

    /// Emits gotoLocation on behalf of an undo command and answers its result.
    bool emitGotoLocation(KvLocation *location, bool notifyUserOnFailure);

    const ServerConnection &serverConnection() const { return m_serverConnection; }
    /// The notices the back end reported right after the last code generation.
    const QList<KvNotice> &codeGenerationNotices() const { return m_codeGenerationNotices; }
    const std::optional<KvMpnCheckRequest> &mpnCheckRequest() const { return m_mpnCheck; }
    bool isPolling() const;

    /// Marks a running operation of a device modifier. Modifiers that a complete refresh
    /// replaces meanwhile are deleted only once no such operation runs any more.
    class ModifierCallScope
    {
    public:
        explicit ModifierCallScope(KvDesignFileManager *manager);
        ~ModifierCallScope();
        ModifierCallScope(const ModifierCallScope &) = delete;
        ModifierCallScope &operator=(const ModifierCallScope &) = delete;

    private:
        QPointer<KvDesignFileManager> m_manager;
    };

public slots:
    /// Follows the stack's prefixed undo text (the argument is not used).
    void trampolineUndoPrefixedText(QString text);
    void trampolineRedoPrefixedText(QString text);
    /// Undoes one command once this configurator holds the edit lock. An undo that cannot
    /// restore the snapshot leaves the stack where it was.
    void trampolineUndo();
    /// Redoes one command once this configurator holds the edit lock. A redo that fails
    /// is undone again and reported.
    void trampolineRedo();

    /// One poll of the back end's messages.
    void processServerMessages();

signals:
    void selectedDevicesChanged(QMap<QString, QString> migrationMap);
    void paramValueChanged();
    void codeGenerationFailed(QString failureMsg, QString failureInfo, QString failureDetails);
    void snapshotsInvalid();

private:
    using DeviceTable = std::unordered_map<QString, std::unique_ptr<IZelDesignFileDeviceModifier>>;
    /// What startServerAhead prepared; taken by the next open.
    struct OpenAhead;

    /// The back end's program: the tools database's, else the client's own search below the
    /// tools folder.
    velden::config_hw::client::ClientResult<std::filesystem::path> serverProgram();

    QStringList readDesignState(const QString &path);
    /// devices(), with a failed call as the error (a broken connection takes the fatal road).
    KvResultOrError<std::vector<KvDeviceInfo>> devicesOrError();
    QString memoryLocationId(const QString &deviceId);
    void loadMemoryData(const QString &path);
    void logOpenedDesign(const QString &path, const QStringList &libraryPaths);
    void dropModifiers();
    void retire(DeviceTable &table);
    void scheduleRelease();
    void releaseRetiredModifiers();
    IZelDesignFileDeviceModifier *findModifier(const QString &deviceId) const;
    /// True when the back end grants the edit lock; otherwise the refusal is shown.
    bool acquireEditPermission(const ServerConnection &connection, const QString &refusal);
    /// Tells the back end to drop its edits once the stack is back at the saved state.
    void discardEditsWhenClean(const ServerConnection &connection);

    ServerConnection m_serverConnection;
    KvDesignFileUserPrompts *m_prompts = nullptr;
    DeviceTable m_deviceTable;
    QList<KvNotice> m_codeGenerationNotices;
    std::optional<KvMpnCheckRequest> m_mpnCheck;
    bool m_acquireEditPermissionOnOpen = false;
    QTimer *m_pollTimer = nullptr;
    std::unique_ptr<IKvDcCatalog> m_deviceCatalog;
    QStringList m_deviceLibraryPaths;
    std::unique_ptr<OpenAhead> m_openAhead;

    std::vector<std::unique_ptr<IZelDesignFileDeviceModifier>> m_retiredModifiers;
    int m_modifierCallDepth = 0;
    bool m_releaseScheduled = false;

    QPointer<QAction> m_undoAction;
    QPointer<QAction> m_stackUndoAction;
    QPointer<QAction> m_redoAction;
    QPointer<QAction> m_stackRedoAction;
};

} // namespace velden::config_toolkit
