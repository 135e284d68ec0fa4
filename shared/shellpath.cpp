#include "shared/shellpath.h"

#include "shared/sharedtoolkit.h"

#include <QCoreApplication>
#include <QFile>

namespace tessaly::zel::shared_toolkit {

namespace {

// The folder in front of the PATH value. An empty value stays without a separator after the
// folder: an empty entry would make the current folder a place where commands are looked up.
QByteArray withFolderInFront(const QDir &directory, const QByteArray &path)
{
    QByteArray value = QFile::encodeName(directory.absolutePath());
    if (!path.isEmpty())
        value += QFile::encodeName(QString(QDir::listSeparator())) + path;
    return value;
}

} // namespace

velden::config_toolkit::KvResultOrError<QString> prependToPath(const QList<QDir> &directories)
{
    QByteArray path = qgetenv("PATH");
    for (const QDir &directory : directories) {
        if (!directory.exists()) {
            return makeErrorInfo(
                QCoreApplication::translate("shared_toolkit", "Failed to locate path \"%1\".").arg(directory.path()));
        }
        path = withFolderInFront(directory, path);
    }
    return {successErrorInfo(), QFile::decodeName(path)};
}

QString addSuiteShellToPath(QDir toolsDirectory)
{
    if (!toolsDirectory.cd(QStringLiteral("velden-shell")) || !toolsDirectory.cd(QStringLiteral("bin"))) {
        return QCoreApplication::translate("shared_toolkit", "Failed to locate velden-shell in \"%1\".")
            .arg(toolsDirectory.path());
    }
    qputenv("PATH", withFolderInFront(toolsDirectory, qgetenv("PATH")));
    return {};
}

} // namespace tessaly::zel::shared_toolkit
