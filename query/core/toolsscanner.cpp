/*
 * Reads tool description JSON files from a tools folder, turns them into Tool and Program objects,
 * and adds those to the shared ToolDb. scan checks the folder's trust, then gathers candidate
 * files: each subfolder's props.json, or in external-directory mode the files listed by a
 * zelprops.json index, or else a single props.json. processTool reads, checks and parses each
 * file, builds the tool from the required core section, and fills it from the optional opt
 * section. Problems go to the shared error list and the logger. Tools are gathered first and reach
 * the database only after every candidate has been processed, and only when none failed unless
 * addDespiteErrors is set. m_trust points at scan's own checker only while scan runs.
 */
#include "query/core/toolsscanner.h"

#include "platform/kvexecutablesearch.h"
#include "query/api/program.h"
#include "query/api/queryapierrorlist.h"
#include "query/core/jsonhelpers.h"
#include "query/core/logger.h"
#include "query/core/platformpaths.h"
#include "query/core/queryerrors.h"
#include "query/core/tooldb.h"
#include "shared/logginglevels.h"
#include "toolkit/core/kvinputfile.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QScopeGuard>
#include <QUtf8StringView>
#include <QVariant>

#include <array>
#include <cstring>
#include <exception>
#include <optional>

#include <sys/stat.h>

namespace tessaly::zel::zelqueryapi {

namespace {

using velden::config_toolkit::KvInputFile;
using velden::config_toolkit::KvResultOrError;
namespace kvinputbound = velden::config_toolkit::kvinputbound;

// Shared start of messages about a props file; callers append the file name and then text that
// opens with the closing quote.
const QString kPrefix = QStringLiteral("ToolsScanner: props file '");

// A string, number or boolean is a plain value. Null, array, object and undefined are not, which
// is how a common value is told apart from a per-platform object.
bool isScalar(const QJsonValue &value)
{
    return value.isString() || value.isDouble() || value.isBool();
}

// The text of a string value; false for any other.
bool stringOf(const QJsonValue &value, QString &out)
{
    if (!value.isString())
        return false;
    out = value.toString();
    return true;
}

// The version of a string value; false for any other or an invalid version.
bool versionOf(const QJsonValue &value, Version &out)
{
    // The constructor may throw on bad text. A thrown exception and a version with a negative
    // major both count as invalid, though out has already been assigned in the second case.
    QString text;
    if (!stringOf(value, text))
        return false;
    try {
        out = Version(QStringView(text));
    } catch (const std::exception &) {
        return false;
    }
    return out.major() >= 0;
}

// Matches the form readPlatformValue gives a plain value, for example {"": "gcc"}. {"linux":
// "gcc"} and an empty map are not common.
bool isCommon(const QMap<QString, QJsonValue> &values)
{
    return values.size() == 1 && values.contains(QString());
}

using PathStatus = ToolsScanner::PathStatus;

// When the name holds a NUL byte or stat fails, the status is returned as default-made. stat
// follows symbolic links, so a link to a regular file counts as a regular file.
PathStatus pathStatus(const QString &path)
{
    PathStatus status;
    // A name with a NUL byte names no file (it would be cut short at it).
    if (path.contains(QChar(0)))
        return status;
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return status;
    status.exists = true;
    status.isDirectory = S_ISDIR(info.st_mode);
    status.isRegularFile = S_ISREG(info.st_mode);
    status.size = qint64(info.st_size);
    return status;
}

// What reading a candidate file found.
enum class FileRead { Missing, Unusable, Read };

// Reads the whole file when it is a regular one of a usable size (the bound of properties
// files). Missing is what stat() would not find; a file that exists but cannot be opened, is no
// regular file or is too large is unusable.
FileRead readRegularFile(const QString &path, QByteArray &bytes)
{
    KvInputFile file(path, kvinputbound::kProperties);
    // Only a missing file is told apart here. Every failure of readAll, whether open, file type or
    // size, reads as unusable.
    if (file.status() == KvInputFile::Status::Missing)
        return FileRead::Missing;
    KvResultOrError<QByteArray> read = file.readAll();
    if (!read)
        return FileRead::Unusable;
    bytes = std::move(read).value();
    return FileRead::Read;
}

// Whether the text holds "//" anywhere.
bool containsDoubleSlash(const QByteArray &bytes)
{
    const char *next = bytes.constData();
    const char *const end = next + bytes.size();
    // memchr finds the next '/', and ++next steps past it. If that position is still inside the
    // text and holds '/', a pair is found; otherwise the search resumes there. Example: "a/b//"
    // finds '/' at 1 with 'b' after it, then '/' at 3 with '/' at 4, so true. A lone '/' at the
    // end ends the loop.
    while ((next = static_cast<const char *>(std::memchr(next, '/', std::size_t(end - next)))) && ++next < end) {
        if (*next == '/')
            return true;
    }
    return false;
}

// The document of the file's text with its comments stripped.
QJsonDocument parseJsonText(const QByteArray &bytes, QJsonParseError &parseError)
{
    // Most files hold no comment; the stripper would hand valid UTF-8 back unchanged.
    const bool unchanged = !containsDoubleSlash(bytes) && QUtf8StringView(bytes).isValidUtf8();
    // When either check fails, the bytes go through collapseDoubleSlashes before parsing; the fast
    // path skips that pass.
    return QJsonDocument::fromJson(unchanged ? bytes : collapseDoubleSlashes(bytes), &parseError);
}

// Reads the whole regular file with its comments stripped; false when it cannot be used.
bool readJsonText(const QString &path, QJsonDocument &document, QJsonParseError &parseError)
{
    QByteArray bytes;
    // Missing and unusable files both give false. A parse failure still gives true, with a null
    // document and the reason in parseError, so callers must test the document.
    if (readRegularFile(path, bytes) != FileRead::Read)
        return false;
    document = parseJsonText(bytes, parseError);
    return true;
}

// A document that parsed to an empty object or array counts as empty, like one that did not parse.
bool isEmptyDocument(const QJsonDocument &document)
{
    return document.isNull() || (document.isObject() && document.object().isEmpty())
           || (document.isArray() && document.array().isEmpty());
}

QString normalisedExtension(const QString &text)
{
    // Trims white space and then drops one leading dot: " .cpp " becomes "cpp", and "..x" becomes
    // ".x".
    QString extension = text.trimmed();
    if (extension.startsWith(QLatin1Char('.')))
        extension.remove(0, 1);
    return extension;
}

// The members of a program entry the scanner reads.
enum ProgramMember {
    Id,
    Exe,
    CmdMakeTarget,
    DisplayName,
    Type,
    ShortName,
    Platforms,
    Icon,
    PriorityExtensions,
    Extensions,
    FileNames,
    OpenFile,
    NewFile,
    ExportMemory,
    PrjMakeTargets,
    AppMakeTargets,
    MakeVars,
    CodeGen,
    Compat,
    ProgramMemberCount
};

// Kept in ProgramMember order; each name is the JSON key of the member at that index.
constexpr QLatin1String kProgramMemberNames[ProgramMemberCount] = {
    QLatin1String("id"),
    QLatin1String("exe"),
    QLatin1String("cmd-make-target"),
    QLatin1String("display-name"),
    QLatin1String("type"),
    QLatin1String("short-name"),
    QLatin1String("platforms"),
    QLatin1String("icon"),
    QLatin1String("priority-extensions"),
    QLatin1String("extensions"),
    QLatin1String("file-names"),
    QLatin1String("open-file"),
    QLatin1String("new-file"),
    QLatin1String("export-memory"),
    QLatin1String("prj-make-targets"),
    QLatin1String("app-make-targets"),
    QLatin1String("make-vars"),
    QLatin1String("code-gen"),
    QLatin1String("compat"),
};

// The values of a program entry's members, found in one walk over the entry instead of one
// lookup per member asked about; an absent member is undefined.
class ProgramMembers
{
public:
    explicit ProgramMembers(const QJsonObject &entry)
    {
        // Presets every slot to undefined, so has() is false for members the entry lacks.
        m_values.fill(QJsonValue(QJsonValue::Undefined));
        // Each key of the entry is compared with every member name, and a match is stored at that
        // member's index. Keys that are not member names are ignored. JSON object keys are unique,
        // so each slot is written at most once.
        for (auto it = entry.constBegin(); it != entry.constEnd(); ++it) {
            const QString key = it.key();
            for (int member = 0; member < ProgramMemberCount; ++member) {
                if (key == kProgramMemberNames[member]) {
                    m_values[member] = it.value();
                    break;
                }
            }
        }
    }

    // A member given as JSON null is not undefined, so it counts as present and then fails the
    // type check of whatever reads it.
    bool has(ProgramMember member) const { return !m_values[member].isUndefined(); }
    const QJsonValue &value(ProgramMember member) const { return m_values[member]; }

private:
    std::array<QJsonValue, ProgramMemberCount> m_values;
};

} // namespace

ToolsScanner::ToolsScanner(Logger &logger, QueryAPIErrorList &errors, std::shared_ptr<ToolDb> toolDb)
    : m_logger(logger), m_errors(errors), m_toolDb(std::move(toolDb))
{
}

void ToolsScanner::error(const QString &text)
{
    // Errors and warnings both go into the shared error list and to the logger, each at its own
    // level.
    addAndLog(m_errors, &m_logger, text, shared_toolkit::ERROR, shared_toolkit::ERROR);
}

void ToolsScanner::warning(const QString &text)
{
    addAndLog(m_errors, &m_logger, text, shared_toolkit::WARNING, shared_toolkit::WARNING);
}

void ToolsScanner::log(int level, const QString &text)
{
    // Reaches the logger only; nothing is added to the error list.
    m_logger.logMessage(level, 0, text);
}

bool ToolsScanner::scan(const QDir &directory, const ToolSource &source, bool addDespiteErrors, int mode)
{
    const QString dir = directory.absolutePath();
    log(shared_toolkit::INFO, QStringLiteral("ToolScanner: scanning tools directory '%1'").arg(dir));

    velden::platform::KvTrustChecker trust;
    // The scope guard clears m_trust on every return, so trustStatus falls back to the free checks
    // once scan's local checker is gone.
    m_trust = &trust;
    const auto forget = qScopeGuard([this] { m_trust = nullptr; });
    // Trust is checked only for a folder that exists. A missing folder goes on: folder mode finds
    // no subfolders, and external mode finds no props.json, which processTool treats as not a
    // tool. Both give true with nothing added.
    if (directory.exists()) {
        const auto trusted = trust.checkFolder(QFile::encodeName(dir).toStdString());
        if (!trusted) {
            error(QStringLiteral("ToolsScanner: tools directory '%1' is not trusted and has been skipped: %2")
                      .arg(dir, QString::fromStdString(trusted.errorMessage())));
            return false;
        }
    }

    QList<std::shared_ptr<Tool>> tools;
    bool failed = false;
    QStringList candidates;
    // The index lists files to read. Without it, the folder itself is taken as a single tool.
    if (mode == ExternalDirectoryMode) {
        const QString index = dir + QStringLiteral("/zelprops.json");
        // A failure inside readPropFiles yields an empty list, which this loop sees as no
        // candidates rather than a failed one.
        if (QFileInfo::exists(index))
            candidates = readPropFiles(index);
        else
            candidates.append(dir + QStringLiteral("/props.json"));
    } else {
        // The folder is absolute and clean, and so is every entry's path below it: that path is
        // its own absolute one.
        const QFileInfoList folders = QDir(dir).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        // Subfolders come sorted by name, which fixes the order tools are added in.
        for (const QFileInfo &folder : folders) {
            const QString path = folder.filePath();
            const QString file = path + QStringLiteral("/props.json");
            // The file serves as both the name shown in messages and the path read, and the
            // subfolder serves as the tool folder. This skips the QFileInfo work of the
            // three-argument overload.
            if (!processTool(file, file, path, source, tools))
                failed = true;
        }
    }
    // In folder mode candidates stays empty, so this loop runs only in external mode.
    for (const QString &candidate : std::as_const(candidates)) {
        if (!processTool(candidate, source, tools))
            failed = true;
    }
    // With addDespiteErrors the tools that did succeed are still added, yet the result is false.
    if (failed && !addDespiteErrors)
        return false;
    // Tools are added in candidate order, so for two tools with equal id and version, addTool
    // keeps the one read first.
    for (const auto &tool : std::as_const(tools))
        m_toolDb->addTool(tool);
    return !failed;
}

bool ToolsScanner::processTool(const QString &file, const ToolSource &source, QList<std::shared_ptr<Tool>> &tools)
{
    const QFileInfo info(file);
    // QFileInfo resolves a relative name against the current working directory to give the
    // absolute path and the folder.
    return processTool(file, info.absoluteFilePath(), info.absolutePath(), source, tools);
}

bool ToolsScanner::processTool(const QString &file, const QString &path, const QString &folder,
                               const ToolSource &source, QList<std::shared_ptr<Tool>> &tools)
{
    QByteArray bytes;
    // A missing file means the folder is no tool. That is not a failure, so it returns true.
    const FileRead read = readRegularFile(path, bytes);
    if (read == FileRead::Missing) {
        log(shared_toolkit::INFO, QStringLiteral("ToolsScanner: directory '%1' does not contain a 'props.json' file. "
                                                 "It is not a tool and has been skipped.")
                                      .arg(folder));
        return true;
    }
    // The folder's trust is checked before the file's content is parsed. An unusable read still
    // goes on to that check.
    if (!checkTrusted(folder, true))
        return false;
    // A null pointer makes readPropsFile report that the file cannot be opened.
    const QJsonObject top = readPropsFile(path, read == FileRead::Read ? &bytes : nullptr);
    if (top.isEmpty())
        return false;
    // Checking for sinks first avoids building the debug text when nothing receives it.
    if (m_logger.hasSinks())
        log(shared_toolkit::DEBUG,
            QStringLiteral("ToolScanner: processTool: directory '%1' - found props.json file").arg(folder));

    // The folder becomes the tool's directory, against which checkInsideTool and checkProgramFile
    // later resolve exe and icon paths.
    const std::shared_ptr<Tool> tool = readCoreSection(top, file, source, QDir(folder));
    if (!tool)
        return false;
    // A present member is never undefined.
    const QJsonValue opt = top.value(QLatin1String("opt"));
    // A file with only a core section yields a tool with no options. A failure in opt drops the
    // whole tool, even though it was already built.
    if (!opt.isUndefined()) {
        if (!opt.isObject()) {
            error(kPrefix + file + QStringLiteral("' contains the 'opt' entry, but it is not an object - "
                                                  "malformed property file"));
            return false;
        }
        if (!processOpt(file, tool, opt.toObject()))
            return false;
    }
    // A tool reaches this list only after every section has passed.
    tools.append(tool);
    return true;
}

QStringList ToolsScanner::readPropFiles(const QString &path)
{
    const QString index = QFileInfo(path).absoluteFilePath();
    QJsonDocument document;
    QJsonParseError parseError{};
    // Each failure below is reported once and gives an empty list.
    if (!readJsonText(index, document, parseError)) {
        error(QStringLiteral("ToolsScanner: cannot open zelprops file '%1' for reading. "
                             "The exeternal directory is being skipped.")
                  .arg(index));
        return {};
    }
    if (isEmptyDocument(document)) {
        error(QStringLiteral("ToolsScanner: cannot parse props file '%1' - %2, tool/configurator not added to database")
                  .arg(index, parseError.errorString()));
        return {};
    }
    // A non-empty array parses but cannot hold prop_files.
    if (document.isArray()) {
        error(QStringLiteral("ToolsScanner: props file '%1' contains a JSON array and not a JSON object, "
                             "tool/configurator not added to database")
                  .arg(index));
        return {};
    }
    const QJsonValue list = document.object().value(QLatin1String("prop_files"));
    if (!list.isArray()) {
        error(QStringLiteral("ToolsScanner: the props file '%1' either does not contain a prop_files property or "
                             "that property is not an array. No tools from this file will be added to the database.")
                  .arg(index));
        return {};
    }
    // Relative entries resolve against the index's folder and are then cleaned, so
    // "x/../a/props.json" becomes "<folder>/a/props.json", while absolute entries keep their own
    // path. A non-string entry is reported and skipped, and the rest of the list is still read.
    const QDir base = QFileInfo(index).absoluteDir();
    QStringList files;
    for (const QJsonValue &value : list.toArray()) {
        if (value.isString()) {
            files.append(QDir::cleanPath(base.absoluteFilePath(value.toString())));
            continue;
        }
        // Numbers and booleans are shown by their text in the message; null, arrays and objects
        // are shown as empty text.
        const QString text = value.isDouble() || value.isBool() ? value.toVariant().toString() : QString();
        error(QStringLiteral("ToolsScanner: the props file '%1' contains a non-string value '%2' in the prop_files "
                             "property")
                  .arg(index, text));
    }
    return files;
}

QJsonObject ToolsScanner::readPropsFile(const QFileInfo &file)
{
    const QString path = file.absoluteFilePath();
    QByteArray bytes;
    // An unreadable file passes a null pointer and is reported as one that cannot be opened.
    return readPropsFile(path, readRegularFile(path, bytes) == FileRead::Read ? &bytes : nullptr);
}

QJsonObject ToolsScanner::readPropsFile(const QString &path, const QByteArray *bytes)
{
    QJsonParseError parseError{};
    // Reasons are tried in order: unreadable, then a usable object that is returned, then the
    // parser's message, then the fallback. Example: "{" gives the parser's message, while "{}" and
    // "[1]" parse cleanly and get the fallback reason.
    const QJsonDocument document = bytes ? parseJsonText(*bytes, parseError) : QJsonDocument();
    QString reason;
    if (!bytes)
        reason = QStringLiteral("cannot open the props file");
    else if (!isEmptyDocument(document) && document.isObject())
        return document.object();
    else if (parseError.error != QJsonParseError::NoError)
        reason = parseError.errorString();
    else
        reason = QStringLiteral("the JSON file was empty or did not contain a top-level object");
    error(QStringLiteral("ToolsScanner error when processing '%1': %2").arg(path, reason));
    return {};
}

std::shared_ptr<Tool> ToolsScanner::readCoreSection(const QJsonObject &top, const QString &file,
                                                    const ToolSource &source)
{
    // The tool folder is the file's own absolute folder.
    return readCoreSection(top, file, source, QFileInfo(file).absoluteDir());
}

std::shared_ptr<Tool> ToolsScanner::readCoreSection(const QJsonObject &top, const QString &file,
                                                    const ToolSource &source, const QDir &folder)
{
    QString reason;
    QString id;
    QString name;
    Version version;
    // Each of id, name and version is checked even after an earlier one fails, and only the last
    // failing reason is reported. For example, a missing id together with a bad version reports
    // only the version.
    const QJsonValue core = top.value(QLatin1String("core"));
    if (!core.isObject()) {
        reason = QStringLiteral("does not contain a 'core' section or it is not a JSON object");
    } else {
        const QJsonObject object = core.toObject();
        if (!stringOf(object.value(QLatin1String("id")), id))
            reason = QStringLiteral("does not contain core.id or it is not a string");
        if (!stringOf(object.value(QLatin1String("name")), name))
            reason = QStringLiteral("does not contain core.name or it is not a string");
        if (!versionOf(object.value(QLatin1String("version")), version))
            reason = QStringLiteral("is missing or contains an invalid version string");
    }
    if (!reason.isEmpty()) {
        error(kPrefix + file + QStringLiteral("' error -- ") + reason);
        return {};
    }
    return std::make_shared<Tool>(source, id, name, version, folder);
}

bool ToolsScanner::processOpt(const QString &file, const std::shared_ptr<Tool> &tool, const QJsonObject &opt)
{
    // The sections are read in this order and stop at the first failure, so a bad tool section
    // skips props, programs and documentation.
    return readToolSection(file, *tool, opt) && readProps(file, *tool, opt) && readPrograms(file, tool, opt)
           && readDocumentation(file, *tool, opt);
}

bool ToolsScanner::readToolSection(const QString &file, Tool &tool, const QJsonObject &opt)
{
    QJsonObject section;
    // An absent tool section reads as an empty object. A make-vars that is missing or not an
    // object also reads as empty, with no error.
    if (!readOptionalObject(file, opt, QLatin1String("tool"), section))
        return false;
    const QJsonObject makeVars = section.value(QLatin1String("make-vars")).toObject();
    // Every key is tried even after a failure. toString gives text only for strings, so a number
    // or boolean make-var is stored as an empty string.
    return readPlatformValues(file, makeVars, QStringLiteral("opt.tool.make-vars"), false,
                              [&tool](const QString &key, const QJsonValue &value, const QString *platform) {
                                  if (platform)
                                      tool.setMakeVar(key, value.toString(), *platform);
                                  else
                                      tool.setMakeVar(key, value.toString());
                              });
}

bool ToolsScanner::readProps(const QString &file, Tool &tool, const QJsonObject &opt)
{
    QJsonObject props;
    if (!readOptionalObject(file, opt, QLatin1String("props"), props))
        return false;
    // Values keep their JSON type, and the first bad key ends the read.
    return readPlatformValues(file, props, QStringLiteral("opt.props"), true,
                              [&tool](const QString &key, const QJsonValue &value, const QString *platform) {
                                  if (platform)
                                      tool.setProp(key, value, *platform);
                                  else
                                      tool.setProp(key, value);
                              });
}

bool ToolsScanner::readOptionalObject(const QString &file, const QJsonObject &opt, QLatin1String key,
                                      QJsonObject &out)
{
    const QJsonValue value = opt.value(key);
    // An absent key reads as an empty object and succeeds; any other non-object is an error.
    if (value.isUndefined() || value.isObject()) {
        out = value.toObject();
        return true;
    }
    error(kPrefix + file + QStringLiteral("' contains the '%1' entry, but it is not an object").arg(QString(key)));
    return false;
}

bool ToolsScanner::readPlatformValues(const QString &file, const QJsonObject &object, const QString &path,
                                      bool stopAtFirstFailure, const StoreValue &store)
{
    bool ok = true;
    QMap<QString, QJsonValue> values;
    // Example: {"CC": "gcc", "LD": {"linux": "ld", "win": "link"}} stores CC as common, then LD
    // once per platform in the map's sorted key order. An object whose only key is "" is stored as
    // common, and an empty object stores nothing. The platform pointer is valid only during the
    // store call.
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QString key = it.key();
        const QJsonValue value = it.value();
        // The common value of most members goes straight to the store.
        if (isScalar(value)) {
            store(key, value, nullptr);
            continue;
        }
        // readPlatformValue clears values on each call, so nothing carries over between keys.
        if (!readPlatformValue(file, value, path, key, values)) {
            if (stopAtFirstFailure)
                return false;
            ok = false;
            continue;
        }
        if (isCommon(values)) {
            store(key, values.first(), nullptr);
            continue;
        }
        for (auto platform = values.cbegin(); platform != values.cend(); ++platform)
            store(key, *platform, &platform.key());
    }
    return ok;
}

bool ToolsScanner::readPrograms(const QString &file, const std::shared_ptr<Tool> &tool, const QJsonObject &opt)
{
    const QJsonValue programs = opt.value(QLatin1String("programs"));
    if (programs.isUndefined())
        return true;
    if (!programs.isArray()) {
        error(kPrefix + file + QStringLiteral("' contains the 'programs' entry, but it is not an array"));
        return false;
    }
    const QJsonArray entries = programs.toArray();
    bool ok = true;
    // A non-object entry ends the read at once. A failing program only marks failure, and later
    // programs are still read and added. The message counts from 1 while the path counts from 0:
    // the second entry is "entry 2" with path "opt.programs[1]".
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const QJsonValue entry = entries.at(i);
        if (!entry.isObject()) {
            error(kPrefix + file + QStringLiteral("' entry %1 in the 'programs' array is not an object").arg(i + 1));
            return false;
        }
        if (!readProgram(file, tool, QStringLiteral("opt.programs[%1]").arg(i), entry.toObject()))
            ok = false;
    }
    return ok;
}

bool ToolsScanner::readProgram(const QString &file, const std::shared_ptr<Tool> &tool, const QString &path,
                               const QJsonObject &entry)
{
    const ProgramMembers members(entry);
    auto readText = [&](ProgramMember member, QString &out) {
        return readStringValue(file, members.value(member), path, kProgramMemberNames[member], out);
    };
    // id, display-name, type and short-name are required, and reading fails when any is missing or
    // not a string. exe is read only when present.
    QString id;
    if (!readText(Id, id))
        return false;
    const bool hasExe = members.has(Exe);
    // Both members are kept; the pair only draws a warning.
    if (hasExe && members.has(CmdMakeTarget)) {
        warning(QStringLiteral("ToolsScanner: props file '%1': '%2.%3' cannot be used with '%2.%4'")
                    .arg(file, path, QStringLiteral("exe"), QStringLiteral("cmd-make-target")));
    }
    QString exe;
    if (hasExe && !readText(Exe, exe))
        return false;
    QString displayName;
    QString type;
    if (!readText(DisplayName, displayName) || !readText(Type, type))
        return false;
    const QString suffix = executableSuffix();
    // With a suffix of ".exe", "tool" becomes "tool.exe" and "tool.exe" stays as it is. The suffix
    // is added before the folder check, so that check sees the final name.
    if (!exe.isEmpty() && !suffix.isEmpty() && !exe.endsWith(suffix))
        exe += suffix;
    static const QStringList types{QStringLiteral("bsp"), QStringLiteral("project"), QStringLiteral("all"),
                                   QStringLiteral("none")};
    // The match is exact and case-sensitive.
    if (!types.contains(type)) {
        error(QStringLiteral("the property '%1.type' is invalid, must be 'bsp', 'project', or 'all', or 'none'.")
                  .arg(path));
        return false;
    }
    if (!checkInsideTool(file, *tool, path, QStringLiteral("exe"), exe))
        return false;

    Program program(tool, id, displayName, exe, type);
    QString text;
    QStringList list;
    if (!readText(ShortName, text))
        return false;
    program.setShortName(text);

    // readStringListValue appends, so the shared list is cleared before each read.
    auto readList = [&](ProgramMember member) {
        list.clear();
        return readStringListValue(file, members.value(member), path, kProgramMemberNames[member], list);
    };
    // Normalises whatever list was read last.
    auto normalised = [&list] {
        QStringList extensions;
        for (const QString &extension : std::as_const(list))
            extensions.append(normalisedExtension(extension));
        return extensions;
    };

    // Optional members are read only when present, but a present member of the wrong type fails
    // the whole program.
    if (members.has(Platforms)) {
        if (!readList(Platforms))
            return false;
        program.setPlatforms(list);
    }
    if (members.has(Icon)) {
        text.clear();
        if (!readText(Icon, text) || !checkInsideTool(file, *tool, path, QStringLiteral("icon"), text))
            return false;
        program.setIcon(text);
    }
    if (members.has(PriorityExtensions)) {
        if (!readList(PriorityExtensions))
            return false;
        program.addPriorityExtensions(normalised());
    }
    if (members.has(Extensions)) {
        if (!readList(Extensions))
            return false;
        program.addExtensions(normalised());
    }
    if (members.has(FileNames)) {
        if (!readList(FileNames))
            return false;
        program.addFileNames(list);
    }
    using Setter = void (Program::*)(const QString &);
    // Each present member must be a string; an absent one leaves its setter uncalled.
    const std::pair<ProgramMember, Setter> texts[] = {{CmdMakeTarget, &Program::setCmdMakeTarget},
                                                      {OpenFile, &Program::setOpenFile},
                                                      {NewFile, &Program::setNewFile},
                                                      {ExportMemory, &Program::setExportMemory}};
    for (const auto &[member, setter] : texts) {
        if (!members.has(member))
            continue;
        text.clear();
        if (!readText(member, text))
            return false;
        (program.*setter)(text);
    }
    using ListSetter = void (Program::*)(const QStringList &);
    const std::pair<ProgramMember, ListSetter> lists[] = {{PrjMakeTargets, &Program::setPrjMakeTargets},
                                                          {AppMakeTargets, &Program::setAppMakeTargets}};
    for (const auto &[member, setter] : lists) {
        if (!members.has(member))
            continue;
        if (!readList(member))
            return false;
        (program.*setter)(list);
    }
    // Program make-vars take only string values; unlike the tool's make-vars, there is no
    // per-platform form.
    if (members.has(MakeVars)) {
        const QJsonValue &makeVars = members.value(MakeVars);
        if (!makeVars.isObject()) {
            error(kPrefix + file + QStringLiteral("' entry '%1.make-vars' exists but is not a JSON object").arg(path));
            return false;
        }
        const QJsonObject object = makeVars.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (!it.value().isString()) {
                error(kPrefix + file + QStringLiteral("' entry '%1.make-vars.%2' does not have a string value")
                                           .arg(path, it.key()));
                return false;
            }
            program.setMakeVar(it.key(), it.value().toString());
        }
    }
    // An absent member is passed as undefined, which both readers accept as nothing to read.
    if (!readCodeGenerators(file, program, path, members.value(CodeGen))
        || !readCompat(file, program, path, members.value(Compat)))
        return false;
    // The exe file is checked only when there is no make target. Of the two checks below, only
    // this one can reject the program, through a refused trust. The icon check can only warn.
    if (program.cmdMakeTarget().isEmpty()) {
        if (!checkProgramFile(file, program.shortName(), QStringLiteral("exe"), *tool, program.exe()))
            return false;
    }
    if (program.hasIcon())
        checkProgramFile(file, program.shortName(), QStringLiteral("icon"), *tool, program.icon());
    tool->addProgram(program);
    return true;
}

bool ToolsScanner::readCodeGenerators(const QString &file, Program &program, const QString &path,
                                      const QJsonObject &entry)
{
    // Looks up "code-gen" in the entry and hands the value to the reader of values.
    return readCodeGenerators(file, program, path, entry.value(QLatin1String("code-gen")));
}

bool ToolsScanner::readCodeGenerators(const QString &file, Program &program, const QString &path,
                                      const QJsonValue &value)
{
    if (value.isUndefined())
        return true;
    if (!value.isArray()) {
        error(kPrefix + file + QStringLiteral("' entry '%1.code-gen' exists but is not an array").arg(path));
        return false;
    }
    const QJsonArray generators = value.toArray();
    // Each generator needs name and args as strings and sources, outputs and passes as string
    // arrays; any missing member fails the program. The index in the message counts from 0 here.
    for (qsizetype i = 0; i < generators.size(); ++i) {
        if (!generators.at(i).isObject()) {
            error(QStringLiteral("ToolsScanner: props file '%1' entry '%2.%3[%4]' is not a JSON object")
                      .arg(file, path, QStringLiteral("code-gen"))
                      .arg(i));
            return false;
        }
        const QJsonObject object = generators.at(i).toObject();
        // A member's messages name it below the entry's path as "code-gen.<name>".
        constexpr qsizetype prefix = QLatin1String("code-gen.").size();
        const auto text = [&](QLatin1String key, QString &out) {
            return readStringValue(file, object.value(key.sliced(prefix)), path, key, out);
        };
        const auto list = [&](QLatin1String key, QStringList &out) {
            return readStringListValue(file, object.value(key.sliced(prefix)), path, key, out);
        };
        Program::CodeGenerator generator;
        if (!text(QLatin1String("code-gen.name"), generator.name)
            || !list(QLatin1String("code-gen.sources"), generator.sources)
            || !list(QLatin1String("code-gen.outputs"), generator.outputs)
            || !text(QLatin1String("code-gen.args"), generator.args)
            || !list(QLatin1String("code-gen.passes"), generator.passes))
            return false;
        program.addCodeGenerator(generator);
    }
    return true;
}

bool ToolsScanner::readCompat(const QString &file, Program &program, const QString &path, const QJsonObject &entry)
{
    // Looks up "compat" in the entry and hands the value to the reader of values.
    return readCompat(file, program, path, entry.value(QLatin1String("compat")));
}

bool ToolsScanner::readCompat(const QString &file, Program &program, const QString &path, const QJsonValue &compat)
{
    if (compat.isUndefined())
        return true;
    if (!compat.isObject()) {
        error(kPrefix + file + QStringLiteral("' contains the '%1.compat' entry, but it is not an object").arg(path));
        return false;
    }
    // A compat object without "open" is accepted, and its other members are ignored. An "open"
    // given as null is present, so it fails the object check below.
    if (!compat.toObject().contains(QLatin1String("open")))
        return true;
    const QJsonValue open = compat.toObject().value(QLatin1String("open"));
    if (!open.isObject()) {
        error(kPrefix + file
              + QStringLiteral("' contains the '%1.compat.open' entry, but it is not an object").arg(path));
        return false;
    }
    const QJsonObject object = open.toObject();
    // Every value must be a string; pairs stored before a bad value stay on the program, which is
    // then rejected.
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isString()) {
            error(kPrefix + file
                  + QStringLiteral("' the entry '%1.compat.open.%2' does not have a string value").arg(path, it.key()));
            return false;
        }
        program.setCompatOpen(it.key(), it.value().toString());
    }
    return true;
}

bool ToolsScanner::checkInsideTool(const QString &file, const Tool &tool, const QString &path, const QString &key,
                                   const QString &value)
{
    if (value.isEmpty())
        return true;
    // Example with folder "/t/tool": "bin/x" passes the cheap test; "a/../b" resolves to
    // "/t/tool/b" and passes; "../x" resolves to "/t/x" and fails; "/usr/x" passes unchecked as an
    // absolute path.
    const QString directory = tool.directory().absolutePath();
    // Without a ".." a relative path stays inside the folder (the root aside, whose own check
    // below never passes); an absolute one is not asked about. The cheap test goes first.
    if ((!value.contains(QLatin1String("..")) && directory != QLatin1String("/")) || QDir::isAbsolutePath(value))
        return true;
    const QString folder = QDir::cleanPath(directory);
    const QString resolved = QDir::cleanPath(tool.directory().absoluteFilePath(value));
    // Comparing with a trailing '/' keeps "/t/tool2/x" from passing as a file inside "/t/tool".
    if (resolved == folder || resolved.startsWith(folder + QLatin1Char('/')))
        return true;
    error(kPrefix + file + QStringLiteral("' entry '%1.%2' names a file outside the tool's folder").arg(path, key));
    return false;
}

bool ToolsScanner::checkProgramFile(const QString &file, const QString &name, const QString &property,
                                    const Tool &tool, const QString &value)
{
    // An empty value targets the tool's folder itself, so a check of an empty name finds a
    // directory.
    QString target = value.isEmpty() ? tool.directory().absolutePath() : tool.directory().absoluteFilePath(value);
    const bool executable = property == QLatin1String("exe");
    // A trusted program is an existing regular file: nothing to warn about, so its trust check
    // answers for the status too. Only a refused one is examined further. (A name with a NUL
    // byte would be checked cut short; it names no file.)
    std::optional<velden::platform::KvPlatformStatus> trusted;
    if (executable && !target.contains(QChar(0))) {
        trusted = trustStatus(target, false);
        if (*trusted)
            return true;
    }
    PathStatus status = pathStatus(target);
    const QString suffix = executableSuffix();
    // A missing name is retried with the platform's suffix. The trust status found for the old
    // name is dropped so that it is asked again for the new one.
    if (executable && !status.exists && !suffix.isEmpty()) {
        target += suffix;
        status = pathStatus(target);
        trusted.reset();
    }
    // Any existing non-directory passes for a non-exe property. For exe, trust decides, reusing
    // the status already fetched when the name did not change. A refused trust is the only way
    // this method returns false.
    if (status.exists && !status.isDirectory) {
        if (!executable)
            return true;
        if (!trusted)
            trusted = trustStatus(target, false);
        return reportTrust(*trusted, target, false);
    }
    // A missing file or a directory draws only a warning, and the program is still added.
    warning(kPrefix + file
            + QStringLiteral("' program '%1' the property '%2' exists, but the file it references %3")
                  .arg(name, property,
                       status.exists ? QStringLiteral("is a directory") : QStringLiteral("does not exist")));
    return true;
}

bool ToolsScanner::checkTrusted(const QString &path, bool folder)
{
    return reportTrust(trustStatus(path, folder), path, folder);
}

velden::platform::KvPlatformStatus ToolsScanner::trustStatus(const QString &path, bool folder)
{
    const std::string name = QFile::encodeName(path).toStdString();
    using namespace velden::platform;
    // While scan runs, its checker answers; otherwise the free checks do. The path is encoded in
    // the file system's encoding.
    return m_trust ? (folder ? m_trust->checkFolder(name) : m_trust->checkFile(name))
                   : (folder ? checkTrustedFolder(name) : checkTrustedFile(name));
}

bool ToolsScanner::reportTrust(const velden::platform::KvPlatformStatus &trusted, const QString &path, bool folder)
{
    // Reports refusal as an error naming a directory or a program.
    if (trusted)
        return true;
    error(QStringLiteral("ToolsScanner: the tool %1 '%2' is not trusted and the tool has been skipped: %3")
              .arg(folder ? QStringLiteral("directory") : QStringLiteral("program"), path,
                   QString::fromStdString(trusted.errorMessage())));
    return false;
}

bool ToolsScanner::readDocumentation(const QString &file, Tool &tool, const QJsonObject &opt)
{
    QJsonArray array;
    if (!requireJsonArrayProperty(file, opt, QStringLiteral("documentation"), array, true, m_errors, &m_logger,
                                  QStringLiteral("ToolsScanner")))
        return false;
    QList<DocumentationLink> links;
    for (const QJsonValue &value : std::as_const(array)) {
        // Each element becomes a link relative to the tool folder. A non-object gives an empty
        // object through toObject, and any link that is not valid is dropped without a message.
        // The tool's whole documentation list is then replaced.
        DocumentationLink link(value.toObject(), tool.directory());
        if (link.isValid())
            links.append(link);
    }
    tool.setDocumentation(links);
    return true;
}

bool ToolsScanner::readString(const QString &file, const QJsonObject &object, const QString &path, const QString &key,
                              QString &out)
{
    // Wrapper that looks up the key and reads the value.
    return readStringValue(file, object.value(key), path, key, out);
}

bool ToolsScanner::readStringValue(const QString &file, const QJsonValue &value, const QString &path,
                                   QAnyStringView key, QString &out)
{
    // Absence and a wrong type give different messages; out is left untouched on either failure. A
    // null value counts as present but not a string.
    if (value.isUndefined()) {
        error(kPrefix + file + QStringLiteral("' does not contain entry '%1.%2'").arg(path, key.toString()));
        return false;
    }
    if (!value.isString()) {
        error(kPrefix + file
              + QStringLiteral("' contains entry '%1.%2' but it is not a string").arg(path, key.toString()));
        return false;
    }
    out = value.toString();
    return true;
}

bool ToolsScanner::readStringList(const QString &file, const QJsonObject &object, const QString &path,
                                  const QString &key, QStringList &out)
{
    // Wrapper that looks up the key and reads the list.
    return readStringListValue(file, object.value(key), path, key, out);
}

bool ToolsScanner::readStringListValue(const QString &file, const QJsonValue &value, const QString &path,
                                       QAnyStringView key, QStringList &out)
{
    if (value.isUndefined()) {
        error(kPrefix + file + QStringLiteral("' entry '%1.%2' does not exist").arg(path, key.toString()));
        return false;
    }
    if (!value.isArray()) {
        error(kPrefix + file
              + QStringLiteral("' entry '%1.%2' exists but is not an array").arg(path, key.toString()));
        return false;
    }
    const QJsonArray array = value.toArray();
    // Appends rather than replaces. When an element is not a string, the ones before it are
    // already appended. Indexes in messages count from 0.
    out.reserve(out.size() + array.size());
    for (qsizetype i = 0; i < array.size(); ++i) {
        const QJsonValue element = array.at(i);
        if (!element.isString()) {
            error(kPrefix + file
                  + QStringLiteral("' entry '%1.%2[%3]' is not a string").arg(path, key.toString()).arg(i));
            return false;
        }
        out.append(element.toString());
    }
    return true;
}

bool ToolsScanner::readOptionalString(const QJsonObject &object, const QString &key, QString &out)
{
    // Reports nothing: false for an absent or non-string value.
    return stringOf(object.value(key), out);
}

bool ToolsScanner::readVersion(const QJsonObject &object, const QString &key, Version &out)
{
    // Reports nothing: false for an absent, non-string or invalid version.
    return versionOf(object.value(key), out);
}

bool ToolsScanner::readPlatformValue(const QString &file, const QJsonObject &object, const QString &path,
                                     const QString &key, QMap<QString, QJsonValue> &out)
{
    // Wrapper that looks up the key and reads the value.
    return readPlatformValue(file, object.value(key), path, key, out);
}

bool ToolsScanner::readPlatformValue(const QString &file, const QJsonValue &value, const QString &path,
                                     const QString &key, QMap<QString, QJsonValue> &out)
{
    // Cleared first, so on failure out holds only the platforms read before the bad one.
    out.clear();
    if (isScalar(value)) {
        // A plain value becomes the common form, keyed by the empty string.
        out.insert(QString(), value);
        return true;
    }
    if (!value.isObject()) {
        error(kPrefix + file
              + QStringLiteral("' the property '%1.%2' has a value that is neither platform specific, nor a string, "
                               "number, or boolean")
                    .arg(path, key));
        return false;
    }
    // Example: {"linux": "a", "win": 1} gives two entries, while {"linux": []} fails. An empty
    // object gives an empty map and true, and a platform key "" gives the common form.
    const QJsonObject platforms = value.toObject();
    for (auto it = platforms.begin(); it != platforms.end(); ++it) {
        if (!isScalar(it.value())) {
            error(kPrefix + file
                  + QStringLiteral("' the property '%1.%2.%3' has a value that is not a string, number, or boolean")
                        .arg(path, key, it.key()));
            return false;
        }
        out.insert(it.key(), it.value());
    }
    return true;
}

} // namespace tessaly::zel::zelqueryapi
