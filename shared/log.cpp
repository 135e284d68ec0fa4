/*
 * Routes every Qt message and every direct write into one per-run log file, fans written bytes out
 * to registered listeners, and echoes selected messages to standard error. A single Log lives as a
 * function-local static; its constructor installs qtMessageHandler, which forwards to that
 * instance until the destructor marks it gone. The init functions build a per-user folder path,
 * check the folder through descriptors, prune old logs, then open a timestamped file. File,
 * listener and stderr access is serialised by one recursive mutex, so writeToFile may be
 * re-entered from write while the lock is held.
 */
#include "shared/log.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMutexLocker>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessaly::zel::shared_toolkit {

namespace {

// g_singleton is set once the static Log exists and cleared in its destructor; g_singletonGone
// stays true afterwards so the handler never reaches a destroyed object.
std::atomic<Log *> g_singleton{nullptr};
std::atomic<bool> g_singletonGone{false};

const char *categoryNameOf(const QMessageLogContext &context)
{
    return context.category ? context.category : "default";
}

// A folder name that stays one entry inside its parent.
bool isPlainFolderName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

// Creates the log folder (0700) or opens the existing one without following a link, and
// checks that it is a folder of this user. Returns the folder's descriptor, or -1 and the reason.
int openLogFolder(const QString &path, QString *reason)
{
    // mkdir fails with EEXIST for an existing entry of any kind, a link included, so the lstat and
    // descriptor checks below decide whether it is usable.
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        *reason = QString::fromLocal8Bit(std::strerror(errno));
        return -1;
    }
    struct stat info = {};
    if (::lstat(native.constData(), &info) != 0) {
        *reason = QString::fromLocal8Bit(std::strerror(errno));
        return -1;
    }
    if (S_ISLNK(info.st_mode)) {
        *reason = QStringLiteral("it is a symbolic link");
        return -1;
    }
    // O_NOFOLLOW makes open fail with ELOOP when the last component is a link, which the branch
    // below reports as such.
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        *reason = errno == ELOOP ? QStringLiteral("it is a symbolic link")
                                 : QString::fromLocal8Bit(std::strerror(errno));
        return -1;
    }
    // Checked again on the open folder, so a swap after the lstat above is caught too.
    if (::fstat(fd, &info) != 0 || !S_ISDIR(info.st_mode)) {
        *reason = QStringLiteral("it is not a folder");
        ::close(fd);
        return -1;
    }
    if (info.st_uid != ::geteuid()) {
        *reason = QStringLiteral("it belongs to another user");
        ::close(fd);
        return -1;
    }
    // Any group or other permission bit triggers a reset to owner-only: mode 0755 gives 0755 & 077
    // = 055, so fchmod runs, while 0700 gives 0 and is left alone.
    if ((info.st_mode & 077) != 0 && ::fchmod(fd, 0700) != 0) {
        *reason = QString::fromLocal8Bit(std::strerror(errno));
        ::close(fd);
        return -1;
    }
    return fd;
}

// Deletes the plain "*.log" files of the folder last modified before the cut-off.
// Links, sub-folders and hidden entries are left alone; errors are ignored.
void sweepOldLogFiles(int folderFd, qint64 cutOffMs)
{
    // fdopendir takes over the descriptor it is given and closedir closes it, so a duplicate is
    // listed while folderFd stays open for fstatat, unlinkat and the caller's own close.
    const int listFd = ::fcntl(folderFd, F_DUPFD_CLOEXEC, 0);
    if (listFd < 0)
        return;
    DIR *dir = ::fdopendir(listFd);
    if (!dir) {
        ::close(listFd);
        return;
    }
    while (const dirent *entry = ::readdir(dir)) {
        const char *name = entry->d_name;
        // One test skips ".", ".." and every hidden entry.
        if (name[0] == '.')
            continue;
        if (!QFile::decodeName(name).endsWith(QLatin1String(".log"), Qt::CaseInsensitive))
            continue;
        struct stat info = {};
        if (::fstatat(folderFd, name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode))
            continue;
        // Modification time in milliseconds: tv_sec 100 with tv_nsec 250000000 gives 100000 + 250
        // = 100250.
        const qint64 modifiedMs = qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000;
        if (modifiedMs < cutOffMs)
            ::unlinkat(folderFd, name, 0);
    }
    ::closedir(dir);
}

} // namespace

void qtMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Messages after the singleton's end (e.g. from late static destructors) are dropped.
    if (g_singletonGone.load())
        return;
    Log::instance()->messageHandler(type, context, message);
}

Log::Log()
{
    // Installed in the constructor, so the handler is live as soon as instance() first builds the
    // object.
    qInstallMessageHandler(qtMessageHandler);
}

Log::~Log()
{
    // Only the registered singleton undoes global state; the gone flag is set before the handler
    // is uninstalled, so a message arriving in between is dropped rather than forwarded.
    if (g_singleton.load() == this) {
        g_singletonGone.store(true);
        qInstallMessageHandler(nullptr);
        g_singleton.store(nullptr);
    }
    // Listeners are forgotten, not called, and the file is closed under the lock that every write
    // also takes.
    QMutexLocker locker(&m_mutex);
    m_listeners.clear();
    if (m_file) {
        m_file->close();
        m_file.reset();
    }
}

Log *Log::instance()
{
    // The lambda runs once under static initialisation, creating the Log and publishing it to
    // g_singleton; later calls return the cached pointer.
    static Log *const log = [] {
        static Log object;
        g_singleton.store(&object);
        return &object;
    }();
    return log;
}

Log *Log::init(int &argc, char **argv, bool echoToStderr)
{
    QString name = QStringLiteral("log");
    // An argv[0] such as "/usr/bin/tool.bin" gives completeBaseName "tool"; without argv the name
    // stays "log".
    if (argc >= 1 && argv && argv[0])
        name = QFileInfo(QString::fromLocal8Bit(argv[0])).completeBaseName();
    return initInTempDir(name, echoToStderr);
}

Log *Log::initInTempDir(const QString &name, bool echoToStderr)
{
    // One folder per user: a folder that another user made first must not stop our log.
    const QString folderName = name + QStringLiteral("-%1").arg(::geteuid());
    // The user id suffix separates users: name "tool" with euid 1000 gives folder "tool-1000"
    // under the temp path. A name that is not plain is passed on as empty, which initIn refuses.
    return initIn(QDir(QDir::tempPath()).filePath(folderName), isPlainFolderName(name) ? name : QString(),
                  echoToStderr);
}

Log *Log::initInDir(const QString &folder, const QString &name, bool echoToStderr)
{
    // Here the name is both the sub-folder and the file prefix, under the same plain-name check.
    return initIn(QDir(folder).filePath(name), isPlainFolderName(name) ? name : QString(), echoToStderr);
}

Log *Log::initIn(const QString &logFolder, const QString &name, bool echoToStderr)
{
    // instance() runs first so the handler is installed before any of the messages below are
    // logged.
    Log *log = instance();

    QString refusal;
    int folderFd = -1;
    if (name.isEmpty())
        refusal = QStringLiteral("the program name is not a plain folder name");
    else
        folderFd = openLogFolder(logFolder, &refusal);

    // One timestamp serves both the 14-day cut-off and the file name.
    const QDateTime now = QDateTime::currentDateTime();
    if (folderFd >= 0) {
        sweepOldLogFiles(folderFd, now.addDays(-14).toMSecsSinceEpoch());
        ::close(folderFd);
    }

    // Built even on refusal so the failure message can show the intended path; name "tool" with
    // pid 42 gives "tool-<yyyyMMdd.HHmmss.zzz>-42.log".
    const QString path = QDir(logFolder).filePath(
        QStringLiteral("%1-%2-%3.log")
            .arg(name, now.toString(QStringLiteral("yyyyMMdd.HHmmss.zzz")),
                 QString::number(QCoreApplication::applicationPid())));

    // Debug messages of the default category are filtered out process-wide, whether or not a file
    // then opens.
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));

    if (folderFd < 0) {
        // These go through the installed handler; no file is open, so the file receives nothing
        // and only the standard-error echo can surface them.
        qCCritical(lcLocal).noquote() << QStringLiteral("Refusing log folder \"%1\": %2").arg(logFolder, refusal);
        qCCritical(lcLocal) << "Could not create log file:" << path;
        return nullptr;
    }
    // open() closes any previous file first, so a second init switches the log to the new path.
    if (!log->open(path)) {
        qCCritical(lcLocal) << "Could not create log file:" << path;
        return nullptr;
    }
    log->setEchoToStderr(echoToStderr);
    qCInfo(lcLocal) << "Log file=" << QDir::fromNativeSeparators(log->fileName());
    return log;
}

void Log::initFromApplicationPath(bool echoToStderr)
{
    initInTempDir(QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName(), echoToStderr);
}

QString Log::formatMessage(QtMsgType type, const QMessageLogContext &context, const QString &message,
                           bool withTime)
{
    const QString time = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));

    QString tag;
    switch (type) {
    case QtDebugMsg:
        tag = QStringLiteral("DBG");
        break;
    case QtWarningMsg:
        tag = QStringLiteral("WRN");
        break;
    case QtCriticalMsg:
        tag = QStringLiteral("CRT");
        break;
    case QtFatalMsg:
        tag = QStringLiteral("ERR");
        break;
    case QtInfoMsg:
        tag = QStringLiteral("INF");
        break;
    }
    const char *category = categoryNameOf(context);
    // A development or performance category replaces the severity tag, so a warning in the
    // performance category is tagged PER.
    if (std::strcmp(category, lcDevelopment().categoryName()) == 0)
        tag = QStringLiteral("DEV");
    else if (std::strcmp(category, lcPerformance().categoryName()) == 0)
        tag = QStringLiteral("PER");

    // A warning "  disk full " in the default category with time gives "[<time> WRN] disk full"
    // plus a line feed.
    const QString text = message.trimmed() + QLatin1Char('\n');
    if (withTime)
        return QStringLiteral("[%1 %2] %3").arg(time).arg(tag).arg(text);
    return QStringLiteral("[%1] %2").arg(tag).arg(text);
}

bool Log::open(const QString &path)
{
    QMutexLocker locker(&m_mutex);
    // close() takes the recursive mutex again on the same thread; the old file is dropped even
    // when the new one then fails to open.
    close();
    auto file = std::make_unique<QFile>(path);
    // Append mode keeps existing content when the path already exists.
    if (!file->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return false;
    m_file = std::move(file);
    m_fileName = path;
    return true;
}

void Log::close()
{
    QMutexLocker locker(&m_mutex);
    if (!m_file)
        return;
    m_file->close();
    m_file.reset();
    m_fileName.clear();
}

QString Log::fileName() const
{
    QMutexLocker locker(&m_mutex);
    return m_file ? m_fileName : QString();
}

void Log::write(QStringView text)
{
    write(text.toUtf8());
}

void Log::write(const QString &text)
{
    write(text.toUtf8());
}

void Log::write(QLatin1String text)
{
    // Latin-1 goes through QString so the file receives UTF-8, like the other text overloads.
    write(QString(text));
}

void Log::write(const QByteArray &bytes)
{
    // The core write takes an int count; larger arrays go in pieces.
    qsizetype offset = 0;
    // A do-while so an empty array still makes one zero-length call; INT_MAX + 10 bytes go as
    // INT_MAX, then 10.
    do {
        const int size = int(std::min<qsizetype>(bytes.size() - offset, INT_MAX));
        write(bytes.constData() + offset, size);
        offset += size;
    } while (offset < bytes.size());
}

void Log::write(const std::wstring &text)
{
    write(QString::fromStdWString(text));
}

void Log::write(const std::string &text)
{
    // The same chunking as the QByteArray overload, since the core write counts in int.
    std::string::size_type offset = 0;
    do {
        const int size = int(std::min<std::string::size_type>(text.size() - offset, INT_MAX));
        write(text.data() + offset, size);
        offset += std::string::size_type(size);
    } while (offset < text.size());
}

void Log::write(const char *data, int size)
{
    // A null pointer or negative size is ignored entirely; a zero size still reaches the listeners
    // but not the file.
    if (!data || size < 0)
        return;
    std::vector<LogListener *> listeners;
    {
        QMutexLocker locker(&m_mutex);
        // Listeners are copied and called after the lock is released, so callbacks run without
        // holding the mutex and the loop is unaffected by listeners added or removed meanwhile.
        listeners = m_listeners;
        writeToFile(data, size);
    }
    for (LogListener *listener : listeners) {
        // Null pointers and empty std::function objects are skipped.
        if (!listener || !*listener)
            continue;
        // A failing listener must not take the message's caller down with it.
        try {
            (*listener)(data, size);
        } catch (...) {
        }
    }
}

void Log::write(const char *text)
{
    if (!text)
        return;
    // strlen is capped at INT_MAX, so a longer string is cut to that count.
    write(text, int(std::min<size_t>(std::strlen(text), INT_MAX)));
}

void Log::addListener(LogListener *listener)
{
    QMutexLocker locker(&m_mutex);
    // Duplicates are kept: a pointer added twice is called twice and needs two removals, since
    // removal erases only the first match.
    m_listeners.push_back(listener);
}

void Log::removeListener(LogListener *listener)
{
    QMutexLocker locker(&m_mutex);
    const auto it = std::find(m_listeners.begin(), m_listeners.end(), listener);
    if (it != m_listeners.end())
        m_listeners.erase(it);
}

void Log::messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const QString line = formatMessage(type, context, message, true);
    // With direct write, the default, the line goes only to the file and listeners are not called;
    // otherwise write() also feeds the listeners.
    if (isDirectWrite()) {
        const QByteArray bytes = line.toUtf8();
        writeToFile(bytes.constData(), int(std::min<qsizetype>(bytes.size(), INT_MAX)));
    } else {
        write(line);
    }

    // Debug messages, and all messages while echo is off, stay out of standard error, as do the
    // default, performance and development categories; the echoed line has no timestamp.
    if (type == QtDebugMsg || !m_echoToStderr.load())
        return;
    const char *category = categoryNameOf(context);
    if (std::strcmp(category, "default") == 0 || std::strcmp(category, lcPerformance().categoryName()) == 0
        || std::strcmp(category, lcDevelopment().categoryName()) == 0)
        return;
    echoToStderr(formatMessage(type, context, message, false).toUtf8());
}

void Log::writeToFile(const char *data, int size)
{
    QMutexLocker locker(&m_mutex);
    // Returns quietly when no file is open, so messages before init or after close never reach a
    // file.
    if (!m_file || !data || size <= 0)
        return;
    m_file->write(data, size);
    // Flushed on every write so the file holds everything up to the last message if the process
    // dies.
    m_file->flush();
}

void Log::writeToFile(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    writeToFile(bytes.constData(), int(std::min<qsizetype>(bytes.size(), INT_MAX)));
}

void Log::echoToStderr(const QByteArray &line)
{
    // UTF-8 bytes through the narrow stream: a wide write would be lost once
    // standard error is byte-oriented.
    QMutexLocker locker(&m_mutex);
    // Flushing before and after keeps the line from mixing with output already buffered on stderr.
    std::fflush(stderr);
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
}

} // namespace tessaly::zel::shared_toolkit
