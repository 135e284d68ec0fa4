#pragma once

#include "toolkit/core/kverrorinfo.h"
#include "toolkit/design/izeldesignfilemanager.h"
#include "toolkit/design/kvdeviceinfo.h"
#include "toolkit/design/kvhardwareconfigclienterror.h"
#include "toolkit/design/kvmpncheckrequest.h"
#include "toolkit/notices/kvnotice.h"

#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

class QAction;
class QTimer;
class QUndoStack;

namespace apache::thrift {
class TException;
} // namespace apache::thrift

namespace velden::config_hw::rpcapi {
class ConfiguratorServerThriftIf;
} // namespace velden::config_hw::rpcapi

namespace velden::config_toolkit {

class IZelDesignFileDeviceModifier;
class KvFixitBatch;
class KvLocation;
class KvLocationInfoLocation;
struct KvDeviceChanges;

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

    bool openExistingFile(const QString &path) override;
    std::unique_ptr<KvOpenNewFileData> promptNewFileData(const QString &path) override;
    QString createNewFile(std::unique_ptr<KvOpenNewFileData> request) override;
    bool close() override;
    /// True when the design file was saved, whatever happened to the code generation.
    bool save(bool generateCode, bool force) override;

    IKvDcCatalog *deviceCatalog() const override;
    KvDesignFileUserPrompts *userPrompts() const override;
    virtual void beginBusy();
    virtual void endBusy();
    /// The connection to the back end serving the design, found through the tools
    /// database or the client's own search below the tools folder.
    virtual velden::config_hw::client::ClientResult<ServerConnection>
    connectToServer(const QString &path, const QStringList &libraryPaths, bool create, const QStringList &mpnList);
    /// The device-support library paths of the design's folder.
    virtual KvResultOrError<QStringList> loadLibraryInfo(const QString &path);

    /// Connects to a back end for the design and reads what the windows need first.
    bool openWithServer(const QString &path, bool create, const QStringList &mpnList);

    /// Hands a change record to the modifier of the device it names.
    void forwardServerChanges(const KvDeviceChanges &changes);
    /// The first time: logs, tells the user and ends the event loop with exit code 1.
    void handleFatalServerException(const apache::thrift::TException &exception);

    /// The back end's log file; empty without a connection.
    QString serverLogFileName();
    /// The program's log file and the back end's.
    QStringList logFiles();
    /// Code generation alone, into the override folder (empty: the design's own place).
    KvErrorInfo generateCode(const QString &overridePath);

    /// The devices of the design in the back end's order; several devices of one MPN
    /// are told apart as "MPN (0)", "MPN (1)". Raises what the back-end call raises.
    std::vector<KvDeviceInfo> devices();
    /// The modifier of a device of the open design; std::out_of_range for any other id.
    IZelDesignFileDeviceModifier *deviceModifier(const QString &deviceId) const;
    /// One new modifier per device of the design, replacing every earlier one.
    void rebuildDeviceModifiers();
    /// The resource whose personality carries the identifier name (exact case): the devices
    /// in order, each one's locations breadth-first, the first match wins; null when none does.
    std::unique_ptr<KvLocationInfoLocation> findLocationByName(const QString &name);

    void showWarning(const QString &text, const QString &informativeText, const QString &details);

    /// Runs a fix-it batch on the back end as one undoable command.
    virtual KvErrorInfo pushFixitCommand(std::unique_ptr<KvLocation> location, const KvFixitBatch &batch);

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
    /// One poll of the back end's messages.
    void processServerMessages();

signals:
    void selectedDevicesChanged(QMap<QString, QString> migrationMap);
    void completeRefreshRequired();
    void paramValueChanged();
    void codeGenerationFailed(QString failureMsg, QString failureInfo, QString failureDetails);
    bool gotoLocation(velden::config_toolkit::KvLocation *location, bool notifyUserOnFailure);
    void snapshotsInvalid();
    void saveFileAttempted(bool saveSucceeded, std::optional<QString> saveErrorMessage, bool codeGenAttempted,
                           std::optional<bool> codeGenSucceeded, std::optional<QString> codeGenErrorMessage);

private:
    using DeviceTable = std::unordered_map<QString, std::unique_ptr<IZelDesignFileDeviceModifier>>;

    QStringList readDesignState(const QString &path);
    QString memoryLocationId(const QString &deviceId);
    void loadMemoryData(const QString &path);
    void logOpenedDesign(const QString &path, const QStringList &libraryPaths);
    void dropModifiers();
    void retire(DeviceTable &table);
    void scheduleRelease();
    void releaseRetiredModifiers();
    IZelDesignFileDeviceModifier *findModifier(const QString &deviceId) const;

    ServerConnection m_serverConnection;
    KvDesignFileUserPrompts *m_prompts = nullptr;
    DeviceTable m_deviceTable;
    QList<KvNotice> m_codeGenerationNotices;
    std::optional<KvMpnCheckRequest> m_mpnCheck;
    bool m_acquireEditPermissionOnOpen = false;
    QTimer *m_pollTimer = nullptr;
    std::unique_ptr<IKvDcCatalog> m_deviceCatalog;

    std::vector<std::unique_ptr<IZelDesignFileDeviceModifier>> m_retiredModifiers;
    int m_modifierCallDepth = 0;
    bool m_releaseScheduled = false;
};

} // namespace velden::config_toolkit
