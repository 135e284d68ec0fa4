/*
 * Collects one JSON usage event at a time and completes it in sendEvents with the feature id,
 * version, timestamp, session id, toolbox id and duration. If something was set since the last
 * send, the event goes to the launcher service as one command-line argument of a detached process,
 * and to a debug file when one is named. findToolId reads JSON tool records from a per-user folder
 * and an all-users folder, and it picks the record whose path shares the longest accepted prefix
 * with the executable's canonical path. Overrides for both folders are process-wide statics shared
 * by every session.
 */
#include "toolkit/windows/analyticssession.h"

#include "toolkit/core/kvinputfile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUuid>

#include <limits>
#include <optional>

namespace tessaly::zel::analytics {

namespace {

const char kDataKey[] = "data";
const char kPersonalDataKey[] = "personalData";
const char kDefaultToolId[] = "com.vrk.tb.tool.orvane";
const char kSuiteFolder[] = "/Tessaly_Technologies_AG/Tessaly-Suite";
const char kServiceName[] = "lumet-launcher-service";

// A function-local static, so an override set through setUserDataDir applies to every session. An
// empty value means the environment decides the folder.
QString &userDataOverride()
{
    static QString folder;
    return folder;
}

QString &allUsersDataOverride()
{
    static QString folder;
    return folder;
}

QString newUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// The service program, only from an absolute path: the one in the home folder, then the
// one on the system drive when SystemDrive names it. A relative path would resolve
// against the current folder, which is the open design's.
QString findLauncherService()
{
    // The home-folder match comes first; locate returns an empty string when the file is missing,
    // and the check below skips empty candidates.
    QStringList candidates{QStandardPaths::locate(QStandardPaths::HomeLocation, QLatin1String(kServiceName))};
    const QString systemDrive = qEnvironmentVariable("SystemDrive");
    if (!systemDrive.isEmpty())
        candidates.append(systemDrive + QStringLiteral("/Tessaly/LauncherService/lumet-launcher-service.exe"));
    for (const QString &candidate : std::as_const(candidates)) {
        const QFileInfo info(candidate);
        // The first existing file with an absolute path wins. An empty result means there is no
        // service, and sendEvents then skips the process.
        if (!candidate.isEmpty() && info.isAbsolute() && info.isFile())
            return candidate;
    }
    return QString();
}

// The first folder of XDG_DATA_DIRS, or its default.
QString firstSystemDataDir()
{
    // Empty and relative entries are skipped. Example: "share:/usr/share/:/opt" gives
    // "/usr/share".
    const QStringList dirs = qEnvironmentVariable("XDG_DATA_DIRS").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString &dir : dirs) {
        if (QDir::isAbsolutePath(dir))
            return QDir::cleanPath(dir);
    }
    return QStringLiteral("/usr/local/share");
}

struct ToolRecord
{
    QString path;
    QString featureId;
};

// A record needs both texts; anything else is skipped.
std::optional<ToolRecord> readToolRecord(const QByteArray &bytes)
{
    // Text that is not valid JSON gives a null document, which is not an object.
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue path = object.value(QLatin1String("path"));
    const QJsonValue featureId = object.value(QLatin1String("featureId"));
    if (!path.isString() || !featureId.isString())
        return std::nullopt;
    return ToolRecord{path.toString(), featureId.toString()};
}

// The leading "/"-separated segments both paths share, compared ignoring case. The
// executable's own spelling is kept, so that the prefix names a folder that exists.
QString commonPrefix(const QString &path, const QString &executable)
{
    // Example: the path "/Opt/Tools_A/x" and the executable "/opt/Tools_A/bin/app" share "", "opt"
    // and "Tools_A", which gives "/opt/Tools_A".
    const QStringList left = path.toLower().split(QLatin1Char('/'));
    const QStringList right = executable.split(QLatin1Char('/'));
    QStringList shared;
    for (qsizetype i = 0; i < left.size() && i < right.size(); ++i) {
        if (left.at(i) != right.at(i).toLower())
            break;
        shared.append(right.at(i));
    }
    return shared.join(QLatin1Char('/'));
}

bool inToolsFolder(const QString &prefix)
{
    // A path that does not exist gives an empty canonical path and so returns false. Links are
    // resolved before the last segment is tested, and that test is case-sensitive.
    const QString canonical = QFileInfo(prefix).canonicalFilePath();
    if (canonical.isEmpty())
        return false;
    return QFileInfo(canonical).fileName().startsWith(QLatin1String("tools_"));
}

QList<QByteArray> readRecordFiles(const QString &folder)
{
    QList<QByteArray> records;
    if (folder.isEmpty())
        return records;
    const QDir dir(folder);
    // Only readable .json files are listed, sorted by name ignoring case, so the record order is
    // stable.
    const QFileInfoList files = dir.entryInfoList({QStringLiteral("*.json")}, QDir::Files | QDir::Readable,
                                                  QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo &info : files) {
        velden::config_toolkit::KvInputFile file(info.filePath(), velden::config_toolkit::kvinputbound::kProperties);
        // Files that cannot be opened or read are left out without a message.
        if (!file.isOpen())
            continue;
        // Text mode converts line endings while reading.
        file.device().setTextModeEnabled(true);
        if (velden::config_toolkit::KvResultOrError<QByteArray> bytes = file.readAll())
            records.append(std::move(bytes).value());
    }
    return records;
}

} // namespace

// Each session gets a fresh UUID. The service is looked up once, and the clock starts here.
AnalyticsSession::AnalyticsSession()
    : m_sessionId(newUuid())
    , m_launcherServicePath(findLauncherService())
{
    m_clock.start();
}

AnalyticsSession::~AnalyticsSession()
{
    // With nothing pending, sendEvents only fills in the fields and clears them, so nothing is
    // sent.
    sendEvents();
}

void AnalyticsSession::setValue(const QString &key, const QJsonValue &value)
{
    // value() returns a copy, so the changed object is inserted back and replaces the old one.
    QJsonObject data = m_event.value(QLatin1String(kDataKey)).toObject();
    data.insert(key, value);
    m_event.insert(QLatin1String(kDataKey), data);
}

void AnalyticsSession::setPersonalValue(const QString &key, const QJsonValue &value)
{
    QJsonObject data = m_event.value(QLatin1String(kPersonalDataKey)).toObject();
    data.insert(key, value);
    m_event.insert(QLatin1String(kPersonalDataKey), data);
}

void AnalyticsSession::setData(const QJsonObject &data)
{
    // Replaces the whole object, which drops keys set earlier through setValue.
    m_event.insert(QLatin1String(kDataKey), data);
}

void AnalyticsSession::setPersonalData(const QJsonObject &data)
{
    m_event.insert(QLatin1String(kPersonalDataKey), data);
}

QString AnalyticsSession::versionText(const QString &version)
{
    QStringList parts = version.split(QLatin1Char('.'));
    if (parts.size() > 3)
        parts = parts.mid(0, 3);
    return parts.join(QLatin1Char('.'));
}

qint64 AnalyticsSession::numericVersion(const QString &versionText)
{
    // Example: "4.12.3" becomes 4, 12, 3 and 0, which gives "4" + "12" + "03" + "00000000" =
    // 4120300000000. A fourth part is always replaced by 0. An empty text or a non-numeric part
    // such as "1.x" gives 0. A minor value of 100 or more takes three digits and shifts the rest.
    QStringList parts = versionText.split(QLatin1Char('.'));
    while (parts.size() < 4)
        parts.append(QStringLiteral("0"));
    parts[3] = QStringLiteral("0");
    static const int widths[] = {0, 2, 2, 8};
    QString digits;
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        const int value = parts.at(i).toInt(&ok, 10);
        if (!ok)
            return 0;
        digits += QStringLiteral("%1").arg(value, widths[i], 10, QLatin1Char('0'));
    }
    bool ok = false;
    const qulonglong number = digits.toULongLong(&ok, 10);
    // A digit string too large for qint64 also gives 0.
    if (!ok || number > qulonglong(std::numeric_limits<qint64>::max()))
        return 0;
    return qint64(number);
}

void AnalyticsSession::sendEvents()
{
    // Captured before the fields below are added; without it, every call would find the event
    // non-empty.
    const bool pending = !m_event.isEmpty();
    const QString text = versionText(m_version);
    // A non-zero override wins over the computed number.
    const qint64 numeric = m_versionNumericOverride != 0 ? m_versionNumericOverride : numericVersion(text);
    // The duration is taken once, in whole seconds, unless setSessionDuration gave a value of zero
    // or more. Later calls reuse it.
    if (m_sessionDuration < 0)
        m_sessionDuration = int(m_clock.elapsed() / 1000);

    m_event.insert(QStringLiteral("featureId"), m_featureId);
    m_event.insert(QStringLiteral("version"), text);
    m_event.insert(QStringLiteral("versionNumeric"), numeric);
    m_event.insert(QStringLiteral("generatedAt"), QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
    QJsonObject data = m_event.value(QLatin1String(kDataKey)).toObject();
    data.insert(QStringLiteral("sessionId"), m_sessionId);
    const QString toolboxUuid = qEnvironmentVariable("VRK_TOOLBOX_UUID");
    // Without the environment variable, every send gets a new UUID.
    data.insert(QStringLiteral("VRK_TOOLBOX_UUID"), toolboxUuid.isEmpty() ? newUuid() : toolboxUuid);
    data.insert(QStringLiteral("sessionDuration"), m_sessionDuration);
    m_event.insert(QLatin1String(kDataKey), data);

    if (pending) {
        const QJsonDocument document(m_event);
        // A missing feature id, version or service, or a zero numeric version, stops only the
        // process; the debug file is still written.
        if (!m_featureId.isEmpty() && !text.isEmpty() && !m_launcherServicePath.isEmpty() && numeric != 0) {
            QProcess process;
            process.setProgram(m_launcherServicePath);
            process.setArguments({QStringLiteral("-sendevent"),
                                  QString::fromUtf8(document.toJson(QJsonDocument::Compact))});
            process.setStandardOutputFile(QProcess::nullDevice(), QIODevice::Truncate);
            process.setStandardErrorFile(QProcess::nullDevice(), QIODevice::Truncate);
            // The process is started and not waited for, and its start result is not checked.
            process.startDetached();
        }
        const QString debugFile = qEnvironmentVariable("ZEL_ANALYTICS_DEBUG_FILE");
        if (!debugFile.isEmpty()) {
            QFile file(debugFile);
            // The debug file is overwritten on each send, so it holds only the last event.
            if (file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
                file.write(document.toJson(QJsonDocument::Indented));
        }
    }
    // Clears everything, including the data objects, so the next event starts empty.
    m_event = QJsonObject();
}

QString AnalyticsSession::findToolId(const QString &baseName)
{
    // User records come before all-users records. A later record must have a strictly longer
    // prefix, so an earlier record wins a tie.
    QList<QByteArray> records = readRecordFiles(userDataDir());
    records += readRecordFiles(allUsersDataDir());
    const QString executable = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
    return findToolIdInRecords(records, executable, baseName);
}

QString AnalyticsSession::findToolIdInRecords(const QList<QByteArray> &records, const QString &canonicalExecutable,
                                              const QString &baseName)
{
    // The default id is kept when no record is accepted.
    QString result = QLatin1String(kDefaultToolId);
    qsizetype bestLength = 0;
    for (const QByteArray &bytes : records) {
        const std::optional<ToolRecord> record = readToolRecord(bytes);
        if (!record)
            continue;
        // A relative record path is resolved against the current folder.
        const QString recordPath = QDir(record->path).absolutePath();
        const QString prefix = commonPrefix(recordPath, canonicalExecutable);
        // Prefixes of two characters or fewer, such as "" or "C:", are never accepted.
        if (prefix.size() <= 2 || prefix.size() <= bestLength)
            continue;
        // A record is accepted when its whole path is the shared prefix, meaning the executable
        // lies inside it, or when the prefix is a "tools_" folder.
        if (prefix.compare(recordPath, Qt::CaseInsensitive) == 0 || inToolsFolder(prefix)) {
            result = record->featureId;
            bestLength = prefix.size();
        }
    }

    if (!baseName.isEmpty() && !result.isEmpty()) {
        // Example: the base name "My-Tool2" becomes "mytool" and turns "a.b" into "a.b.mytool".
        // Nothing is appended when the id already ends with it.
        static const QRegularExpression notLetter(QStringLiteral("[^a-z]"));
        const QString cleaned = baseName.toLower().remove(notLetter);
        if (!cleaned.isEmpty() && !result.endsWith(cleaned))
            result += QLatin1Char('.') + cleaned;
    }
    return result;
}

QString AnalyticsSession::applicationToolPath()
{
    return QFileInfo(QCoreApplication::applicationFilePath()).baseName();
}

QString AnalyticsSession::userDataDir()
{
    if (!userDataOverride().isEmpty())
        return userDataOverride();
    // LOCALAPPDATA is preferred; when it is unset the generic data location is used.
    const QString local = qEnvironmentVariable("LOCALAPPDATA");
    const QString base =
        local.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) : local;
    return base + QLatin1String(kSuiteFolder);
}

QString AnalyticsSession::allUsersDataDir()
{
    if (!allUsersDataOverride().isEmpty())
        return allUsersDataOverride();
    const QString allUsers = qEnvironmentVariable("ALLUSERSPROFILE");
    // ALLUSERSPROFILE is preferred; when it is unset the first XDG data folder is used.
    return (allUsers.isEmpty() ? firstSystemDataDir() : allUsers) + QLatin1String(kSuiteFolder);
}

void AnalyticsSession::setUserDataDir(const QString &folder)
{
    // Setting an empty folder restores the environment-based default.
    userDataOverride() = folder;
}

void AnalyticsSession::setAllUsersDataDir(const QString &folder)
{
    allUsersDataOverride() = folder;
}

} // namespace tessaly::zel::analytics
