/*
 * Drives one open design through a back-end server process. It opens or creates the design file,
 * keeps one device modifier per device, polls the server for change messages, and saves, generates
 * code, undoes and redoes through the server connection. Opening runs openWithServer, which reads
 * library info (possibly prepared by startServerAhead), connects, reads the design state, builds
 * the catalog and then starts the poll timer; close undoes these steps. Per-device calls reach the
 * modifier in m_deviceTable through forwardTo, with a fallback for unknown ids. Replaced modifiers
 * wait in m_retiredModifiers until no ModifierCallScope is open and a queued release runs.
 */
#include "toolkit/design/kvdesignfilemanager.h"

#include "toolkit/core/kvtoolkiticons.h"
#include "toolkit/design/kvdiagramdata.h"
#include "toolkit/design/kvfatalexit.h"
#include "toolkit/design/kvfixitundocommand.h"
#include "toolkit/design/kvmigrationresult.h"
#include "toolkit/design/kvpersonalityclipboard.h"
#include "toolkit/design/kvpersonalityupdateundocommand.h"
#include "toolkit/design/kvroutedata.h"
#include "toolkit/design/zelmemoryregion.h"
#include "toolkit/notices/kvfixit.h"
#include "toolkit/notices/kvfixitbatch.h"
#include "rpc/gen/ConfiguratorServerThrift.h"
#include "shared/log.h"
#include "toolkit/core/kvdevicelibraries.h"
#include "toolkit/core/kvfileutils.h"
#include "toolkit/core/logcategories.h"
#include "toolkit/design/ikvdccatalog.h"
#include "toolkit/design/ikvdesignenvironment.h"
#include "toolkit/design/iservertoollookup.h"
#include "toolkit/design/kvbreadthfirstwalk.h"
#include "toolkit/design/kvdesigndata.h"
#include "toolkit/design/kvdesignfiledevicemodifier.h"
#include "toolkit/design/kvdesignfilefixup.h"
#include "toolkit/design/kvdesignfileuserprompts.h"
#include "toolkit/design/kvdevicechanges.h"
#include "toolkit/design/kvhardwareconfigclienthooks.h"
#include "toolkit/design/kvlocationinfo.h"
#include "toolkit/design/kvpersonality.h"
#include "toolkit/design/kvserverconnection.h"
#include "toolkit/notices/kvlocation.h"
#include "toolkit/notices/kvlocationinfolocation.h"
#include "toolkit/notices/kvnoticeset.h"

#include <QAction>
#include <QCoreApplication>
#include <QIcon>
#include <QKeySequence>
#include <QMimeData>
#include <QDebug>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTimer>
#include <QUndoStack>

#include <thrift/TApplicationException.h>

#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>

namespace velden::config_toolkit {

namespace rpc = velden::config_hw::rpcapi;
namespace client = velden::config_hw::client;
using apache::thrift::TApplicationException;
using apache::thrift::TException;

namespace {

// Interval of the timer that calls processServerMessages while a design is open. Besides these
// timed polls, the server is also polled right after each fix-it and whenever a modifier asks for
// it.
constexpr int kPollIntervalMs = 2000;
constexpr std::int32_t kApiVersion = 4;

// A function-local static, so the name is built once on first use and shared by the tool lookup
// and its error message.
const QString &serverToolName()
{
    static const QString name = QStringLiteral("tarnhold-server");
    return name;
}

QString fromUtf8(const std::string &text)
{
    return QString::fromStdString(text);
}

QString exceptionText(const std::exception &e)
{
    return QString::fromUtf8(e.what());
}

// Built from UTF-16 rather than from a narrow string, so the path's characters reach
// std::filesystem without passing through a local 8-bit encoding.
std::filesystem::path toPath(const QString &path)
{
    return std::filesystem::path(path.toStdU16String());
}

// Server messages and file paths go through foreignText before they are put into a box.
QString safe(const QString &text)
{
    return KvDesignFileUserPrompts::foreignText(text);
}

QString trManager(const char *text)
{
    return QCoreApplication::translate("KvDesignFileManager", text);
}

bool isOk(const rpc::Response &response)
{
    return response.type == rpc::ResponseType::OK;
}

// Builds the same Response form a failing server call returns. Local failures, such as no
// connection or a caught exception, then go through the same isOk check and message display as the
// server's own answers.
rpc::Response errorResponse(const std::string &message)
{
    rpc::Response response;
    response.__set_type(rpc::ResponseType::ERROR);
    response.__set_message(message);
    return response;
}

// True only when the client's error is the declined lock deletion; openWithServer then fails
// without showing an error box.
bool isDeclinedLockDeletion(const client::HardwareConfigClientError &error)
{
    return error.code.category() == client::hardwareConfigClientCategory()
           && error.code.value() == static_cast<int>(client::HardwareConfigClientErrc::LockDeletionDeclined);
}

} // namespace

// Installed as the client library's log hook; the text is read as UTF-8.
void logClientMessage(const char *text)
{
    qDebug().noquote() << QString::fromUtf8(text);
}

// Timing lines go to the performance category, so they can be filtered apart from the ordinary
// debug output above.
void logClientTiming(const char *text)
{
    qCDebug(lcPerformance).noquote() << QString::fromUtf8(text);
}

// Builds the details text for a failed code generation from its error notices only, formatted by
// KvNoticeSet and followed by a pointer to the notice list. Warnings and other notice types are
// left out. With no error notices the result is empty, and save then falls back to the server's
// own message.
QString formatCodeGenFailure(const QList<KvNotice> &notices)
{
    KvNotices errors;
    for (const KvNotice &notice : notices) {
        if (notice.type() == KvNoticeType::error())
            errors.append(notice);
    }
    if (errors.isEmpty())
        return QString();
    return KvNoticeSet(errors).formatNoticesText(3) + trManager("See the 'Notice List' for a detailed list.");
}

// The poll timer is created here but only started by a successful openWithServer.
KvDesignFileManager::KvDesignFileManager(const std::optional<KvMpnCheckRequest> &mpnCheck,
                                         KvDesignFileUserPrompts *prompts, QUndoStack *undoStack, QObject *parent,
                                         bool acquireEditPermissionOnOpen)
    : IZelDesignFileManager(prompts, undoStack, parent, true)
    , m_prompts(prompts)
    , m_mpnCheck(mpnCheck)
    , m_acquireEditPermissionOnOpen(acquireEditPermissionOnOpen)
{
    m_pollTimer = new QTimer(this);
    m_pollTimer->setInterval(kPollIntervalMs);
    connect(m_pollTimer, &QTimer::timeout, this, &KvDesignFileManager::processServerMessages);
    // Every location change reported for any device also marks the file as modified.
    connect(this, &IZelDesignFileManager::locationChanged, this, &KvFileManager::fileModified);
}

KvDesignFileManager::~KvDesignFileManager()
{
    // No back-end call here: the design is neither closed nor discarded on the back end.
    m_pollTimer->stop();
    // Memory models are cleared before the catalog is reset, and the server connection is dropped
    // last, after everything that used it.
    designEnvironment().clearMemoryModels();
    m_deviceCatalog.reset();
    m_mpnCheck.reset();
    m_codeGenerationNotices.clear();
    m_deviceTable.clear();
    m_retiredModifiers.clear();
    m_serverConnection.reset();
}

// ---- opening and creating ----

bool KvDesignFileManager::openExistingFile(const QString &path)
{
    // An empty path or a directory fails here, before any server is started.
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        m_prompts->showErrorWithInfo(tr("Error loading file. File not found."), safe(path));
        return false;
    }
    // Opens the existing file, so no MPN list is passed.
    return openWithServer(path, false, QStringList());
}

std::unique_ptr<KvOpenNewFileData> KvDesignFileManager::promptNewFileData(const QString &path)
{
    // The first MPN is offered apart from the rest. For example, MPNs A,B,C give first A and
    // others B,C. With no check request or an empty list, both stay unset.
    std::optional<QString> firstMpn;
    std::optional<QStringList> otherMpns;
    if (m_mpnCheck) {
        QStringList mpns = m_mpnCheck->allMpns();
        if (!mpns.isEmpty()) {
            firstMpn = mpns.takeFirst();
            otherMpns = mpns;
        }
    }
    return m_prompts->newDesignData(path, firstMpn, otherMpns);
}

QString KvDesignFileManager::createNewFile(std::unique_ptr<KvOpenNewFileData> request)
{
    // Only a KvDesignData request can create a design. Any other request type yields an empty
    // path, which tells the caller no file was made.
    const auto *design = dynamic_cast<const KvDesignData *>(request.get());
    if (!design)
        return QString();
    const QString path = design->path;
    const QStringList mpns = design->mpnList;
    // The path and the MPNs were copied out above, so they stay valid after the request is
    // released here.
    request.reset();

    const bool exists = QFileInfo::exists(path);
    // An existing locked file is refused outright, without asking whether to replace it.
    if (exists && QFileInfo::exists(lockFilePath(path))) {
        m_prompts->showError(safe(tr("Cannot create \"%1\" because it already exists and is locked.").arg(path)));
        return QString();
    }
    // Refused before anything is removed, so a request that cannot succeed costs no file.
    if (mpns.isEmpty()) {
        m_prompts->showErrorWithInfo(
            tr("File not found on disk; the provided path may be incorrect.\n\nAttempt to create new file at provided "
               "path failed: %1\nCreating a new configuration file requires the following command line options:\n"
               "--design <DESIGN_FILE> --check-mpn-list <COMMA_SEPARATED_MPN_LIST> [--library "
               "<COMMA_SEPARATED_LIST_OF_LIBRARIES>]")
                .arg(tr("No MPN information provided.")),
            safe(path));
        return QString();
    }
    if (exists) {
        // An existing design is replaced only when the user agrees.
        if (!m_prompts->askWarningQuestion(safe(tr("\"%1\" already exists. Do you want to replace it?").arg(path)),
                                           QString(), QString()))
            return QString();
        // If the old file cannot be removed, it stays as it was and nothing is created.
        if (!QFile::remove(path)) {
            m_prompts->showError(safe(tr("Cannot create \"%1\" because it already exists.").arg(path)));
            return QString();
        }
    }
    // Returns the path only when the server opened it. An empty string means failure in every
    // branch above.
    return openWithServer(path, true, mpns) ? path : QString();
}

// What was prepared before the real open of one path: its library info and, when that loaded, a
// server process already launched for it.
struct KvDesignFileManager::OpenAhead
{
    QString path;
    KvResultOrError<QStringList> libraryInfo;
    std::unique_ptr<client::ServerLaunch> server;
};

void KvDesignFileManager::startServerAhead(const QString &path)
{
    // An earlier preparation is dropped first, so at most one path is prepared at a time.
    m_openAhead.reset();
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return;
    try {
        client::setLogHook(&logClientMessage);
        client::setTimingHook(&logClientTiming);
        // Library info is loaded even when no server will be started; openWithServer reuses it
        // either way.
        auto ahead = std::make_unique<OpenAhead>(OpenAhead{path, loadLibraryInfo(path), nullptr});
        // A server is launched only when the library info loaded with a value and a server program
        // was found. Otherwise server stays null and the open starts one itself.
        if (!ahead->libraryInfo.isError() && ahead->libraryInfo.hasValue()) {
            if (const auto program = serverProgram())
                ahead->server = client::startServer(program.value(), toPath(path));
        }
        m_openAhead = std::move(ahead);
    } catch (const std::exception &e) {
        // The open reads and starts everything itself and reports what fails.
        qCDebug(lcLocal) << "The back end was not started ahead:" << e.what();
        m_openAhead.reset();
    }
}

// Opens or creates path on a new server connection and makes it the current design. On every
// failure it shows an error box and returns false, except a declined lock deletion, which fails
// without a box.
bool KvDesignFileManager::openWithServer(const QString &path, bool create, const QStringList &mpnList)
{
    // What was prepared for another design, or for an open of this one, goes with this open.
    if (m_openAhead && (m_openAhead->path != path || create))
        m_openAhead.reset();
    // Whatever the outcome, this open uses up the prepared state: the guard clears it on every
    // return path.
    const auto dropAhead = qScopeGuard([this] { m_openAhead.reset(); });
    // A prepared open only spares the library read; its result is checked the same way as a fresh
    // read.
    const KvResultOrError<QStringList> libraryInfo = m_openAhead ? m_openAhead->libraryInfo : loadLibraryInfo(path);
    if (libraryInfo.isError() || !libraryInfo.hasValue()) {
        m_prompts->showErrorWithInfo(safe(tr("Error loading file. %1 ").arg(libraryInfo.error().message())),
                                     safe(path));
        return false;
    }
    const QStringList libraryPaths = libraryInfo.value();

    // create and mpnList are passed straight through; a server started ahead for this path is
    // taken over inside connectToServer.
    client::ClientResult<ServerConnection> connection = connectToServer(path, libraryPaths, create, mpnList);
    if (!connection) {
        if (!isDeclinedLockDeletion(connection.error()))
            m_prompts->showErrorWithInfo(
                safe(tr("Error loading file. %1 ").arg(fromUtf8(client::errorText(connection.error())))), safe(path));
        return false;
    }
    // Stored before the reads below, because readDesignState and devices() work through
    // m_serverConnection.
    m_serverConnection = connection.value();

    try {
        // The modifiers are rebuilt here, before the edit permission is asked for, so a refused
        // permission has to drop them again.
        const QStringList backendLibraries = readDesignState(path);

        if (m_acquireEditPermissionOnOpen) {
            rpc::Response response;
            // Asked for right after opening only when the manager was built with
            // acquireEditPermissionOnOpen; a refusal fails the whole open.
            m_serverConnection->acquireEditPermission(response);
            if (!isOk(response)) {
                // Nothing of the design stays behind, the check request excepted.
                m_serverConnection.reset();
                dropModifiers();
                m_prompts->showErrorWithInfo(tr("Error preparing to edit."), safe(fromUtf8(response.message)));
                return false;
            }
        }
        if (m_mpnCheck) {
            // All checked MPNs, so that a check of the MCU or the coprocessors alone is not lost.
            std::vector<std::string> mpns;
            for (const QString &mpn : m_mpnCheck->allMpns())
                mpns.push_back(mpn.toStdString());
            rpc::Response ignored;
            // The answer is ignored: a failed MPN registration does not stop the open.
            m_serverConnection->setMpnsToVerify(ignored, mpns);
        }

        // The kept memory models point into the catalog that is about to be replaced.
        designEnvironment().clearMemoryModels();
        // The catalog is built from the libraries the server reports, not from those read locally;
        // the local list is only logged.
        m_deviceCatalog = createDeviceCatalog(KvDeviceLibraries(0, backendLibraries));
        m_deviceLibraryPaths = backendLibraries;
        logOpenedDesign(path, libraryPaths);
        // Runs last, once the catalog exists, because it looks the devices up in it.
        loadMemoryData(path);
    } catch (const std::exception &e) {
        // close() discards the server's edits and resets the connection, modifiers and catalog, so
        // a half-read design is not left open.
        close();
        m_prompts->showErrorWithInfo(safe(tr("Error loading file data. %1 ").arg(QString::fromLatin1(e.what()))),
                                     safe(path));
        return false;
    }

    // Polling starts only once the design has been read completely.
    m_pollTimer->start();
    return true;
}

// The modifiers, the file's warning and the back end's library paths; raises what the
// back-end calls raise.
QStringList KvDesignFileManager::readDesignState(const QString &path)
{
    // Needs the live connection: it calls devices(), and any exception it throws ends the open in
    // openWithServer's catch.
    rebuildDeviceModifiers();

    rpc::FilePropertyMessages messages;
    m_serverConnection->getFilePropertyMessages(messages);
    // The format-change warning is an optional field and is shown only when the server set it.
    if (messages.__isset.warningFormatChangeOnSaveMsg)
        m_prompts->showWarning(safe(fromUtf8(messages.warningFormatChangeOnSaveMsg)), safe(path), QString());

    std::vector<std::string> paths;
    m_serverConnection->getDeviceLibraryPaths(paths);
    QStringList libraries;
    for (const std::string &library : paths)
        libraries.append(fromUtf8(library));
    return libraries;
}

// Writes one info line per fact. devices() queries the server again here and may throw into
// openWithServer's catch.
void KvDesignFileManager::logOpenedDesign(const QString &path, const QStringList &libraryPaths)
{
    qCInfo(lcLocal) << "Server log file=" << serverLogFileName();
    qCInfo(lcLocal) << "Opened file=" << path;
    qCInfo(lcLocal) << "MPN list=" << designEnvironment().bspMpnList(path).join(QLatin1Char(','));
    QStringList mpns;
    for (const KvDeviceInfo &device : devices())
        mpns.append(device.mpn());
    qCInfo(lcLocal) << "MPN(s)=" << mpns.join(QLatin1Char(','));
    qCInfo(lcLocal) << "Libraries=" << libraryPaths.join(QLatin1Char(','));
}

// Fills the memory models' cache before the memory screens ask for them.
void KvDesignFileManager::loadMemoryData(const QString &path)
{
    // A device is skipped when the server reports no memory location for it, when there is no
    // catalog, or when the catalog does not know its MPN.
    for (const KvDeviceInfo &device : devices()) {
        if (memoryLocationId(device.id()).isEmpty() || !m_deviceCatalog)
            continue;
        if (KvDcDevice *catalogDevice = m_deviceCatalog->findDevice(device.mpn()))
            designEnvironment().loadMemoryData(catalogDevice, QFileInfo(path));
    }
}

// Returns empty when not connected or when the call throws. An application exception is shown in a
// box; any other Thrift exception goes to the fatal handler.
QString KvDesignFileManager::memoryLocationId(const QString &deviceId)
{
    if (!m_serverConnection)
        return QString();
    try {
        rpc::LocationInfo location;
        m_serverConnection->getMemoryLocation(location, deviceId.toStdString());
        return fromUtf8(location.id);
    } catch (const TApplicationException &e) {
        m_prompts->showError(safe(exceptionText(e)));
    } catch (const TException &e) {
        handleFatalServerException(e);
    }
    return QString();
}

// The hooks are set again here because an open can run without startServerAhead having been
// called.
client::ClientResult<KvDesignFileManager::ServerConnection>
KvDesignFileManager::connectToServer(const QString &path, const QStringList &libraryPaths, bool create,
                                     const QStringList &mpnList)
{
    client::setLogHook(&logClientMessage);
    client::setTimingHook(&logClientTiming);

    // The application's name is sent as the client's display name.
    const std::string displayName = QCoreApplication::applicationName().toStdString();
    const std::filesystem::path designPath = toPath(path);
    std::vector<std::filesystem::path> libraries;
    for (const QString &library : libraryPaths)
        libraries.push_back(toPath(library));
    std::vector<std::string> mpns;
    for (const QString &mpn : mpnList)
        mpns.push_back(mpn.toStdString());
    // A back end started ahead for this design is joined instead of starting another.
    std::unique_ptr<client::ServerLaunch> started;
    // Only a launch prepared for the same path, and not for a create, is joined. The prepared
    // state keeps its library info, which openWithServer has already used.
    if (m_openAhead && m_openAhead->path == path && !create)
        started = std::move(m_openAhead->server);

    const client::ClientResult<std::filesystem::path> program = serverProgram();
    if (!program)
        return program.error();
    return client::openServerConnection(displayName, program.value(), kApiVersion, designPath, libraries, create,
                                        mpns, m_prompts, std::move(started));
}

// Looks the server up in the tool database when there is one. Found returns the program, and
// NoProgram fails with ServerNotFound. Any other outcome, or no database at all, falls back to
// searching the tools directory.
client::ClientResult<std::filesystem::path> KvDesignFileManager::serverProgram()
{
    // The timer only feeds the performance log line written after a successful lookup.
    QElapsedTimer elapsed;
    elapsed.start();
    IKvDesignEnvironment &environment = designEnvironment();
    if (const auto tools = environment.toolDb()) {
        const client::IServerToolLookup::Answer answer = tools->findToolProgram(serverToolName().toStdString());
        if (answer.outcome == client::IServerToolLookup::Outcome::Found) {
            qCDebug(lcPerformance).nospace() << "findToolByName time=" << elapsed.elapsed() << "ms";
            return answer.program;
        }
        if (answer.outcome == client::IServerToolLookup::Outcome::NoProgram)
            return client::HardwareConfigClientError(
                client::HardwareConfigClientErrc::ServerNotFound,
                tr("\"%1\" not found in tools directory").arg(serverToolName()).toStdString(), std::string());
    }
    return client::locateServerInTools(toPath(environment.toolsDirectory()));
}

// Used by both startServerAhead and openWithServer, so both read library info the same way.
KvResultOrError<QStringList> KvDesignFileManager::loadLibraryInfo(const QString &path)
{
    return designEnvironment().loadLibraryInfo(path);
}

// ---- polling ----

void KvDesignFileManager::processServerMessages()
{
    // Called by the poll timer, after each fix-it command and on a modifier's
    // pollServerNotifications; with no design open there is nothing to fetch.
    if (!m_serverConnection)
        return;
    std::vector<rpc::ServerMessage> messages;
    try {
        // If the fetch throws, messages stays empty and the loop below does nothing.
        m_serverConnection->getServerMessages(messages);
    } catch (const TApplicationException &e) {
        qWarning().nospace().noquote() << "getServerMessages failed: " << exceptionText(e);
    } catch (const TException &e) {
        handleFatalServerException(e);
    }

    for (const rpc::ServerMessage &message : messages) {
        // This is a slot: a failure while one message is handled must not leave it.
        try {
            switch (message.type) {
            case rpc::ServerMessageType::STATE_CHANGED: {
                // Changed locations are grouped by device, so each modifier is called once with
                // all of its ids. For example, locations a and b on device X and c on device Y
                // give X:{a,b} and Y:{c}.
                std::map<QString, std::set<QString>> byDevice;
                for (const rpc::LocationInfo &location : message.changedLocations)
                    byDevice[fromUtf8(location.deviceId)].insert(fromUtf8(location.id));
                for (const auto &[deviceId, ids] : byDevice) {
                    // Devices without a modifier in the table are skipped.
                    if (IZelDesignFileDeviceModifier *modifier = findModifier(deviceId))
                        modifier->handleChangedLocations(ids);
                }
                break;
            }
            case rpc::ServerMessageType::SNAPSHOTS_INVALID:
                // The server no longer holds the snapshots the commands restore, so the whole undo
                // history is dropped.
                undoStack()->clear();
                emit snapshotsInvalid();
                break;
            case rpc::ServerMessageType::COMPLETE_REFRESH_REQUIRED:
                // Every modifier is replaced; the old ones wait in the retired list until they can
                // be released.
                rebuildDeviceModifiers();
                emit completeRefreshRequired();
                break;
            case rpc::ServerMessageType::DEVICES_CHANGED: {
                QMap<QString, QString> mapping;
                // Maps old device ids to new ones, passed on to listeners unchanged.
                for (const auto &[from, to] : message.deviceMapping)
                    mapping.insert(fromUtf8(from), fromUtf8(to));
                emit selectedDevicesChanged(mapping);
                break;
            }
            default:
                break;
            }
        } catch (const TApplicationException &e) {
            qCWarning(lcLocal).nospace().noquote() << "Server message not handled: " << exceptionText(e);
        } catch (const TException &e) {
            handleFatalServerException(e);
        } catch (const std::exception &e) {
            qCWarning(lcLocal).nospace().noquote() << "Server message not handled: " << exceptionText(e);
        }
    }
}

void KvDesignFileManager::forwardServerChanges(const KvDeviceChanges &changes)
{
    // Returns without doing anything when there is no device id, or when there are neither changed
    // locations nor changed parameters.
    if (changes.deviceId.empty() || (changes.changedLocations.empty() && changes.changedParameters.empty()))
        return;
    // A device the design no longer holds has nothing left to refresh.
    auto *modifier = qobject_cast<KvDesignFileDeviceModifier *>(findModifier(fromUtf8(changes.deviceId)));
    if (modifier)
        modifier->applyServerChanges(changes);
}

void KvDesignFileManager::handleFatalServerException(const TException &exception)
{
    // Returns at once when claimFatalServerFailure answers false, so the box and the exit only
    // happen through a call that wins the claim.
    if (!claimFatalServerFailure())
        return;
    qCInfo(lcLocal) << "Fatal server exception: " << exceptionText(exception);
    m_prompts->showError(tr("A fatal error has occurred.\nThe configurator will now exit."));
    endProgramAfterFatalFailure(1);
}

// ---- saving and closing ----

bool KvDesignFileManager::save(bool generateCode, bool force)
{
    // Returns whether the design file was written. A failed code generation after a good save
    // still returns true, but emits codeGenerationFailed.
    bool codeGenAttempted = false;
    rpc::Response saveResponse;
    rpc::Response codeGenResponse;
    try {
        if (m_serverConnection)
            m_serverConnection->saveFile(saveResponse, force);
        else
            saveResponse = errorResponse(tr("Cannot save because the design file is not open.").toStdString());

        if (isOk(saveResponse) && generateCode) {
            // The design file is written now: what fails from here on is the code generation.
            try {
                // An empty override path, unlike generateCode(overridePath), which passes the
                // caller's path.
                m_serverConnection->generateCode(codeGenResponse, std::string());
            } catch (const TApplicationException &e) {
                // An application exception becomes a failed code-generation response, so the file
                // still counts as saved.
                codeGenResponse = errorResponse(e.what());
            }
            codeGenAttempted = true;
            try {
                std::vector<rpc::Notice> notices;
                // Notices are fetched even when code generation failed, because they hold the
                // errors the failure box lists.
                m_serverConnection->getNotices(notices);
                // The recorded list is replaced only after getNotices succeeds. notices() later
                // keeps as errors only the errors recorded here.
                m_codeGenerationNotices.clear();
                for (const rpc::Notice &notice : notices) {
                    KvNoticeFixupList fixups;
                    for (const rpc::Fixit &fixit : notice.fixits)
                        fixups.append(std::make_shared<KvDesignFileFixup>(this, fixit));
                    m_codeGenerationNotices.append(noticeFromRpc(notice, fixups));
                }
            } catch (const TApplicationException &e) {
                qCWarning(lcLocal).nospace().noquote() << "Server call to 'getNotices' failed: " << exceptionText(e);
            }
        }
    } catch (const TApplicationException &e) {
        // A failed saveFile, or any application exception not caught above, counts as a failed
        // save.
        saveResponse = errorResponse(e.what());
    } catch (const TException &e) {
        // Other Thrift exceptions go to the fatal handler. Listeners still get a failed save with
        // no code-generation attempt.
        handleFatalServerException(e);
        emit saveFileAttempted(false, exceptionText(e), false, std::nullopt, std::nullopt);
        return false;
    }

    const bool saved = isOk(saveResponse);
    if (!saved) {
        m_prompts->showError(safe(fromUtf8(saveResponse.message)));
    } else if (generateCode && !isOk(codeGenResponse)) {
        // The error notices' summary is preferred over the server's plain message.
        QString details = formatCodeGenFailure(m_codeGenerationNotices);
        if (details.isEmpty())
            details = fromUtf8(codeGenResponse.message);
        emit codeGenerationFailed(
            tr("<p>File successfully saved but there were errors generating the configuration code.</p>"), QString(),
            details);
    }
    // The optional arguments are filled only where they apply: a message only for a failed save,
    // and a code-generation result only when one was tried.
    emit saveFileAttempted(saved, saved ? std::nullopt : std::optional<QString>(fromUtf8(saveResponse.message)),
                           codeGenAttempted,
                           codeGenAttempted ? std::optional<bool>(isOk(codeGenResponse)) : std::nullopt, std::nullopt);
    return saved;
}

bool KvDesignFileManager::close()
{
    if (m_serverConnection) {
        try {
            // Unsaved edits are discarded on the server asynchronously. A Thrift exception here
            // goes to the fatal handler, and close returns false with the local state left as it
            // was.
            m_serverConnection->discardEditsAsync();
        } catch (const TException &e) {
            handleFatalServerException(e);
            return false;
        }
    }
    m_pollTimer->stop();
    // The MPN check request is dropped too, so a later open in this manager registers no MPNs and
    // prompts with none.
    m_mpnCheck.reset();
    m_codeGenerationNotices.clear();
    // Modifiers move to the retired list rather than being deleted here, since one of them may be
    // running the call that led to this close.
    dropModifiers();
    m_serverConnection.reset();
    designEnvironment().clearMemoryModels();
    m_deviceCatalog.reset();
    m_deviceLibraryPaths.clear();
    return true;
}

QString KvDesignFileManager::serverLogFileName()
{
    // Empty when not connected or when the call fails.
    if (!m_serverConnection)
        return QString();
    try {
        std::string name;
        m_serverConnection->logFileName(name);
        return fromUtf8(name);
    } catch (const TApplicationException &e) {
        qCWarning(lcLocal).nospace().noquote() << "Server call to 'logFileName' failed: " << exceptionText(e);
    } catch (const TException &e) {
        handleFatalServerException(e);
    }
    return QString();
}

QStringList KvDesignFileManager::logFiles()
{
    // The client's own log file always comes first; the server's log is added only when its name
    // is known.
    QStringList files{tessaly::zel::shared_toolkit::Log::instance()->fileName()};
    const QString serverLog = serverLogFileName();
    if (!serverLog.isEmpty())
        files.append(serverLog);
    return files;
}

KvErrorInfo KvDesignFileManager::generateCode(const QString &overridePath)
{
    // Unlike save, this only runs code generation, with the override path passed through, and
    // reports through the result rather than through boxes, apart from the fatal handler.
    if (!m_serverConnection)
        return makeErrorInfo(tr("generateCode: design file is not open"));
    try {
        rpc::Response response;
        m_serverConnection->generateCode(response, overridePath.toStdString());
        return isOk(response) ? KvErrorInfo::success() : makeErrorInfo(fromUtf8(response.message));
    } catch (const TApplicationException &e) {
        return makeErrorInfo(exceptionText(e));
    } catch (const TException &e) {
        handleFatalServerException(e);
        return makeErrorInfo(exceptionText(e));
    }
}

// ---- devices and modifiers ----

std::vector<KvDeviceInfo> KvDesignFileManager::devices()
{
    std::vector<KvDeviceInfo> result;
    // Empty without a connection. Exceptions from getDevices reach the caller, as in
    // devicesOrError or openWithServer.
    if (!m_serverConnection)
        return result;
    std::vector<rpc::DeviceDesc> descriptions;
    m_serverConnection->getDevices(descriptions);

    // A first pass counts each MPN, so that only repeated MPNs get numbered display names.
    std::map<std::string, int> perMpn;
    for (const rpc::DeviceDesc &description : descriptions)
        ++perMpn[description.mpn];
    std::map<std::string, int> named;
    for (const rpc::DeviceDesc &description : descriptions) {
        const QString mpn = fromUtf8(description.mpn);
        // A unique MPN is shown as itself, while repeated ones are numbered from 0 in server
        // order. For example, MPNs A,B,A give "A (0)", "B", "A (1)".
        const QString displayName =
            perMpn[description.mpn] == 1 ? mpn : QStringLiteral("%1 (%2)").arg(mpn).arg(named[description.mpn]++);
        // The category is optional in the description; when it is unset the string stays empty.
        const QString category = description.__isset.category ? fromUtf8(description.category) : QString();
        result.emplace_back(mpn, fromUtf8(description.id), displayName, category);
    }
    return result;
}

KvResultOrError<std::vector<KvDeviceInfo>> KvDesignFileManager::devicesOrError()
{
    // Wraps devices() so that callers get an error result instead of an exception.
    try {
        return devices();
    } catch (const TApplicationException &e) {
        return makeErrorInfo(exceptionText(e));
    } catch (const TException &e) {
        handleFatalServerException(e);
        return makeErrorInfo(exceptionText(e));
    }
}

QStringList KvDesignFileManager::deviceMpns()
{
    // On failure the list is empty and a warning is logged. Otherwise there is one entry per
    // device, so a repeated MPN appears more than once.
    QStringList mpns;
    const auto listed = devicesOrError();
    if (!listed.hasValue()) {
        qCWarning(lcLocal).nospace().noquote() << "Server call to 'getDevices' failed: " << listed.error().message();
        return mpns;
    }
    for (const KvDeviceInfo &device : listed.value())
        mpns.append(device.mpn());
    return mpns;
}

IZelDesignFileDeviceModifier *KvDesignFileManager::deviceModifier(const QString &deviceId) const
{
    // Throws std::out_of_range for an id the table does not hold; findModifier is the form that
    // returns null instead.
    const auto it = m_deviceTable.find(deviceId);
    if (it == m_deviceTable.end())
        throw std::out_of_range("invalid unordered_map<K, T> key");
    return it->second.get();
}

IZelDesignFileDeviceModifier *KvDesignFileManager::findModifier(const QString &deviceId) const
{
    const auto it = m_deviceTable.find(deviceId);
    return it == m_deviceTable.end() ? nullptr : it->second.get();
}

std::unique_ptr<KvLocationInfoLocation> KvDesignFileManager::findLocationByName(const QString &name)
{
    // A box of a failed query may let a refresh replace the modifiers the search walks.
    const ModifierCallScope scope(this);
    std::vector<KvDeviceInfo> designDevices;
    try {
        // The device list is asked from the server again rather than taken from the table, so the
        // search follows the server's device order.
        designDevices = devices();
    } catch (const TApplicationException &e) {
        m_prompts->showError(safe(exceptionText(e)));
        return nullptr;
    } catch (const TException &e) {
        handleFatalServerException(e);
        return nullptr;
    }
    for (const KvDeviceInfo &device : designDevices) {
        // A device the table does not hold has no locations to search.
        IZelDesignFileDeviceModifier *modifier = findModifier(device.id());
        if (!modifier)
            continue;
        std::unique_ptr<KvLocationInfoLocation> found;
        // The callback answers true for the first location whose instantiated personality has this
        // identifier name, recording it in found. Locations without a personality, or whose lookup
        // fails, answer false.
        walkBreadthFirst(modifier->getAvailableLocations(), [&](const KvLocationInfo &location) {
            const KvResultOrError<KvPersonality> personality = modifier->getInstantiatedPersonality(location.id());
            if (!personality || personality.value().identifierName() != name)
                return false;
            // The result holds the device, location and template ids, with no parameter.
            found = std::make_unique<KvLocationInfoLocation>(device.id(), location.id(),
                                                             personality.value().personalityTemplate().id(),
                                                             QString(), QString());
            return true;
        });
        // Devices are searched in turn, and the first match wins.
        if (found)
            return found;
    }
    return nullptr;
}

KvResultOrError<QString> KvDesignFileManager::promptForSpecificDeviceId(const QStringList &personalityNames)
{
    // An empty file name means no design is open.
    if (fileName().isEmpty())
        return makeErrorInfo(tr("promptForSpecificDeviceId: file not open"));
    // The lock check may show a box while a refresh replaces the modifiers.
    const ModifierCallScope scope(this);
    const KvResultOrError<std::vector<KvDeviceInfo>> designDevices = devicesOrError();
    if (designDevices.isError())
        return designDevices.error();
    std::vector<KvDeviceInfo> candidates;
    for (const KvDeviceInfo &device : designDevices.value()) {
        IZelDesignFileDeviceModifier *modifier = findModifier(device.id());
        if (!modifier)
            continue;
        for (const QString &name : personalityNames) {
            std::vector<KvLocationInfo> found;
            // Asked with lock checks on. A device becomes a candidate when any of the names yields
            // at least one location.
            modifier->enableResource(name, found, true);
            // The find keeps each device in the list at most once, even when several names match
            // it.
            if (!found.empty() && std::find(candidates.begin(), candidates.end(), device) == candidates.end())
                candidates.push_back(device);
        }
    }
    if (candidates.empty())
        return makeErrorInfo(tr("No devices found that support this feature."));
    // A single candidate is returned without asking; two or more are left to the user's choice.
    if (candidates.size() == 1)
        return KvResultOrError<QString>(KvErrorInfo::success(), candidates.front().id());
    return KvResultOrError<QString>(KvErrorInfo::success(), m_prompts->selectDevice(candidates));
}

KvResultOrError<QString> KvDesignFileManager::promptForSpecificDeviceId(const QString &personalityName)
{
    return promptForSpecificDeviceId(QStringList{personalityName});
}

void KvDesignFileManager::rebuildDeviceModifiers()
{
    // Dropped before devices() is asked, so that if the call throws, the table is left empty
    // rather than stale.
    dropModifiers();
    for (const KvDeviceInfo &device : devices()) {
        // One modifier per device the server reports. Its signals are wired to the manager, and
        // the device id is captured by value so the lambda re-emits locationChanged for the device
        // it belongs to.
        auto modifier = std::make_unique<KvDesignFileDeviceModifier>(this, device, nullptr);
        connect(modifier.get(), &KvDesignFileDeviceModifier::paramValueChanged, this,
                &KvDesignFileManager::paramValueChanged);
        const QString deviceId = device.id();
        connect(modifier.get(), &IZelDesignFileDeviceModifier::locationChanged, this,
                [this, deviceId](const KvLocationIdSet &ids) { emit locationChanged(deviceId, ids); });
        // Lets a modifier ask for an immediate poll of server messages.
        connect(modifier.get(), &KvDesignFileDeviceModifier::pollServerNotifications, this,
                &KvDesignFileManager::processServerMessages);
        m_deviceTable[deviceId] = std::move(modifier);
    }
}

void KvDesignFileManager::dropModifiers()
{
    // Every modifier moves into the retired list rather than being deleted, and a release is
    // queued only if something is waiting.
    for (auto &[id, modifier] : m_deviceTable)
        m_retiredModifiers.push_back(std::move(modifier));
    m_deviceTable.clear();
    if (!m_retiredModifiers.empty())
        scheduleRelease();
}

// Replaced modifiers are deleted from the event loop, and only while no operation of a
// modifier runs: a refresh that a modifier's own change started does not delete it
// under its running operation.
void KvDesignFileManager::scheduleRelease()
{
    // At most one release is queued at a time; requests made before it runs are covered by it.
    if (m_releaseScheduled)
        return;
    m_releaseScheduled = true;
    // Queued, so the release runs from the event loop after the current call chain has returned.
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_releaseScheduled = false;
            releaseRetiredModifiers();
        },
        Qt::QueuedConnection);
}

void KvDesignFileManager::releaseRetiredModifiers()
{
    // While a ModifierCallScope is open the release does nothing; the scope queues a new one when
    // its depth returns to 0.
    if (m_modifierCallDepth > 0)
        return;
    std::vector<std::unique_ptr<IZelDesignFileDeviceModifier>> retired;
    // Swapping into a local deletes the retired modifiers when it goes out of scope.
    // m_retiredModifiers is already empty by then, so a deletion that retires further modifiers
    // adds them to a fresh list.
    retired.swap(m_retiredModifiers);
}

KvDesignFileManager::ModifierCallScope::ModifierCallScope(KvDesignFileManager *manager)
    : m_manager(manager)
{
    // Counts nested operations that may reach into a modifier. A null manager makes the scope do
    // nothing.
    if (m_manager)
        ++m_manager->m_modifierCallDepth;
}

KvDesignFileManager::ModifierCallScope::~ModifierCallScope()
{
    if (!m_manager)
        return;
    // Only the outermost scope, on bringing the depth back to 0, queues the pending release.
    if (--m_manager->m_modifierCallDepth == 0 && !m_manager->m_retiredModifiers.empty())
        m_manager->scheduleRelease();
}

// ---- the rest ----

IKvDcCatalog *KvDesignFileManager::deviceCatalog() const
{
    return m_deviceCatalog.get();
}

KvDesignFileUserPrompts *KvDesignFileManager::userPrompts() const
{
    return m_prompts;
}

void KvDesignFileManager::beginBusy()
{
    m_prompts->beginBusy();
}

void KvDesignFileManager::endBusy()
{
    m_prompts->endBusy();
}

void KvDesignFileManager::showWarning(const QString &text, const QString &informativeText, const QString &details)
{
    m_prompts->showWarning(text, informativeText, details);
}

bool KvDesignFileManager::emitGotoLocation(KvLocation *location, bool notifyUserOnFailure)
{
    // Returns what the connected slot returned for gotoLocation. With no receiver it is false;
    // with several receivers it is the last one's value.
    return emit gotoLocation(location, notifyUserOnFailure);
}

bool KvDesignFileManager::isPolling() const
{
    // The timer runs from a successful open until close or destruction stops it.
    return m_pollTimer->isActive();
}

KvErrorInfo KvDesignFileManager::pushFixitCommand(std::unique_ptr<KvLocation> location, const KvFixitBatch &batch)
{
    // Runs the batch as one undoable command through KvDesignFileUndoCommand::run. The server is
    // then polled at once, so the views see the fix-it's changes without waiting for the timer.
    const KvErrorInfo answer =
        KvDesignFileUndoCommand::run(this, std::make_unique<KvFixitUndoCommand>(this, std::move(location), batch));
    processServerMessages();
    return answer;
}

KvErrorInfo KvDesignFileManager::applyFixit(std::unique_ptr<KvLocation> location, const KvFixit &fixit)
{
    // A single fix-it becomes a batch of one.
    return pushFixitCommand(std::move(location), KvFixitBatch(fixit));
}

QList<KvMigrationResult> KvDesignFileManager::updateAllPersonalities(std::unique_ptr<KvLocation> location,
                                                                     bool dryRun)
{
    auto command = std::make_unique<KvPersonalityUpdateUndoCommand>(this, std::move(location), dryRun);
    // A dry run applies the update with no undo entry and simply returns its results.
    if (dryRun)
        return command->applyUpdate();
    if (!undoEnabled()) {
        // Without undo, the update runs directly, and the command object is deleted before the
        // placeholder command is pushed.
        const QList<KvMigrationResult> results = command->applyUpdate();
        command.reset();
        // Even a failed update may have changed some personalities: the design counts as modified.
        undoStack()->push(new QUndoCommand);
        return results;
    }
    // The outcome is shared with the pushed command, so its result, and whether the stack still
    // holds it, can be read after the push. The stack deletes a command that becomes obsolete
    // while being pushed.
    const auto outcome = std::make_shared<KvDesignFileUndoCommand::Outcome>();
    KvPersonalityUpdateUndoCommand *pushed = command.get();
    pushed->watch(outcome);
    // push runs the command's redo, which is what applies the update.
    undoStack()->push(command.release());
    // A command the stack already deleted leaves no results to read, so the answer is empty.
    if (!outcome->alive)
        return {};
    // The results are read before a possible undo below, which may delete the command.
    const QList<KvMigrationResult> results = pushed->results();
    if (outcome->result.isError()) {
        // A failed update leaves no entry, like every other change of the design.
        pushed->setObsolete(true);
        undoStack()->undo();
    }
    return results;
}

QString KvDesignFileManager::takeSnapshot()
{
    const ServerConnection connection = m_serverConnection;
    if (!connection)
        return QString();
    // Returns the server's snapshot id, or an empty string when not connected or when the call
    // fails.
    try {
        std::string id;
        connection->takeSnapshot(id);
        return QString::fromStdString(id);
    } catch (const apache::thrift::TApplicationException &e) {
        m_prompts->showError(safe(QString::fromUtf8(e.what())));
    } catch (const apache::thrift::TException &e) {
        handleFatalServerException(e);
    }
    return QString();
}

KvErrorInfo KvDesignFileManager::restoreState(const QString &snapshotId)
{
    rpc::Response response;
    const ServerConnection connection = m_serverConnection;
    // Every failure, whether local or from the server, is shown in a box and returned as an error.
    // The exception is other Thrift exceptions, which go to the fatal handler and return without a
    // box here.
    if (!connection) {
        response.__set_type(rpc::ResponseType::ERROR);
        response.__set_message(tr("restoreState: design file is not open").toStdString());
    } else {
        try {
            connection->restoreSnapshot(response, snapshotId.toStdString());
        } catch (const apache::thrift::TApplicationException &e) {
            response.__set_type(rpc::ResponseType::ERROR);
            response.__set_message(e.what());
        } catch (const apache::thrift::TException &e) {
            handleFatalServerException(e);
            return makeErrorInfo(QString::fromUtf8(e.what()));
        }
    }
    if (response.type != rpc::ResponseType::OK) {
        const QString message = QString::fromStdString(response.message);
        m_prompts->showError(safe(message));
        return makeErrorInfo(message);
    }
    return KvErrorInfo::success();
}

QAction *KvDesignFileManager::createUndoAction(QObject *parent)
{
    // The stack's own action is never shown; it only keeps the prefixed undo text.
    m_stackUndoAction = undoStack()->createUndoAction(parent ? parent : this, undoActionText());
    // The visible action is a separate one, so triggering it runs trampolineUndo, which takes the
    // edit lock before undoing.
    m_undoAction = new QAction(parent);
    m_undoAction->setEnabled(undoStack()->canUndo());
    m_undoAction->setText(m_stackUndoAction->text());
    m_undoAction->setIcon(undoIcon());
    m_undoAction->setShortcuts(QKeySequence::Undo);
    m_undoAction->setStatusTip(undoActionStatusTip());
    // The enabled state follows the stack, and text changes are copied over from the stack's own
    // action.
    connect(undoStack(), &QUndoStack::canUndoChanged, m_undoAction, &QAction::setEnabled);
    connect(undoStack(), &QUndoStack::undoTextChanged, this, &KvDesignFileManager::trampolineUndoPrefixedText);
    connect(m_undoAction, &QAction::triggered, this, &KvDesignFileManager::trampolineUndo);
    return m_undoAction;
}

QAction *KvDesignFileManager::createUndoAction()
{
    return createUndoAction(nullptr);
}

QAction *KvDesignFileManager::createRedoAction(QObject *parent)
{
    // Same arrangement as the undo action: the stack's redo action only supplies the text, and the
    // shown action calls trampolineRedo.
    m_stackRedoAction = undoStack()->createRedoAction(parent ? parent : this, redoActionText());
    m_redoAction = new QAction(parent);
    m_redoAction->setEnabled(undoStack()->canRedo());
    m_redoAction->setText(m_stackRedoAction->text());
    m_redoAction->setIcon(redoIcon());
    m_redoAction->setShortcuts(QKeySequence::Redo);
    m_redoAction->setStatusTip(redoActionStatusTip());
    connect(undoStack(), &QUndoStack::canRedoChanged, m_redoAction, &QAction::setEnabled);
    connect(undoStack(), &QUndoStack::redoTextChanged, this, &KvDesignFileManager::trampolineRedoPrefixedText);
    connect(m_redoAction, &QAction::triggered, this, &KvDesignFileManager::trampolineRedo);
    return m_redoAction;
}

QAction *KvDesignFileManager::createRedoAction()
{
    return createRedoAction(nullptr);
}

void KvDesignFileManager::trampolineUndoPrefixedText(QString text)
{
    // Does nothing before both actions exist.
    Q_UNUSED(text)
    if (m_undoAction && m_stackUndoAction)
        m_undoAction->setText(m_stackUndoAction->text());
}

void KvDesignFileManager::trampolineRedoPrefixedText(QString text)
{
    Q_UNUSED(text)
    if (m_redoAction && m_stackRedoAction)
        m_redoAction->setText(m_stackRedoAction->text());
}

void KvDesignFileManager::trampolineUndo()
{
    const ServerConnection connection = m_serverConnection;
    QUndoStack *stack = undoStack();
    // Nothing to do without a connection or a command to undo.
    if (!connection || !stack->canUndo())
        return;
    // The server's edit lock is taken before each undo; without it, the undo is refused with a
    // box.
    if (!acquireEditPermission(connection,
                               QStringLiteral("Another configurator has the edit lock. You cannot 'undo' an operation.")))
        return;

    // The command about to be undone sits at index() - 1. Only design-file commands are checked
    // afterwards for a failed restore.
    auto *command = dynamic_cast<KvDesignFileUndoCommand *>(const_cast<QUndoCommand *>(stack->command(stack->index() - 1)));
    // An obsolete command is deleted by the undo; only a live one can report a failed restore.
    if (command && command->isObsolete())
        command = nullptr;
    stack->undo();
    if (command && command->undoFailed()) {
        // The back end still holds the change: put the stack's index back without sending it again.
        command->skipNextRedo();
        stack->redo();
        return;
    }
    // Sends discardEdits only if this undo left the stack at its clean index.
    discardEditsWhenClean(connection);
}

void KvDesignFileManager::trampolineRedo()
{
    const ServerConnection connection = m_serverConnection;
    QUndoStack *stack = undoStack();
    if (!connection || !stack->canRedo())
        return;
    if (!acquireEditPermission(connection,
                               QStringLiteral("Another configurator has the edit lock. You cannot 'redo' an operation.")))
        return;

    // The command at index() is the one redo will run; it reports its result, and whether the
    // stack kept it, through outcome.
    const auto outcome = std::make_shared<KvDesignFileUndoCommand::Outcome>();
    if (auto *command = dynamic_cast<KvDesignFileUndoCommand *>(const_cast<QUndoCommand *>(stack->command(stack->index()))))
        command->watch(outcome);
    stack->redo();
    if (outcome->result.isError()) {
        // The change did not happen: return the back end to the command's snapshot and the
        // stack to the state before the redo, so that both show the same design.
        if (outcome->alive)
            stack->undo();
        m_prompts->showErrorWithInfo(tr("The change could not be redone."), safe(outcome->result.message()));
        return;
    }
    discardEditsWhenClean(connection);
}

bool KvDesignFileManager::acquireEditPermission(const ServerConnection &connection, const QString &refusal)
{
    rpc::Response response;
    // Returns true only when the server answered OK. An application exception shows the refusal
    // with the exception text as details, a non-OK answer shows the refusal alone, and other
    // Thrift exceptions go to the fatal handler.
    try {
        connection->acquireEditPermission(response);
    } catch (const apache::thrift::TApplicationException &e) {
        m_prompts->showErrorWithInfo(refusal, safe(QString::fromUtf8(e.what())));
        return false;
    } catch (const apache::thrift::TException &e) {
        handleFatalServerException(e);
        return false;
    }
    if (response.type != rpc::ResponseType::OK) {
        m_prompts->showError(refusal);
        return false;
    }
    return true;
}

void KvDesignFileManager::discardEditsWhenClean(const ServerConnection &connection)
{
    // Acts only when the undo stack is at its clean index, for example after undoing back to the
    // last save. The response is not checked, and failures are only logged.
    if (!undoStack()->isClean())
        return;
    rpc::Response response;
    try {
        connection->discardEdits(response);
    } catch (const apache::thrift::TApplicationException &e) {
        qCWarning(lcLocal) << "discardEdits failed:" << e.what();
    } catch (const apache::thrift::TException &e) {
        handleFatalServerException(e);
    }
}

QList<KvNotice> KvDesignFileManager::notices()
{
    QList<KvNotice> result;
    const ServerConnection connection = m_serverConnection;
    // Empty while no file is open or no connection exists.
    if (fileName().isEmpty() || !connection)
        return result;
    std::vector<rpc::Notice> records;
    try {
        connection->getNotices(records);
    } catch (const apache::thrift::TApplicationException &e) {
        m_prompts->showError(safe(QString::fromUtf8(e.what())), QString(), QString());
        return result;
    } catch (const apache::thrift::TException &e) {
        handleFatalServerException(e);
        return result;
    }

    // Save records notices with the fix-ups of their single fix-its only; the same form of
    // each current notice is what is compared with them.
    QList<KvNotice> comparable;
    // Each record gives two notices at the same index. comparable[i] carries the single fix-its'
    // fix-ups; result[i] additionally carries one fix-up per batch.
    for (const rpc::Notice &record : records) {
        KvNoticeFixupList fixups;
        for (const rpc::Fixit &fixit : record.fixits)
            fixups.append(std::make_shared<KvDesignFileFixup>(this, fixit));
        comparable.append(noticeFromRpc(record, fixups));
        if (record.__isset.fixitBatches) {
            for (const rpc::FixitBatch &batch : record.fixitBatches)
                fixups.append(std::make_shared<KvDesignFileFixup>(this, batch));
        }
        result.append(noticeFromRpc(record, fixups));
    }

    QList<KvNotice> stillReported;
    // Recorded code-generation notices that the server no longer reports are forgotten, so between
    // saves the list can only shrink.
    for (const KvNotice &recorded : std::as_const(m_codeGenerationNotices)) {
        if (comparable.contains(recorded))
            stillReported.append(recorded);
    }
    m_codeGenerationNotices = stillReported;
    for (qsizetype i = 0; i < result.size(); ++i) {
        // An error stays an error only while it is among those recorded at the last code
        // generation; any other error is shown as a task. For example, an error that appears after
        // the last save stays a task until a save with code generation records it.
        if (result[i].type() == KvNoticeType::error() && !m_codeGenerationNotices.contains(comparable[i]))
            result[i].demoteErrorToTask();
    }
    return result;
}

// ---- device operations ----

namespace {

QString unknownDevice(const QString &deviceId)
{
    // The same text is used in log lines and in error results for a device id the table does not
    // hold.
    return QCoreApplication::translate("KvDesignFileManager", "Device id not found: %1.").arg(deviceId);
}

// The modifier's answer, or the fallback for a device id the open design does not hold:
// a window that asks about a device that has just gone gets an empty answer, not an exception.
template <typename Result, typename Call>
Result forwardTo(IZelDesignFileDeviceModifier *modifier, const QString &deviceId, Result fallback, Call &&call)
{
    if (!modifier) {
        qCWarning(lcLocal).noquote() << unknownDevice(deviceId);
        return fallback;
    }
    return call(*modifier);
}

template <typename Call>
void forwardTo(IZelDesignFileDeviceModifier *modifier, const QString &deviceId, Call &&call)
{
    // The void form only logs for an unknown device; any output argument is left as it was passed
    // in.
    if (!modifier) {
        qCWarning(lcLocal).noquote() << unknownDevice(deviceId);
        return;
    }
    call(*modifier);
}

} // namespace

KvResultOrError<QList<ZelMemoryRegion>> KvDesignFileManager::getMemoryRegions(const QString &deviceId)
{
    // An unknown device gives an error result with its own message, not through forwardTo.
    if (IZelDesignFileDeviceModifier *modifier = findModifier(deviceId))
        return modifier->getMemoryRegions();
    return makeErrorInfo(tr("Unable to read memory regions. Device id not found: %1.").arg(deviceId));
}

KvErrorInfo KvDesignFileManager::setMemoryRegions(const QString &deviceId, std::unique_ptr<KvLocation> location,
                                                  QList<ZelMemoryRegion> regions)
{
    if (IZelDesignFileDeviceModifier *modifier = findModifier(deviceId))
        return modifier->setMemoryRegions(std::move(location), std::move(regions));
    return makeErrorInfo(tr("Unable to set memory regions. Device id not found: %1.").arg(deviceId));
}

KvLocationInfo KvDesignFileManager::getMemoryLocation(const QString &deviceId)
{
    if (IZelDesignFileDeviceModifier *modifier = findModifier(deviceId))
        return modifier->getMemoryLocation();
    // An unknown device gives a default location, with no log line.
    return KvLocationInfo();
}

KvDeviceInfo KvDesignFileManager::device(const QString &deviceId)
{
    return forwardTo(findModifier(deviceId), deviceId, KvDeviceInfo(),
                     [](IZelDesignFileDeviceModifier &m) { return m.device(); });
}

KvErrorInfo KvDesignFileManager::requestResetParameters(const QString &deviceId, std::unique_ptr<KvLocation> location,
                                                        const QString &locationId, const QString &displayText)
{
    // Changing calls report an unknown device as an error result. The location is moved into the
    // modifier only when one exists.
    return forwardTo(findModifier(deviceId), deviceId, makeErrorInfo(unknownDevice(deviceId)),
                     [&](IZelDesignFileDeviceModifier &m) {
                         return m.requestResetParameters(std::move(location), locationId, displayText);
                     });
}

bool KvDesignFileManager::updateRoute(const QString &deviceId, std::unique_ptr<KvLocation> location,
                                      const KvRouteUpdate &update)
{
    // An unknown device gives false, which the caller cannot tell apart from a failed update.
    return forwardTo(findModifier(deviceId), deviceId, false,
                     [&](IZelDesignFileDeviceModifier &m) { return m.updateRoute(std::move(location), update); });
}

bool KvDesignFileManager::updateRoute(const QString &deviceId, std::unique_ptr<KvLocation> location,
                                      const KvRouteUpdate &update, bool reportFailure)
{
    return forwardTo(findModifier(deviceId), deviceId, false, [&](IZelDesignFileDeviceModifier &m) {
        return m.updateRoute(std::move(location), update, reportFailure);
    });
}

KvErrorInfo KvDesignFileManager::pastePersonality(const QString &deviceId, std::unique_ptr<KvLocation> location,
                                                  const QString &undoText, const QString &locationId,
                                                  const QString &displayText, const QMimeData *data)
{
    return forwardTo(findModifier(deviceId), deviceId, makeErrorInfo(unknownDevice(deviceId)),
                     [&](IZelDesignFileDeviceModifier &m) {
                         return m.pastePersonality(std::move(location), undoText, locationId, displayText, data);
                     });
}

KvErrorInfo KvDesignFileManager::enablePersonality(const QString &deviceId, std::unique_ptr<KvLocation> location,
                                                   const QString &locationId, const QString &displayText)
{
    return forwardTo(findModifier(deviceId), deviceId, makeErrorInfo(unknownDevice(deviceId)),
                     [&](IZelDesignFileDeviceModifier &m) {
                         return m.enablePersonality(std::move(location), locationId, displayText);
                     });
}

KvErrorInfo KvDesignFileManager::enablePersonality(const QString &deviceId, std::unique_ptr<KvLocation> location,
                                                   const QString &locationId, const QString &displayText,
                                                   const QString &templateId)
{
    return forwardTo(findModifier(deviceId), deviceId, makeErrorInfo(unknownDevice(deviceId)),
                     [&](IZelDesignFileDeviceModifier &m) {
                         return m.enablePersonality(std::move(location), locationId, displayText, templateId);
                     });
}

KvErrorInfo KvDesignFileManager::disablePersonality(const QString &deviceId, std::unique_ptr<KvLocation> location,
                                                    const QString &locationId, const QString &displayText)
{
    return forwardTo(findModifier(deviceId), deviceId, makeErrorInfo(unknownDevice(deviceId)),
                     [&](IZelDesignFileDeviceModifier &m) {
                         return m.disablePersonality(std::move(location), locationId, displayText);
                     });
}

KvErrorInfo KvDesignFileManager::setAliases(const QString &deviceId, std::unique_ptr<KvLocation> location,
                                            const QString &locationId, const QString &displayText,
                                            QStringList aliases)
{
    return forwardTo(findModifier(deviceId), deviceId, makeErrorInfo(unknownDevice(deviceId)),
                     [&](IZelDesignFileDeviceModifier &m) {
                         return m.setAliases(std::move(location), locationId, displayText, std::move(aliases));
                     });
}

KvErrorInfo KvDesignFileManager::changePersonality(const QString &deviceId, std::unique_ptr<KvLocation> location,
                                                   const QString &locationId, const QString &displayText,
                                                   const QString &templateId)
{
    return forwardTo(findModifier(deviceId), deviceId, makeErrorInfo(unknownDevice(deviceId)),
                     [&](IZelDesignFileDeviceModifier &m) {
                         return m.changePersonality(std::move(location), locationId, displayText, templateId);
                     });
}

KvErrorInfo KvDesignFileManager::setParameterValue(const QString &deviceId, std::unique_ptr<KvLocation> location,
                                                   const QString &locationId, const QString &locationDisplay,
                                                   const QString &paramId, const QString &paramDisplay,
                                                   const QString &value)
{
    return forwardTo(findModifier(deviceId), deviceId, makeErrorInfo(unknownDevice(deviceId)),
                     [&](IZelDesignFileDeviceModifier &m) {
                         return m.setParameterValue(std::move(location), locationId, locationDisplay, paramId,
                                                    paramDisplay, value);
                     });
}

KvErrorInfo KvDesignFileManager::setParameters(const QString &deviceId, std::unique_ptr<KvLocation> location,
                                               const QString &locationId, const QString &displayText,
                                               std::map<std::string, std::string> values)
{
    return forwardTo(findModifier(deviceId), deviceId, makeErrorInfo(unknownDevice(deviceId)),
                     [&](IZelDesignFileDeviceModifier &m) {
                         return m.setParameters(std::move(location), locationId, displayText, std::move(values));
                     });
}

QString KvDesignFileManager::getParentLocationId(const QString &deviceId, const QString &locationId)
{
    // Queries like this fall back to an empty value for an unknown device, after a warning log
    // line.
    return forwardTo(findModifier(deviceId), deviceId, QString(),
                     [&](IZelDesignFileDeviceModifier &m) { return m.getParentLocationId(locationId); });
}

QString KvDesignFileManager::getRootLocationId(const QString &deviceId, const QString &locationId)
{
    return forwardTo(findModifier(deviceId), deviceId, QString(),
                     [&](IZelDesignFileDeviceModifier &m) { return m.getRootLocationId(locationId); });
}

bool KvDesignFileManager::isLocationEnabled(const QString &deviceId, const QString &locationId)
{
    return forwardTo(findModifier(deviceId), deviceId, false,
                     [&](IZelDesignFileDeviceModifier &m) { return m.isLocationEnabled(locationId); });
}

std::optional<std::set<QString>> KvDesignFileManager::locationsChangedSince(const QString &deviceId, quint64 &mark)
{
    // Only a KvDesignFileDeviceModifier can answer. Any other device gives nullopt with no log
    // line, and mark is passed through to the modifier by reference.
    const auto *modifier = dynamic_cast<const KvDesignFileDeviceModifier *>(findModifier(deviceId));
    return modifier ? modifier->locationsChangedSince(mark) : std::nullopt;
}

bool KvDesignFileManager::hasPersonalityTemplates(const QString &deviceId, const QString &locationId)
{
    return forwardTo(findModifier(deviceId), deviceId, false,
                     [&](IZelDesignFileDeviceModifier &m) { return m.hasPersonalityTemplates(locationId); });
}

bool KvDesignFileManager::canPastePersonality(const QString &deviceId, const QMimeData *data,
                                              const QString &locationId)
{
    return forwardTo(findModifier(deviceId), deviceId, false,
                     [&](IZelDesignFileDeviceModifier &m) { return m.canPastePersonality(data, locationId); });
}

QMimeData *KvDesignFileManager::copyPersonality(const QString &deviceId, const QString &locationId)
{
    IZelDesignFileDeviceModifier *modifier = findModifier(deviceId);
    // An unknown device gives empty personality clipboard data.
    if (!modifier)
        return emptyPersonalityMimeData();
    return modifier->copyPersonality(locationId);
}

std::vector<KvLocationInfo> KvDesignFileManager::getAvailableLocations(const QString &deviceId)
{
    return forwardTo(findModifier(deviceId), deviceId, std::vector<KvLocationInfo>(),
                     [](IZelDesignFileDeviceModifier &m) { return m.getAvailableLocations(); });
}

KvResultOrError<KvLocationInfo> KvDesignFileManager::findLocation(const QString &deviceId, const QString &locationId)
{
    return forwardTo(findModifier(deviceId), deviceId, KvResultOrError<KvLocationInfo>(makeErrorInfo(unknownDevice(deviceId))),
                     [&](IZelDesignFileDeviceModifier &m) { return m.findLocation(locationId); });
}

QStringList KvDesignFileManager::getEnabledLocationsWithBehavior(const QString &deviceId, const QString &behaviorType)
{
    QStringList ids;
    const ServerConnection connection = m_serverConnection;
    // Asks the server directly rather than a modifier. The result is empty for an empty device id,
    // for no connection, or for a failed call.
    if (deviceId.isEmpty() || !connection)
        return ids;
    std::set<std::string> answer;
    try {
        connection->getEnabledLocationsWithBehavior(answer, deviceId.toStdString(), behaviorType.toStdString());
    } catch (const TApplicationException &e) {
        m_prompts->showError(safe(exceptionText(e)));
        return ids;
    } catch (const TException &e) {
        handleFatalServerException(e);
        return ids;
    }
    for (const std::string &id : answer)
        ids.append(fromUtf8(id));
    return ids;
}

KvRouteData KvDesignFileManager::getRouteData(const QString &deviceId)
{
    // The fallback carries the unknown-device error and no route data.
    return forwardTo(findModifier(deviceId), deviceId,
                     KvRouteData{{}, makeErrorInfo(unknownDevice(deviceId))},
                     [](IZelDesignFileDeviceModifier &m) { return m.getRouteData(); });
}

QString KvDesignFileManager::getCodePreview(const QString &deviceId, const QString &locationId)
{
    return forwardTo(findModifier(deviceId), deviceId, QString(),
                     [&](IZelDesignFileDeviceModifier &m) { return m.getCodePreview(locationId); });
}

std::vector<ZelParamView> KvDesignFileManager::getParameters(const QString &deviceId, const QString &locationId)
{
    return forwardTo(findModifier(deviceId), deviceId, std::vector<ZelParamView>(),
                     [&](IZelDesignFileDeviceModifier &m) { return m.getParameters(locationId); });
}

QStringList KvDesignFileManager::getAliases(const QString &deviceId, const QString &locationId)
{
    return forwardTo(findModifier(deviceId), deviceId, QStringList(),
                     [&](IZelDesignFileDeviceModifier &m) { return m.getAliases(locationId); });
}

QString KvDesignFileManager::getDefaultName(const QString &deviceId, const QString &locationId)
{
    return forwardTo(findModifier(deviceId), deviceId, QString(),
                     [&](IZelDesignFileDeviceModifier &m) { return m.getDefaultName(locationId); });
}

std::map<int, QStringList> KvDesignFileManager::getLockReason(const QString &deviceId, const QString &locationId)
{
    return forwardTo(findModifier(deviceId), deviceId, std::map<int, QStringList>(),
                     [&](IZelDesignFileDeviceModifier &m) { return m.getLockReason(locationId); });
}

QString KvDesignFileManager::getPersonalityTemplateId(const QString &deviceId, const QString &locationId)
{
    return forwardTo(findModifier(deviceId), deviceId, QString(),
                     [&](IZelDesignFileDeviceModifier &m) { return m.getPersonalityTemplateId(locationId); });
}

QString KvDesignFileManager::getPersonalityFile(const QString &deviceId, const QString &locationId)
{
    return forwardTo(findModifier(deviceId), deviceId, QString(),
                     [&](IZelDesignFileDeviceModifier &m) { return m.getPersonalityFile(locationId); });
}

std::vector<KvPersonalityTemplate> KvDesignFileManager::getPersonalityTemplates(const QString &deviceId,
                                                                                const QString &locationId)
{
    return forwardTo(findModifier(deviceId), deviceId, std::vector<KvPersonalityTemplate>(),
                     [&](IZelDesignFileDeviceModifier &m) { return m.getPersonalityTemplates(locationId); });
}

QList<ZelParamChoiceEntryView> KvDesignFileManager::getPersonalityChoices(const QString &deviceId,
                                                                          const QString &locationId)
{
    return forwardTo(findModifier(deviceId), deviceId, QList<ZelParamChoiceEntryView>(),
                     [&](IZelDesignFileDeviceModifier &m) { return m.getPersonalityChoices(locationId); });
}

KvResultOrError<KvPersonality> KvDesignFileManager::getInstantiatedPersonality(const QString &deviceId,
                                                                               const QString &locationId)
{
    return forwardTo(findModifier(deviceId), deviceId,
                     KvResultOrError<KvPersonality>(makeErrorInfo(unknownDevice(deviceId))),
                     [&](IZelDesignFileDeviceModifier &m) { return m.getInstantiatedPersonality(locationId); });
}

QString KvDesignFileManager::getParameterViewValue(const QString &deviceId, const QString &locationId,
                                                   const QString &paramId)
{
    return forwardTo(findModifier(deviceId), deviceId, QString(),
                     [&](IZelDesignFileDeviceModifier &m) { return m.getParameterViewValue(locationId, paramId); });
}

std::unique_ptr<KvLocationInfoLocation> KvDesignFileManager::findLocation(const QString &deviceId,
                                                                   const QString &locationId,
                                                                   const QString &paramId) const
{
    // Only builds a location object; nothing checks that the device, location or parameter exists.
    return makeLocationInfoLocation(deviceId, locationId, paramId);
}

QString KvDesignFileManager::getParameterValue(const QString &deviceId, const QString &locationId,
                                               const QString &paramId)
{
    return forwardTo(findModifier(deviceId), deviceId, QString(),
                     [&](IZelDesignFileDeviceModifier &m) { return m.getParameterValue(locationId, paramId); });
}

QString KvDesignFileManager::getParameterChoiceDisplayName(const QString &deviceId, const QString &locationId,
                                                           const QString &paramId, const QString &choiceEntryId)
{
    const ServerConnection connection = m_serverConnection;
    if (!connection)
        return QString();
    // Also asked from the server directly; only the device id and location id of the location are
    // set.
    rpc::LocationInfo location;
    location.__set_deviceId(deviceId.toStdString());
    location.__set_id(locationId.toStdString());
    std::string answer;
    try {
        connection->getParameterChoiceDisplayName(answer, location, paramId.toStdString(), choiceEntryId.toStdString());
    } catch (const TApplicationException &e) {
        m_prompts->showError(safe(exceptionText(e)));
        return QString();
    } catch (const TException &e) {
        handleFatalServerException(e);
        return QString();
    }
    return fromUtf8(answer);
}

bool KvDesignFileManager::hasInstantiatedPersonality(const QString &deviceId, const QString &locationId)
{
    // Gives the same answer as isLocationEnabled.
    return isLocationEnabled(deviceId, locationId);
}

void KvDesignFileManager::findPersonalityLocations(const QString &deviceId, const QStringList &names,
                                                   std::vector<KvLocationInfo> &out, bool checkLocks)
{
    // Forwards to enableResources with the same lock-check flag.
    enableResources(deviceId, names, out, checkLocks);
}

void KvDesignFileManager::enableResources(const QString &deviceId, const QStringList &names,
                                          std::vector<KvLocationInfo> &out)
{
    forwardTo(findModifier(deviceId), deviceId, [&](IZelDesignFileDeviceModifier &m) { m.enableResources(names, out); });
}

void KvDesignFileManager::enableResources(const QString &deviceId, const QStringList &names,
                                          std::vector<KvLocationInfo> &out, bool checkLocks)
{
    forwardTo(findModifier(deviceId), deviceId,
              [&](IZelDesignFileDeviceModifier &m) { m.enableResources(names, out, checkLocks); });
}

void KvDesignFileManager::enableResource(const QString &deviceId, const QString &name, std::vector<KvLocationInfo> &out)
{
    forwardTo(findModifier(deviceId), deviceId, [&](IZelDesignFileDeviceModifier &m) { m.enableResource(name, out); });
}

void KvDesignFileManager::enableResource(const QString &deviceId, const QString &name, std::vector<KvLocationInfo> &out,
                                         bool checkLocks)
{
    forwardTo(findModifier(deviceId), deviceId,
              [&](IZelDesignFileDeviceModifier &m) { m.enableResource(name, out, checkLocks); });
}

QList<KvNotice> KvDesignFileManager::getDeviceNotices(const QString &deviceId, const QList<KvNotice> &notices)
{
    return forwardTo(findModifier(deviceId), deviceId, QList<KvNotice>(),
                     [&](IZelDesignFileDeviceModifier &m) { return m.getDeviceNotices(notices); });
}

QList<KvNotice> KvDesignFileManager::getDeviceNotices(const QString &deviceId)
{
    return forwardTo(findModifier(deviceId), deviceId, QList<KvNotice>(),
                     [](IZelDesignFileDeviceModifier &m) { return m.getDeviceNotices(); });
}

QList<KvNotice> KvDesignFileManager::getResourceNotices(const QString &deviceId, const QList<KvNotice> &notices,
                                                        const QStringList &names)
{
    return forwardTo(findModifier(deviceId), deviceId, QList<KvNotice>(),
                     [&](IZelDesignFileDeviceModifier &m) { return m.getResourceNotices(notices, names); });
}

QList<KvNotice> KvDesignFileManager::getResourceNotices(const QString &deviceId, const QList<KvNotice> &notices,
                                                        const QString &name)
{
    return forwardTo(findModifier(deviceId), deviceId, QList<KvNotice>(),
                     [&](IZelDesignFileDeviceModifier &m) { return m.getResourceNotices(notices, name); });
}

QList<KvNotice> KvDesignFileManager::getResourceNotices(const QString &deviceId, const QString &name)
{
    return forwardTo(findModifier(deviceId), deviceId, QList<KvNotice>(),
                     [&](IZelDesignFileDeviceModifier &m) { return m.getResourceNotices(name); });
}

QStringList KvDesignFileManager::emptyListQuery(const QString &deviceId, bool first, bool second,
                                                const QString &argument)
{
    return forwardTo(findModifier(deviceId), deviceId, QStringList(),
                     [&](IZelDesignFileDeviceModifier &m) { return m.emptyListQuery(first, second, argument); });
}

std::vector<std::string> KvDesignFileManager::getDiagramSvg(const QString &deviceId, bool first, bool second,
                                                            const std::string &argument)
{
    std::vector<std::string> documents;
    // Each string the query returns becomes one document, and the argument goes through QString
    // and back.
    for (const QString &document : emptyListQuery(deviceId, first, second, QString::fromStdString(argument)))
        documents.push_back(document.toStdString());
    return documents;
}

std::shared_ptr<KvDiagramShapeData> KvDesignFileManager::getDiagramShapeData(const QString &deviceId,
                                                                             const QString &resourceId,
                                                                             const QString &diagramType,
                                                                             bool requiresRoutingData)
{
    return forwardTo(findModifier(deviceId), deviceId, std::shared_ptr<KvDiagramShapeData>(),
                     [&](IZelDesignFileDeviceModifier &m) {
                         return m.getDiagramShapeData(resourceId, diagramType, requiresRoutingData);
                     });
}

KvDiagramJson KvDesignFileManager::getDiagramJSON(const QString &deviceId, const QString &resourceId,
                                                  const QString &diagramType, bool requiresRoutingData)
{
    return forwardTo(findModifier(deviceId), deviceId, KvDiagramJson(), [&](IZelDesignFileDeviceModifier &m) {
        return m.getDiagramJSON(resourceId, diagramType, requiresRoutingData);
    });
}

KvErrorInfo KvDesignFileManager::applyDeviceList(std::unique_ptr<KvLocation> location, const QStringList &mpns)
{
    // The current list comes from the server, and a failure there is returned before anything is
    // changed.
    const KvResultOrError<std::vector<KvDeviceInfo>> answer = devicesOrError();
    if (answer.isError())
        return answer.error();
    const std::vector<KvDeviceInfo> &current = answer.value();
    // Unchanged only when both lists hold the same MPNs the same number of times (letter
    // case and order aside): A,A against A,B is a change.
    QStringList before;
    for (const KvDeviceInfo &device : current)
        before.append(device.mpn().toCaseFolded());
    QStringList after;
    for (const QString &mpn : mpns)
        after.append(mpn.toCaseFolded());
    before.sort();
    after.sort();
    if (before == after)
        return KvErrorInfo::success();
    // A real change goes through the same undoable fix-it path as notice fix-ups, with a fix-it
    // built from the MPN list exactly as given.
    return applyFixit(std::move(location), makeChangeDevicesFixit(mpns));
}

std::unique_ptr<KvLocationInfoLocation> makeLocationInfoLocation(const QString &deviceId, const QString &locationId,
                                                                 const QString &paramId)
{
    // The template id and the last field are left empty.
    return std::make_unique<KvLocationInfoLocation>(deviceId, locationId, QString(), paramId, QString());
}

} // namespace velden::config_toolkit
