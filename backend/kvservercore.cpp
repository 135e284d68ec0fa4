/*
 * Serves one design to several client sessions at once, and answers every call by reading or
 * changing that design under one mutex. Each connection opens a session that owns a queue of
 * server messages. Clients drain that queue by polling. Every edit goes through `edit()`: it
 * claims the single editing right for the session, applies the change to a copy, and commits only
 * when the change reports no problem. `commit()` and `replaceDesign()` then queue refresh, device,
 * state and snapshot notices. The dirty state compares the serialized design with the bytes last
 * saved. A save is refused when the file on disk no longer matches the identity recorded at load
 * or last save. Queries turn the design's devices, locations and templates into protocol records
 * through the helpers at the top.
 */
#include "backend/kvservercore.h"

#include "backend/kvcodegenerator.h"
#include "backend/kvdesignfile.h"
#include "backend/kvdevicelibrary.h"
#include "backend/kvserverlog.h"
#include "backend/kvtextcheck.h"
#include "toolkit/core/kvgeneratedsource.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include <sys/stat.h>

namespace velden::config_hw::server {

namespace rpc = velden::config_hw::rpcapi;

namespace {

// Converts protocol text to a QString for log lines and Qt path calls. `fromStdString` reads the
// bytes as UTF-8.
QString q(const std::string &text)
{
    return QString::fromStdString(text);
}

// Wraps a name for error messages without escaping, so a name that holds a quote is shown as it
// is.
std::string inQuotes(const std::string &text)
{
    return "'" + text + "'";
}

// Only the type is set; the message field stays unset, which clients read as success with no text.
rpc::Response okResponse()
{
    rpc::Response r;
    r.__set_type(rpc::ResponseType::OK);
    return r;
}

rpc::Response errorResponse(const std::string &message)
{
    rpc::Response r;
    r.__set_type(rpc::ResponseType::ERROR);
    r.__set_message(message);
    return r;
}

// Builds the wire description of a location. The display mode is always STATIC. `idx` and `maxIdx`
// are marked set only when the definition holds a value, so clients can tell "none" from zero.
rpc::LocationInfo locationRecord(const KvDevice &device, const KvLocationDef &location)
{
    rpc::LocationInfo info;
    info.__set_deviceId(device.id);
    info.__set_id(location.id);
    info.__set_displayName(location.displayName);
    info.__set_categoryName(location.category);
    info.__set_displayPath(location.displayPath);
    info.__set_displayMode(rpc::LocationDisplayMode::STATIC);
    if (location.idx)
        info.__set_idx(*location.idx);
    if (location.maxIdx)
        info.__set_maxIdx(*location.maxIdx);
    info.__set_type(location.type);
    return info;
}

rpc::PersonalityTemplate templateRecord(const KvTemplateDef &def)
{
    rpc::PersonalityTemplate t;
    t.__set_id(def.id);
    t.__set_displayName(def.displayName);
    t.__set_file(def.file);
    return t;
}

// Formats in fixed notation with exactly `decimals` digits, e.g. 1 with 2 decimals gives "1.00"
// and 0.25 with 2 decimals gives "0.25".
std::string numberText(double value, int decimals)
{
    return QString::number(value, 'f', decimals).toStdString();
}

// Turns a parameter definition plus its current value into a protocol parameter. The definition's
// single group becomes a one-element group list. Only Range, Choice and Doc parameters carry an
// extra info record.
rpc::Param paramRecord(const KvParamDef &def, const std::string &value)
{
    rpc::Param p;
    p.__set_id(def.id);
    p.__set_displayName(def.displayName);
    p.__set_groups({def.group});
    p.__set_desc(def.description);
    p.__set_value(value);
    p.__set_visible(def.visible);
    p.__set_editable(def.editable);
    p.__set_type(static_cast<rpc::ParamType::type>(def.rpcType()));
    switch (def.kind) {
    // The display strings use the parameter's own decimals, so minimum 0, maximum 10, increment
    // 0.5 with 1 decimal show as "0.0", "10.0" and "0.5".
    case KvParamKind::Range: {
        rpc::ParamRangeInfo range;
        range.__set_minimum(def.minimum);
        range.__set_maximum(def.maximum);
        range.__set_increment(def.increment);
        range.__set_numDecimalPlaces(def.decimals);
        range.__set_minimumDisplay(numberText(def.minimum, def.decimals));
        range.__set_maximumDisplay(numberText(def.maximum, def.decimals));
        range.__set_incrementDisplay(numberText(def.increment, def.decimals));
        p.__set_rangeInfo(range);
        break;
    }
    // Choices are always single-select, and an empty selection is allowed exactly when the
    // parameter is not required.
    case KvParamKind::Choice: {
        rpc::ParamChoiceInfo info;
        std::vector<rpc::ParamChoiceEntry> entries;
        for (const KvChoiceDef &c : def.choices) {
            rpc::ParamChoiceEntry e;
            e.__set_id(c.id);
            e.__set_displayName(c.displayName);
            entries.push_back(std::move(e));
        }
        info.__set_choices(entries);
        info.__set_multiSelect(false);
        info.__set_emptyAllowed(!def.required);
        p.__set_choiceInfo(info);
        break;
    }
    case KvParamKind::Doc: {
        rpc::ParamDocInfo doc;
        doc.__set_linkText(def.linkText);
        p.__set_docInfo(doc);
        break;
    }
    // Booleans and strings need nothing beyond the common fields.
    case KvParamKind::Boolean:
    case KvParamKind::String:
        break;
    }
    return p;
}

// Copies a region to the wire, casting the two numeric field sets to their protocol enum types.
// Description, protection and location id are sent only when the region holds them.
rpc::MemoryRegion regionRecord(const KvRegion &r)
{
    rpc::MemoryRegion m;
    m.__set_guid(r.guid);
    m.__set_name(r.name);
    m.__set_memoryId(r.memoryId);
    m.__set_address(r.address);
    m.__set_size(r.size);
    m.__set_cores(r.cores);
    m.__set_editableFields(static_cast<rpc::MemoryEditableField::type>(r.editableFields));
    m.__set_requiredCapabilities(static_cast<rpc::MemoryCapability::type>(r.requiredCapabilities));
    if (r.description)
        m.__set_description(*r.description);
    if (r.protection)
        m.__set_protection(*r.protection);
    if (r.locationId)
        m.__set_locationId(*r.locationId);
    return m;
}

// Reverses `regionRecord`. The optional fields are taken only when the client marked them set, so
// a field the client omitted stays absent rather than becoming an empty string.
KvRegion regionFromRecord(const rpc::MemoryRegion &m)
{
    KvRegion r;
    r.guid = m.guid;
    r.name = m.name;
    r.memoryId = m.memoryId;
    r.address = m.address;
    r.size = m.size;
    r.cores = m.cores;
    r.editableFields = m.editableFields;
    r.requiredCapabilities = m.requiredCapabilities;
    if (m.__isset.description)
        r.description = m.description;
    if (m.__isset.protection)
        r.protection = m.protection;
    if (m.__isset.locationId)
        r.locationId = m.locationId;
    return r;
}

// Names a fix-it action for refusal messages. Values outside the five known actions give "unknown
// action".
const char *actionName(int32_t action)
{
    switch (action) {
    case rpc::FixitAction::ENABLE_BLOCK:
        return "ENABLE_BLOCK";
    case rpc::FixitAction::DISABLE_BLOCK:
        return "DISABLE_BLOCK";
    case rpc::FixitAction::PARAMETER_VALUE:
        return "PARAMETER_VALUE";
    case rpc::FixitAction::SET_DEVICES:
        return "SET_DEVICES";
    case rpc::FixitAction::SET_ALIAS:
        return "SET_ALIAS";
    default:
        return "unknown action";
    }
}

// Applies one fix-it to the given design and returns an empty string on success or the refusal
// text. Device and location come from the fix-it's location record. `SET_DEVICES` ignores them and
// uses the device library instead.
std::string applyFixit(KvDesign &design, const rpc::Fixit &fixit, const KvDeviceLibrary &library,
                       KvChangeSet &changes)
{
    const std::string &device = fixit.location.deviceId;
    const std::string &location = fixit.location.id;
    switch (fixit.action) {
    case rpc::FixitAction::ENABLE_BLOCK:
        // An unset personality template is passed as an empty id; what that means is left to
        // `enableBlock`.
        return design.enableBlock(device, location,
                                  fixit.__isset.personalityTemplate ? fixit.personalityTemplate.id : std::string(),
                                  changes);
    case rpc::FixitAction::DISABLE_BLOCK:
        return design.disableBlock(device, location, changes);
    case rpc::FixitAction::PARAMETER_VALUE:
        // Both the id and the value must be marked set; otherwise the fix-it is refused before the
        // design is touched.
        if (!fixit.__isset.paramId || !fixit.__isset.paramValue)
            return "the fix-it names no parameter or value";
        return design.setParameter(device, location, fixit.paramId, fixit.paramValue, changes);
    case rpc::FixitAction::SET_DEVICES:
        return design.setDevices(fixit.devices, library, changes);
    case rpc::FixitAction::SET_ALIAS:
        return design.setAliases(device, location, fixit.aliases, changes);
    default:
        // Any other action number is refused with that number in the message, e.g. "the action 9
        // is not known".
        return "the action " + std::to_string(int(fixit.action)) + " is not known";
    }
}

// The name of the location's instance: the design's instance name once the location is
// enabled, as the generated code uses it, else the name that enabling would start from.
std::string instanceName(const KvDevice &device, const KvLocationDef &location)
{
    const KvBlock *block = device.block(location.id);
    // A block whose instance id is still empty also falls back to the location's default name.
    return block && !block->instanceId.empty() ? block->instanceId : location.defaultName();
}

} // namespace

// Starts with the current and the saved design equal. When the design was not read from disk,
// `m_savedBytes` stays empty and `m_onDisk` records "no file". The design then counts as dirty
// until its first save. It can only be saved while no file exists at its path. The idle clock
// starts at construction.
KvServerCore::KvServerCore(KvDesign design, QString designPath, std::shared_ptr<const KvDeviceLibrary> library,
                           bool savedOnDisk, KvServerLog &log)
    : m_log(log)
    , m_designPath(std::move(designPath))
    , m_library(std::move(library))
    , m_design(design)
    , m_saved(std::move(design))
    , m_savedBytes(savedOnDisk ? KvDesignFile::serialize(m_saved) : QByteArray())
    , m_onDisk(savedOnDisk ? diskIdentity(m_designPath) : DiskIdentity())
    , m_idleSince(std::chrono::steady_clock::now())
{
}

// Two identities match only when existence, device, inode, size and modification time all agree;
// identities of missing files are all default and so equal each other.
bool KvServerCore::DiskIdentity::operator==(const DiskIdentity &other) const
{
    return exists == other.exists && device == other.device && inode == other.inode && size == other.size
           && modifiedNs == other.modifiedNs;
}

// Reads the file's identity with POSIX `stat`. Any failure, such as a missing file, gives the
// default identity with `exists` false.
KvServerCore::DiskIdentity KvServerCore::diskIdentity(const QString &path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    DiskIdentity identity;
    identity.exists = true;
    identity.device = uint64_t(info.st_dev);
    identity.inode = uint64_t(info.st_ino);
    identity.size = int64_t(info.st_size);
    // Seconds and nanoseconds are folded into one count, e.g. 10 s plus 5 ns gives 10000000005.
    identity.modifiedNs = int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    return identity;
}

// --- sessions ----------------------------------------------------------------

int KvServerCore::openSession()
{
    // Session ids come from an increasing counter, so an id is not handed out twice in one run.
    std::lock_guard<std::mutex> lock(m_mutex);
    const int id = m_nextSession++;
    m_sessions[id] = Session();
    // Records that a client has connected at least once; the flag is never cleared.
    m_everConnected = true;
    return id;
}

// Unknown ids are ignored, so a second close of the same session does nothing.
void KvServerCore::closeSession(int session)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_sessions.find(session);
    if (it == m_sessions.end())
        return;
    m_log.write(QStringLiteral("Session %1 (%2) ended").arg(session).arg(q(it->second.clientName)));
    m_sessions.erase(it);
    // The editing right is released with the session that held it, so another client can claim it
    // next.
    if (m_editor == session)
        m_editor = 0;
    // The idle clock restarts only when the last session leaves; while sessions stay open it keeps
    // its old value.
    if (m_sessions.empty())
        m_idleSince = std::chrono::steady_clock::now();
}

int KvServerCore::sessionCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return int(m_sessions.size());
}

bool KvServerCore::everConnected() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_everConnected;
}

// Holds the time of construction or of the last close that left no sessions; callers must also
// check `sessionCount()` to know whether the server is actually idle.
std::chrono::steady_clock::time_point KvServerCore::idleSince() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_idleSince;
}

// The flag is set under the lock and the notify follows outside it. Because the waiter's predicate
// reads the flag under the same lock, a request made before `waitForShutdown` starts waiting is
// not lost.
void KvServerCore::requestShutdown()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_shutdown = true;
    }
    m_shutdownCondition.notify_all();
}

bool KvServerCore::shutdownRequested() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_shutdown;
}

// Returns when shutdown is requested or the limit passes, whichever comes first. The predicate
// also absorbs spurious wakeups. Callers tell the two cases apart with `shutdownRequested()`.
void KvServerCore::waitForShutdown(std::chrono::milliseconds limit) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_shutdownCondition.wait_for(lock, limit, [this] { return m_shutdown; });
}

// --- helpers -----------------------------------------------------------------

std::string KvServerCore::claimEditing(int session)
{
    // Caller must hold `m_mutex`. An `m_editor` of 0 means nobody holds the right. The holder
    // itself is always accepted again. A holder no longer in the session map is reported as
    // "unknown" with pid 0.
    if (m_editor != 0 && m_editor != session) {
        const auto holder = m_sessions.find(m_editor);
        const std::string name = holder == m_sessions.end() ? std::string("unknown") : holder->second.clientName;
        const int32_t pid = holder == m_sessions.end() ? 0 : holder->second.processId;
        return "Another configurator (" + name + ", pid " + std::to_string(pid) + ") is editing this design.";
    }
    // The client asks for the permission only before undo and redo, so a first edit takes it.
    m_editor = session;
    return {};
}

// Shared path for every edit: lock, claim the editing right, run `change` on a copy, and commit
// only when it returns an empty string. A change that fails halfway therefore leaves `m_design` as
// it was. Refusals are logged and returned as "<what>: <problem>", e.g. "setAliases: unknown
// location".
template <typename Edit>
rpc::Response KvServerCore::edit(int session, const std::string &what, Edit &&change)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (const std::string refusal = claimEditing(session); !refusal.empty())
        return errorResponse(refusal);
    KvDesign copy = m_design;
    KvChangeSet changes;
    const std::string problem = change(copy, changes);
    if (!problem.empty()) {
        m_log.write(QStringLiteral("%1 refused: %2").arg(q(what), q(problem)));
        return errorResponse(what + ": " + problem);
    }
    commit(session, std::move(copy), changes);
    return okResponse();
}

// Caller must hold `m_mutex`. A change set that names no location, device change or refresh is
// dropped together with its design, so edit functions must record what they touched or their edit
// is lost. The dirty state is computed only after the new design is in place.
void KvServerCore::commit(int session, KvDesign design, const KvChangeSet &changes)
{
    if (changes.locations.empty() && !changes.completeRefresh && !changes.devicesChanged)
        return;
    m_design = std::move(design);
    if (changes.completeRefresh) {
        // Notices are queued in a fixed order: complete refresh, then devices changed, then state
        // changed, all to every session.
        rpc::ServerMessage refresh;
        refresh.__set_type(rpc::ServerMessageType::COMPLETE_REFRESH_REQUIRED);
        refresh.__set_dirtyState(isDirty());
        queueToAll(refresh);
    }
    if (changes.devicesChanged) {
        rpc::ServerMessage devices;
        devices.__set_type(rpc::ServerMessageType::DEVICES_CHANGED);
        devices.__set_deviceMapping(changes.deviceMapping);
        queueToAll(devices);
    }
    if (!changes.locations.empty()) {
        rpc::ServerMessage state;
        state.__set_type(rpc::ServerMessageType::STATE_CHANGED);
        state.__set_dirtyState(isDirty());
        std::vector<rpc::LocationInfo> changed;
        // Only the ids of each changed location are sent; clients fetch the details themselves.
        for (const auto &[device, location] : changes.locations) {
            rpc::LocationInfo info;
            info.__set_deviceId(device);
            info.__set_id(location);
            changed.push_back(std::move(info));
        }
        state.__set_changedLocations(changed);
        queueToAll(state);
    }
    // Every session except the one that made the edit is told its snapshots are no longer valid.
    rpc::ServerMessage invalid;
    invalid.__set_type(rpc::ServerMessageType::SNAPSHOTS_INVALID);
    queueToOthers(session, invalid);
}

// Used by discard and snapshot restore, so it always asks every session for a complete refresh
// rather than listing changed locations. Caller must hold `m_mutex`.
void KvServerCore::replaceDesign(int session, KvDesign design)
{
    m_design = std::move(design);
    rpc::ServerMessage refresh;
    refresh.__set_type(rpc::ServerMessageType::COMPLETE_REFRESH_REQUIRED);
    refresh.__set_dirtyState(isDirty());
    queueToAll(refresh);
    rpc::ServerMessage invalid;
    invalid.__set_type(rpc::ServerMessageType::SNAPSHOTS_INVALID);
    queueToOthers(session, invalid);
}

// Caller must hold `m_mutex`. Unknown sessions are ignored. Once a queue has overflowed, it takes
// nothing more until `takeServerMessages` drains it and clears the flag.
void KvServerCore::queue(int session, const rpc::ServerMessage &message)
{
    const auto it = m_sessions.find(session);
    if (it == m_sessions.end() || it->second.overflowed)
        return;
    std::deque<rpc::ServerMessage> &messages = it->second.queue;
    // A client that never polls must not make the server grow without bound:
    // what it missed is replaced by one full refresh.
    if (messages.size() >= kMaxQueuedMessages) {
        // The message that hit the limit is dropped along with the rest. The queue then holds just
        // two messages, snapshots invalid followed by a complete refresh, which carries no dirty
        // state.
        messages.clear();
        rpc::ServerMessage invalid;
        invalid.__set_type(rpc::ServerMessageType::SNAPSHOTS_INVALID);
        messages.push_back(invalid);
        rpc::ServerMessage refresh;
        refresh.__set_type(rpc::ServerMessageType::COMPLETE_REFRESH_REQUIRED);
        messages.push_back(refresh);
        it->second.overflowed = true;
        return;
    }
    messages.push_back(message);
}

// Caller must hold `m_mutex`; each session's queue applies its own overflow rule.
void KvServerCore::queueToAll(const rpc::ServerMessage &message)
{
    for (auto &entry : m_sessions)
        queue(entry.first, message);
}

void KvServerCore::queueToOthers(int session, const rpc::ServerMessage &message)
{
    for (auto &entry : m_sessions) {
        if (entry.first != session)
            queue(entry.first, message);
    }
}

// Caller must hold `m_mutex`. With no saved bytes the design is always dirty. Otherwise the whole
// design is serialized on each call and compared byte for byte, so an edit that is later undone
// back to the saved content counts as clean.
bool KvServerCore::isDirty() const
{
    return m_savedBytes.isEmpty() || KvDesignFile::serialize(m_design) != m_savedBytes;
}

// Caller must hold `m_mutex`; the part numbers set by `setMpnsToVerify` feed into the notices.
std::vector<KvDesignNotice> KvServerCore::designNotices() const
{
    return m_design.notices(m_mpnsToVerify);
}

// --- connection and file -------------------------------------------------------

rpc::Response KvServerCore::initialize(int session, int32_t apiVersion, const std::string &clientName,
                                       int32_t processId)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The version must match exactly; a refused session keeps no client name or pid.
    if (apiVersion != kApiVersion) {
        m_log.write(QStringLiteral("Session %1: refused API version %2").arg(session).arg(apiVersion));
        return errorResponse("unsupported API version " + std::to_string(apiVersion));
    }
    const auto it = m_sessions.find(session);
    // The name and pid are kept for the session's close log line and for the refusal text
    // `claimEditing` shows to other clients. An unknown session is still logged and answered OK.
    if (it != m_sessions.end()) {
        it->second.clientName = clientName;
        it->second.processId = processId;
    }
    m_log.write(QStringLiteral("Session %1: client \"%2\", pid %3").arg(session).arg(q(clientName)).arg(processId));
    return okResponse();
}

// Reads only the log's path and takes no lock.
std::string KvServerCore::logFileName() const
{
    return m_log.path().toStdString();
}

rpc::FilePropertyMessages KvServerCore::filePropertyMessages() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    rpc::FilePropertyMessages messages;
    // Only a design in an older format gets the warning; one already at the current format gets an
    // empty record.
    if (m_design.format < KvDesign::kCurrentFormat) {
        messages.__set_warningFormatChangeOnSaveMsg(
            "This design uses file format " + std::to_string(m_design.format) + ". Saving it converts it to format "
            + std::to_string(KvDesign::kCurrentFormat) + ", which older versions cannot read.");
    }
    return messages;
}

// Hands over the queued messages in the order they were queued and empties the queue. It also
// clears the overflow flag so that queueing resumes. An unknown session gets an empty list.
std::vector<rpc::ServerMessage> KvServerCore::takeServerMessages(int session)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<rpc::ServerMessage> messages;
    const auto it = m_sessions.find(session);
    if (it != m_sessions.end()) {
        messages.assign(it->second.queue.begin(), it->second.queue.end());
        it->second.queue.clear();
        it->second.overflowed = false;
    }
    return messages;
}

// Lets a client claim the editing right without changing the design; the right stays held until
// the session closes.
rpc::Response KvServerCore::acquireEditPermission(int session)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (const std::string refusal = claimEditing(session); !refusal.empty())
        return errorResponse(refusal);
    return okResponse();
}

// `force` only changes the log line; the disk check below applies either way. `atStep` is handed
// unchanged to the atomic write.
rpc::Response KvServerCore::saveFile(int session, bool force,
                                     const std::function<void(KvFaultPlan::SaveStep)> &atStep)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Another program's version of the file is never written over; a file that
    // was removed may be written again.
    if (const DiskIdentity current = diskIdentity(m_designPath); current.exists && !(current == m_onDisk)) {
        const QString error = QStringLiteral("The design file %1 was changed by another program since it was opened "
                                             "or last saved. It was not saved, so that those changes are kept; the "
                                             "edits made here are still open.")
                                  .arg(m_designPath);
        m_log.write(QStringLiteral("Save refused: %1").arg(error));
        return errorResponse(error.toStdString());
    }
    const QByteArray bytes = KvDesignFile::serialize(m_design);
    const QString error = KvDesignFile::writeAtomically(m_designPath, bytes, atStep);
    if (!error.isEmpty()) {
        m_log.write(QStringLiteral("Save failed: %1").arg(error));
        return errorResponse(error.toStdString());
    }
    // After a successful write the design counts as being in the current format.
    m_design.format = KvDesign::kCurrentFormat;
    // The saved design, its bytes and the new disk identity are taken together so that `isDirty`
    // and the next save compare against this write.
    m_saved = m_design;
    m_savedBytes = bytes;
    m_onDisk = diskIdentity(m_designPath);
    m_log.write(QStringLiteral("Session %1 saved %2%3").arg(session).arg(m_designPath, force ? " (forced)" : ""));
    return okResponse();
}

rpc::Response KvServerCore::discardEdits(int session)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (const std::string refusal = claimEditing(session); !refusal.empty())
        return errorResponse(refusal);
    // Both sides are serialized and compared, so a discard with nothing to discard queues no
    // messages.
    if (KvDesignFile::serialize(m_design) != KvDesignFile::serialize(m_saved))
        replaceDesign(session, m_saved);
    return okResponse();
}

// Writes generated code for the current design without changing it and without claiming the
// editing right.
rpc::Response KvServerCore::generateCode(const std::string &overridePath)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto notices = designNotices();
    // Any notice of error severity blocks generation, e.g. three errors give "code generation
    // failed: 3 errors".
    const auto errors = std::count_if(notices.begin(), notices.end(),
                                      [](const KvDesignNotice &n) { return n.severity == KvDesign::kSeverityError; });
    if (errors > 0)
        return errorResponse("code generation failed: " + std::to_string(errors) + " errors");

    // The target folder defaults to the design file's folder. An override must be an absolute path
    // to an existing folder.
    QString base = QFileInfo(m_designPath).absolutePath();
    if (!overridePath.empty()) {
        const QFileInfo target(q(overridePath));
        if (!target.isAbsolute() || !target.isDir())
            return errorResponse("code generation failed: " + inQuotes(overridePath) + " is not an existing folder");
        base = target.absoluteFilePath();
    }
    // `path` is built only for the log line; the write itself goes through `writeGeneratedFile`
    // with `base` and the generator's file name.
    const QString path = QDir(base).filePath(KvCodeGenerator::relativePath());
    // Only into a real folder of the design's, and never through a link planted there.
    const velden::config_toolkit::KvErrorInfo written = velden::config_toolkit::writeGeneratedFile(
        base, KvCodeGenerator::fileName(), KvCodeGenerator::header(m_design, QFileInfo(m_designPath).fileName()));
    if (written.isError()) {
        m_log.write(QStringLiteral("Code generation failed: %1").arg(written.message()));
        return errorResponse("code generation failed: " + written.message().toStdString());
    }
    m_log.write(QStringLiteral("Generated %1").arg(path));
    return okResponse();
}

// Turns the design's notices into protocol notices. Each notice that carries a fix value gets one
// `PARAMETER_VALUE` fix-it, which also goes into a shared batch.
std::vector<rpc::Notice> KvServerCore::notices() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto list = designNotices();

    // Every empty required parameter can be fixed at once with one batch.
    std::vector<rpc::Fixit> batchFixits;
    // Indexed like `list`, so pass two can pick up each notice's own fix-its.
    std::vector<std::vector<rpc::Fixit>> fixitsOf(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        const KvDesignNotice &n = list[i];
        if (!n.fixValue)
            continue;
        const KvDevice *device = m_design.findDevice(n.deviceId);
        // Device, location, block, template and parameter are looked up from the notice's ids and
        // used without checks, so notices with a fix value must name an enabled location and a
        // parameter of its template.
        const KvLocationDef *location = device->model->findLocation(n.locationId);
        const KvParamDef *param =
            device->model->findTemplate(device->block(n.locationId)->templateId)->findParam(n.paramId);
        rpc::Fixit fixit;
        fixit.__set_action(rpc::FixitAction::PARAMETER_VALUE);
        fixit.__set_description("Set '" + param->displayName + "' to '" + *n.fixValue + "'");
        fixit.__set_location(locationRecord(*device, *location));
        fixit.__set_locationDisplay(location->displayName);
        fixit.__set_paramId(param->id);
        fixit.__set_paramDisplay(param->displayName);
        fixit.__set_paramValue(*n.fixValue);
        fixitsOf[i].push_back(fixit);
        batchFixits.push_back(fixit);
    }
    // The single batch holds every fix-it built above. It is attached only to notices that have a
    // fix-it of their own.
    rpc::FixitBatch batch;
    batch.__set_description("Fill in every empty required parameter");
    batch.__set_fixits(batchFixits);

    std::vector<rpc::Notice> result;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const KvDesignNotice &n = list[i];
        rpc::Notice notice;
        // The owner path is "design" and the device, extended by location, an empty element and
        // the parameter when a location is named, e.g. design, d1, uart0, "", baud.
        std::vector<std::string> owner = {"design", n.deviceId};
        if (!n.locationId.empty())
            owner.insert(owner.end(), {n.locationId, std::string(), n.paramId});
        notice.__set_ownerPath(owner);
        notice.__set_ownerPathDisplay(n.ownerPathDisplay);
        notice.__set_severity(static_cast<rpc::NoticeSeverity::type>(n.severity));
        notice.__set_message(n.message);
        notice.__set_fixits(fixitsOf[i]);
        // Every notice is marked as a root cause.
        notice.__set_isRootCause(true);
        if (!fixitsOf[i].empty())
            notice.__set_fixitBatches({batch});
        result.push_back(std::move(notice));
    }
    return result;
}

// Keeps a full copy of the current design under the id "snap-" plus a counter that is never
// reused. No editing right is needed.
std::string KvServerCore::takeSnapshot()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const std::string id = "snap-" + std::to_string(m_nextSnapshot++);
    m_snapshots.emplace_back(id, m_design);
    // Past `kMaxSnapshots` the oldest copy is dropped, and every session is told its snapshots are
    // no longer valid.
    if (m_snapshots.size() > kMaxSnapshots) {
        m_snapshots.pop_front();
        rpc::ServerMessage invalid;
        invalid.__set_type(rpc::ServerMessageType::SNAPSHOTS_INVALID);
        queueToAll(invalid);
    }
    return id;
}

rpc::Response KvServerCore::restoreSnapshot(int session, const std::string &snapshot)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The snapshot is looked up before the editing right is claimed, so an unknown id is refused
    // even for a client that does not hold the right.
    const auto it = std::find_if(m_snapshots.begin(), m_snapshots.end(),
                                 [&](const auto &entry) { return entry.first == snapshot; });
    if (it == m_snapshots.end())
        return errorResponse("unknown snapshot " + inQuotes(snapshot));
    if (const std::string refusal = claimEditing(session); !refusal.empty())
        return errorResponse(refusal);
    // The snapshot stays in the list, so the same id can be restored again.
    replaceDesign(session, it->second);
    return okResponse();
}

// --- edits ---------------------------------------------------------------------

rpc::Response KvServerCore::applyFixits(int session, const std::vector<rpc::Fixit> &fixits)
{
    // All fix-its run in order on one copy. The first refusal ends the edit and discards the
    // effects of the fix-its before it. For example, a refused second fix-it reports "fix-it 2
    // (SET_ALIAS on 'x') was refused: ...".
    return edit(session, "applyFixits", [&](KvDesign &design, KvChangeSet &changes) {
        for (std::size_t i = 0; i < fixits.size(); ++i) {
            const std::string problem = applyFixit(design, fixits[i], *m_library, changes);
            if (!problem.empty())
                return "fix-it " + std::to_string(i + 1) + " (" + actionName(fixits[i].action) + " on "
                       + inQuotes(fixits[i].location.id) + ") was refused: " + problem;
        }
        return std::string();
    });
}

rpc::Response KvServerCore::updateMemoryRegions(int session, const std::string &device,
                                                const std::vector<rpc::MemoryRegion> &regions)
{
    // Every record is converted first; `mergeRegions` then decides how the list combines with the
    // device's regions.
    return edit(session, "updateMemoryRegions", [&](KvDesign &design, KvChangeSet &changes) {
        std::vector<KvRegion> converted;
        for (const rpc::MemoryRegion &r : regions)
            converted.push_back(regionFromRecord(r));
        return design.mergeRegions(device, converted, changes);
    });
}

rpc::Response KvServerCore::resetParameters(int session, const std::vector<rpc::LocationInfo> &locations)
{
    // Locations are reset in the order given, and the first problem stops the edit so that no
    // reset is kept.
    return edit(session, "performResetParameters", [&](KvDesign &design, KvChangeSet &changes) {
        for (const rpc::LocationInfo &location : locations) {
            if (const std::string problem = design.resetParameters(location.deviceId, location.id, changes);
                !problem.empty())
                return problem;
        }
        return std::string();
    });
}

rpc::Response KvServerCore::setParameters(int session, const rpc::LocationInfo &location,
                                          const std::map<std::string, std::string> &parameters)
{
    // The map is walked in order of parameter id, not in the order the client sent them; the first
    // problem discards all of them.
    return edit(session, "setParameters", [&](KvDesign &design, KvChangeSet &changes) {
        for (const auto &[id, value] : parameters) {
            if (const std::string problem = design.setParameter(location.deviceId, location.id, id, value, changes);
                !problem.empty())
                return problem;
        }
        return std::string();
    });
}

rpc::Response KvServerCore::setAliases(int session, const rpc::LocationInfo &location,
                                       const std::vector<std::string> &aliases)
{
    return edit(session, "setAliases", [&](KvDesign &design, KvChangeSet &changes) {
        return design.setAliases(location.deviceId, location.id, aliases, changes);
    });
}

rpc::Response KvServerCore::setPersonality(int session, const rpc::PersonalityTemplateData &data)
{
    // The parameters and the instance id are passed as null when the client left them unset, so
    // `setPersonality` can tell "not given" from "empty".
    return edit(session, "setPersonalityTemplate_v2", [&](KvDesign &design, KvChangeSet &changes) {
        return design.setPersonality(data.location.deviceId, data.location.id, data.personalityTemplate.id,
                                     data.__isset.parameters ? &data.parameters : nullptr,
                                     data.__isset.instanceId ? &data.instanceId : nullptr, changes);
    });
}

rpc::UpdatePersonalitiesResponse KvServerCore::updateAllPersonalities(int session, bool dryRun)
{
    std::vector<KvMigration> items;
    rpc::UpdatePersonalitiesResponse response;
    // A dry run works on a throwaway copy under the lock. It needs no editing right and queues no
    // messages, and its change set is ignored.
    if (dryRun) {
        std::lock_guard<std::mutex> lock(m_mutex);
        KvDesign copy = m_design;
        KvChangeSet ignored;
        items = copy.updatePersonalities(true, ignored);
        response.__set_response(okResponse());
    } else {
        // If `edit` refuses because another session holds the editing right, the lambda never
        // runs. The response then carries the refusal and an empty result list.
        response.__set_response(edit(session, "updateAllPersonalities", [&](KvDesign &design, KvChangeSet &changes) {
            items = design.updatePersonalities(false, changes);
            return std::string();
        }));
    }
    std::vector<rpc::MigrationItem> results;
    for (const KvMigration &m : items) {
        rpc::MigrationItem item;
        item.__set_displayName(m.displayName);
        item.__set_message(m.message);
        item.__set_status(static_cast<rpc::MigrationStatus::type>(m.status));
        results.push_back(std::move(item));
    }
    response.__set_migrationResults(results);
    return response;
}

// Checks that the device and route exist and that the route is not reserved before any change.
rpc::Response KvServerCore::routeUpdate(int session, const std::string &device, const rpc::RouteUpdate &update)
{
    return edit(session, "performRouteUpdate", [&](KvDesign &design, KvChangeSet &changes) {
        const KvDevice *d = design.findDevice(device);
        if (!d)
            return "unknown device " + inQuotes(device);
        const KvRouteDef *route = d->model->findRoute(update.id);
        if (!route)
            return "unknown route " + inQuotes(update.id);
        if (route->reserved())
            return "route " + inQuotes(update.id) + " is reserved: " + route->reservedReason;
        // Without a locked set the lambda succeeds with an empty change set, so nothing is
        // committed. The editing right has still been claimed by then.
        if (!update.__isset.locked)
            return std::string();
        KvRouteResources locked;
        locked.switches = update.locked.switches;
        locked.wires = update.locked.wires;
        return design.setRouteLocked(device, update.id, locked, changes);
    });
}

// Sets the part numbers passed to the design's notices. This affects `notices()` and the error
// check in `generateCode`. It needs no editing right and sends no messages.
rpc::Response KvServerCore::setMpnsToVerify(const std::vector<std::string> &mpns)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Every entry is checked before any is stored. One unreadable entry rejects the whole list and
    // keeps the previous one.
    for (const std::string &mpn : mpns) {
        if (!checkText(mpn).empty())
            return errorResponse("the part number list holds an unreadable entry");
    }
    m_mpnsToVerify = mpns;
    return okResponse();
}

// --- queries -------------------------------------------------------------------

std::vector<rpc::MemoryRegion> KvServerCore::memoryRegions(const std::string &device) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<rpc::MemoryRegion> result;
    if (const KvDevice *d = m_design.findDevice(device)) {
        for (const KvRegion &r : d->regions)
            result.push_back(regionRecord(r));
    }
    return result;
}

// An unknown device, or a model with no memory location, gives an empty record.
rpc::LocationInfo KvServerCore::memoryLocation(const std::string &device) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const KvDevice *d = m_design.findDevice(device);
    if (!d || d->model->memoryLocation().empty())
        return {};
    return locationRecord(*d, *d->model->findLocation(d->model->memoryLocation()));
}

std::vector<rpc::LocationInfo> KvServerCore::locations(const std::string &device,
                                                       const std::vector<rpc::PersonalityTemplate> &templates) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<rpc::LocationInfo> result;
    const KvDevice *d = m_design.findDevice(device);
    if (!d)
        return result;
    // An empty template filter keeps every location. Otherwise a location is kept when it offers
    // at least one of the listed template ids.
    for (const KvLocationDef &location : d->model->locations()) {
        const bool wanted = templates.empty() || std::any_of(templates.begin(), templates.end(), [&](const auto &t) {
                                return location.offers(t.id);
                            });
        if (wanted)
            result.push_back(locationRecord(*d, location));
    }
    return result;
}

// Returns the location's templates in the model's order; an unknown device or location gives an
// empty list.
std::vector<rpc::PersonalityTemplate> KvServerCore::templateChoices(const rpc::LocationInfo &location) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<rpc::PersonalityTemplate> result;
    const KvDevice *d = m_design.findDevice(location.deviceId);
    const KvLocationDef *def = d ? d->model->findLocation(location.id) : nullptr;
    if (def) {
        for (const std::string &id : def->templates)
            result.push_back(templateRecord(*d->model->findTemplate(id)));
    }
    return result;
}

// Describes one enabled location. An unknown location and a location without a block are both
// answered with an error response rather than an empty personality.
rpc::PersonalityResponse KvServerCore::personality(const rpc::LocationInfo &location, bool includeParams) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    rpc::PersonalityResponse response;
    const KvDevice *d = m_design.findDevice(location.deviceId);
    const KvLocationDef *def = d ? d->model->findLocation(location.id) : nullptr;
    if (!def) {
        response.__set_response(errorResponse("unknown location " + inQuotes(location.id)));
        return response;
    }
    const KvBlock *block = d->block(location.id);
    if (!block) {
        response.__set_response(errorResponse(inQuotes(location.id) + " is not enabled"));
        return response;
    }
    const KvTemplateDef *tmpl = d->model->findTemplate(block->templateId);
    rpc::Personality p;
    // The personality id joins device and location, e.g. "d1/uart0"; the parent id below uses the
    // same form.
    p.__set_id(d->id + "/" + location.id);
    p.__set_locationId(locationRecord(*d, *def));
    p.__set_personalityTemplate(templateRecord(*tmpl));
    // The parameters and their values only when asked for: a location's state alone is small.
    if (includeParams) {
        std::vector<rpc::Param> visible;
        std::vector<rpc::Param> all;
        std::map<std::string, std::string> exposed;
        for (const KvParamDef &param : tmpl->params) {
            // Relies on the block holding a value for every parameter of its template.
            const std::string &value = block->values.at(param.id);
            rpc::Param record = paramRecord(param, value);
            if (param.visible)
                visible.push_back(record);
            all.push_back(std::move(record));
            // Every parameter is listed in `all` and `exposed`, but only visible ones in
            // `parameters`.
            exposed[param.id] = value;
        }
        p.__set_parameters(std::move(visible));
        p.__set_allParameters(std::move(all));
        p.__set_exposedMembers(std::move(exposed));
    }
    p.__set_defaultName(instanceName(*d, *def));
    // The identifier is the first alias when there is one, else the instance id.
    p.__set_identifierName(block->aliases.empty() ? block->instanceId : block->aliases.front());
    // Only the lowest-keyed lock kind in the ordered map is looked at. Its first reason is sent,
    // and an empty list for that kind gives no reason even when later kinds have some.
    const auto reasons = def->lockReasons.begin();
    p.__set_lockReason(reasons != def->lockReasons.end() && !reasons->second.empty() ? reasons->second.front()
                                                                                        : std::string());
    p.__set_disableCodeGenReason(std::string());
    p.__set_manuallyPlaced(false);
    // A parent id is sent only when the parent location is itself enabled.
    if (!def->parent.empty() && d->block(def->parent))
        p.__set_parentId(d->id + "/" + def->parent);
    p.__set_instanceId(block->instanceId);
    response.__set_response(okResponse());
    response.__set_personality(p);
    return response;
}

// Uses the enabled block's template, or the location's first offered template when it is not
// enabled. Any piece that cannot be found gives an empty name.
std::string KvServerCore::choiceDisplayName(const rpc::LocationInfo &location, const std::string &paramId,
                                            const std::string &choiceId) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const KvDevice *d = m_design.findDevice(location.deviceId);
    const KvLocationDef *def = d ? d->model->findLocation(location.id) : nullptr;
    if (!def)
        return {};
    const KvBlock *block = d->block(location.id);
    const std::string templateId = block ? block->templateId
                                         : (def->templates.empty() ? std::string() : def->templates.front());
    const KvTemplateDef *tmpl = d->model->findTemplate(templateId);
    const KvParamDef *param = tmpl ? tmpl->findParam(paramId) : nullptr;
    const KvChoiceDef *choice = param ? param->findChoice(choiceId) : nullptr;
    return choice ? choice->displayName : std::string();
}

// A location that is not enabled has no aliases.
std::vector<std::string> KvServerCore::aliases(const rpc::LocationInfo &location) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const KvDevice *d = m_design.findDevice(location.deviceId);
    const KvBlock *block = d ? d->block(location.id) : nullptr;
    return block ? block->aliases : std::vector<std::string>();
}

// An unknown device gives an empty preview; the location id is passed to the generator as it
// stands.
std::string KvServerCore::codePreview(const rpc::LocationInfo &location) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const KvDevice *d = m_design.findDevice(location.deviceId);
    return d ? KvCodeGenerator::preview(*d, location.id) : std::string();
}

// For each route of the device's model, reports the locked resources and, as unlocked, the route's
// own resources minus those. For example, switches s1, s2, s3 with s2 locked give s1, s3 unlocked,
// in the model's order.
rpc::RouteResult KvServerCore::routeData(const std::string &device) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    rpc::RouteResult result;
    const KvDevice *d = m_design.findDevice(device);
    if (!d) {
        result.__set_response(errorResponse("unknown device " + inQuotes(device)));
        return result;
    }
    std::vector<rpc::Route> routes;
    for (const KvRouteDef &def : d->model->routes()) {
        const auto locked = d->lockedRoutes.find(def.id);
        const KvRouteResources none;
        const KvRouteResources &held = locked == d->lockedRoutes.end() ? none : locked->second;
        auto rest = [](const std::vector<std::string> &all, const std::vector<std::string> &taken) {
            std::vector<std::string> out;
            for (const std::string &item : all) {
                if (std::find(taken.begin(), taken.end(), item) == taken.end())
                    out.push_back(item);
            }
            return out;
        };
        rpc::Route route;
        route.__set_id(def.id);
        route.__set_displayName(def.displayName);
        route.__set_terminals(def.terminals);
        rpc::RouteResources lockedRecord;
        lockedRecord.__set_switches(held.switches);
        lockedRecord.__set_wires(held.wires);
        route.__set_locked(lockedRecord);
        rpc::RouteResources unlockedRecord;
        unlockedRecord.__set_switches(rest(def.resources.switches, held.switches));
        unlockedRecord.__set_wires(rest(def.resources.wires, held.wires));
        route.__set_unlocked(unlockedRecord);
        route.__set_reserved(def.reserved());
        route.__set_reservedReason(def.reservedReason);
        routes.push_back(std::move(route));
    }
    result.__set_response(okResponse());
    result.__set_routes(routes);
    return result;
}

// Documents the parameters of the location's first offered template with their default values,
// whichever template is actually enabled.
std::vector<rpc::Param> KvServerCore::paramDocs(const rpc::LocationInfo &location) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<rpc::Param> result;
    const KvDevice *d = m_design.findDevice(location.deviceId);
    const KvLocationDef *def = d ? d->model->findLocation(location.id) : nullptr;
    if (!def || def->templates.empty())
        return result;
    for (const KvParamDef &param : d->model->findTemplate(def->templates.front())->params)
        result.push_back(paramRecord(param, param.defaultValue));
    return result;
}

// Same rule as `personality()`: the instance name once enabled, else the default name that
// enabling starts from.
std::string KvServerCore::defaultName(const rpc::LocationInfo &location) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const KvDevice *d = m_design.findDevice(location.deviceId);
    const KvLocationDef *def = d ? d->model->findLocation(location.id) : nullptr;
    return def ? instanceName(*d, *def) : std::string();
}

std::map<int32_t, std::vector<std::string>> KvServerCore::lockReasons(const rpc::LocationInfo &location) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const KvDevice *d = m_design.findDevice(location.deviceId);
    const KvLocationDef *def = d ? d->model->findLocation(location.id) : nullptr;
    return def ? def->lockReasons : std::map<int32_t, std::vector<std::string>>();
}

// Lists the design's devices in stored order, each with its id, part number and model category.
std::vector<rpc::DeviceDesc> KvServerCore::devices() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<rpc::DeviceDesc> result;
    for (const KvDevice &d : m_design.devices) {
        rpc::DeviceDesc desc;
        desc.__set_id(d.id);
        desc.__set_mpn(d.mpn);
        desc.__set_category(d.model->category());
        result.push_back(std::move(desc));
    }
    return result;
}

// Without a matching diagram the result still holds "{}" shapes and "[]" motifs, so clients always
// get parseable JSON.
rpc::DiagramShapesAndText KvServerCore::diagram(const std::string &device, const std::string &resource,
                                                const std::string &type, bool requiresRoutingData) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    rpc::DiagramShapesAndText result;
    result.__set_jsonShapes("{}");
    result.__set_jsonMotifs("[]");
    const KvDevice *d = m_design.findDevice(device);
    const KvDiagramDef *def = d ? d->model->findDiagram(resource, type) : nullptr;
    if (!def)
        return result;
    result.__set_jsonShapes(def->jsonShapes);
    result.__set_jsonMotifs(def->jsonMotifs);
    result.__set_textMap(def->textMap);
    result.__set_tooltipMap(def->tooltipMap);
    // A location counts as locked when lock kind 1 or 2 has at least one reason.
    auto isLocked = [&](const std::string &id) {
        const KvLocationDef *location = d->model->findLocation(id);
        if (!location)
            return false;
        for (int32_t kind : {1, 2}) {
            const auto reasons = location->lockReasons.find(kind);
            if (reasons != location->lockReasons.end() && !reasons->second.empty())
                return true;
        }
        return false;
    };
    std::map<std::string, std::string> shapeMap;
    std::set<std::string> hidden;
    std::map<std::string, std::string> parameterMap;
    for (const KvDiagramShapeDef &shape : def->shapes) {
        // Routing shapes are hidden unless the client asks for routing data.
        if (shape.routing && !requiresRoutingData)
            hidden.insert(shape.id);
        if (!shape.locations.empty()) {
            const bool locked = std::any_of(shape.locations.begin(), shape.locations.end(), isLocked);
            const bool enabled = std::any_of(shape.locations.begin(), shape.locations.end(),
                                             [&](const std::string &id) { return d->block(id) != nullptr; });
            // Style precedence is locked, then enabled when any of the shape's locations has a
            // block, then disabled. An empty style leaves the shape out of the map.
            const std::string &style = locked ? def->lockedStyle : enabled ? def->enabledStyle : def->disabledStyle;
            if (!style.empty())
                shapeMap[shape.id] = style;
            // A shape is linked to its first location for parameter lookups.
            parameterMap[shape.id] = shape.locations.front();
        }
        if (!shape.route.empty()) {
            const auto route = d->lockedRoutes.find(shape.route);
            // A route counts as closed when it has at least one locked switch. This style is set
            // after the location style, so it wins for a shape that has both.
            const bool closed = route != d->lockedRoutes.end() && !route->second.switches.empty();
            const std::string &style = closed ? def->closedStyle : def->openStyle;
            if (!style.empty())
                shapeMap[shape.id] = style;
        }
    }
    result.__set_shapeMap(shapeMap);
    result.__set_hiddenShapes(std::vector<std::string>(hidden.begin(), hidden.end()));
    result.__set_parameterMap(parameterMap);
    return result;
}

// Answers from the current design under the lock.
std::set<std::string> KvServerCore::enabledLocations(const std::string &device, const std::string &behavior) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_design.enabledLocations(device, behavior);
}

// Takes no lock: the library is shared and only read through a const pointer.
std::vector<std::string> KvServerCore::libraryPaths() const
{
    return m_library->paths();
}

} // namespace velden::config_hw::server
