/*
 * Maps repository URLs to relative folder names for the mirror areas. isPlainFolderName rejects
 * any name that could climb out of its area or span several folders. localContentRepoPath groups
 * repositories under a hash of their parent URL, so same-named repositories from different hosts
 * or owners get different folders.
 */
#include "query/core/content/mirrorpaths.h"

#include <QCryptographicHash>
#include <QStringList>

namespace tessaly::zel::zelqueryapi {

namespace {

const QStringList &mirrorSchemes()
{
    static const QStringList schemes{QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("git"),
                                     QStringLiteral("ssh")};
    return schemes;
}

QString withoutTrailingSlashes(QString text)
{
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    return text;
}

} // namespace

bool isPlainFolderName(const QString &name)
{
    // Any two dots in a row are rejected, even inside a name such as "a..b".
    if (name.isEmpty() || name == QLatin1String(".") || name.contains(QLatin1String("..")))
        return false;
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

QString localContentRepoPath(const QUrl &url)
{
    const QUrl bare =
        url.adjusted(QUrl::RemovePassword | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::StripTrailingSlash);
    QString name = bare.fileName(QUrl::FullyDecoded);
    if (!name.isEmpty() && !name.endsWith(QLatin1String(".git")))
        name += QLatin1String(".git");
    // RemoveFilename leaves a trailing slash, which is stripped here. Lower-casing makes the hash
    // ignore case differences in host and path.
    const QString parent =
        withoutTrailingSlashes(bare.adjusted(QUrl::RemoveFilename).toString(QUrl::FullyEncoded)).toLower();
    if (name.isEmpty() || parent.isEmpty() || !mirrorSchemes().contains(url.scheme()) || !isPlainFolderName(name))
        return QString();
    const QByteArray hash = QCryptographicHash::hash(parent.toUtf8(), QCryptographicHash::Sha1).toHex();
    // The result is 40 hex digits, a slash and the name, for example "<hash>/repo.git".
    return QString::fromLatin1(hash) + QLatin1Char('/') + name.toLower();
}

QString offlineDirectoryName(const QUrl &url)
{
    QString name = url.toString();
    for (const QChar c : QStringLiteral("<>:\"/\\|?*"))
        name.replace(c, QLatin1Char('_'));
    return isPlainFolderName(name) ? name : QString();
}

} // namespace tessaly::zel::zelqueryapi
