/*
 * Linux answers to the suite's platform questions: a fixed platform name and executable suffix,
 * the shell tools folder, and the system and user data folders. Each data folder can be overridden
 * for the whole process through a pair of strings guarded by a mutex. An empty override falls back
 * to an environment variable and then to the XDG location from QStandardPaths, and the suite data
 * folder is appended in both fallback cases. Overrides are read on every call, so a change takes
 * effect at the next lookup.
 */
#include "query/core/platformpaths.h"

#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>

namespace tessaly::zel::zelqueryapi {

namespace {

const QLatin1String kSuiteDataFolder("/Tessaly_Technologies_AG/Tessaly-Suite");

// There is one instance per process. The mutex guards both strings because the setters and getters
// may run on different threads.
struct Overrides
{
    QMutex mutex;
    QString systemData;
    QString userData;
};

Overrides &overrides()
{
    // A function-local static is initialized exactly once, on first use, even when first calls
    // happen at the same time on several threads.
    static Overrides values;
    return values;
}

// The pointer to member picks which string to read, so one locked accessor serves both overrides.
// The copy is made while the lock is held.
QString overrideOf(QString Overrides::*member)
{
    Overrides &o = overrides();
    QMutexLocker lock(&o.mutex);
    return o.*member;
}

void setOverride(QString Overrides::*member, const QString &path)
{
    Overrides &o = overrides();
    QMutexLocker lock(&o.mutex);
    o.*member = path;
}

// The variable when set and not empty (never a path from the root), else the fallback; always followed by the suite's folder.
QDir dataDirectory(const char *variable, const QString &fallback)
{
    // qEnvironmentVariableIsEmpty is true both when the variable is unset and when it is set to an
    // empty value, so both cases use the fallback.
    const QString base = qEnvironmentVariableIsEmpty(variable) ? fallback : qEnvironmentVariable(variable);
    return QDir(base + kSuiteDataFolder);
}

QString xdgUserDataFolder()
{
    // This is the user's writable generic data folder, normally XDG_DATA_HOME or ~/.local/share.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

QString xdgSystemDataFolder()
{
    const QStringList folders = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
    // The first entry is the user's own folder; the system folders follow.
    return folders.size() > 1 ? folders.at(1) : QStringLiteral("/usr/local/share");
}

QString homeFolder()
{
    // value(0) gives an empty string when the list is empty; homeSuiteDirectory then becomes
    // "/Orvane".
    return QStandardPaths::standardLocations(QStandardPaths::HomeLocation).value(0);
}

} // namespace

QString platformName()
{
    return QStringLiteral("linux");
}

QString executableSuffix()
{
    return QString();
}

QString shellBinDirectory(const QString &toolsDirectory)
{
    const QFileInfo bin(QDir(toolsDirectory).absoluteFilePath(QStringLiteral("velden-shell/bin")));
    // The folder is returned only when it exists as a folder. A missing entry, or a file with that
    // name, gives an empty string.
    return bin.isDir() ? bin.absoluteFilePath() : QString();
}

QDir systemDataDirectory()
{
    const QString path = overrideOf(&Overrides::systemData);
    // An empty override counts as unset, which is how setting an empty text restores the default.
    if (!path.isEmpty())
        return QDir(path);
    return dataDirectory("ALLUSERSPROFILE", xdgSystemDataFolder());
}

QDir userDataDirectory()
{
    const QString path = overrideOf(&Overrides::userData);
    if (!path.isEmpty())
        return QDir(path);
    return dataDirectory("LOCALAPPDATA", xdgUserDataFolder());
}

void setSystemDataDirectoryOverride(const QString &path)
{
    setOverride(&Overrides::systemData, path);
}

void setUserDataDirectoryOverride(const QString &path)
{
    setOverride(&Overrides::userData, path);
}

QDir homeSuiteDirectory()
{
    return QDir(homeFolder() + QLatin1String("/Orvane"));
}

QDir userSuiteDirectory()
{
    return QDir(xdgUserDataFolder() + QLatin1String("/orvane"));
}

void setEnvironmentVariable(const QString &name, const QString &value)
{
    // qputenv changes the environment of the running process, so child processes started later
    // from QProcessEnvironment::systemEnvironment() see the change.
    qputenv(name.toLocal8Bit().constData(), value.toLocal8Bit());
}

void unsetEnvironmentVariable(const QString &name)
{
    qunsetenv(name.toLocal8Bit().constData());
}

} // namespace tessaly::zel::zelqueryapi
