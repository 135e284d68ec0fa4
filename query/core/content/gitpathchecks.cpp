/*
 * Checks text that must not be read by git as an option, and paths that must not leave their
 * folder. All but liesBelow compare strings only; liesBelow also reads the file system to follow
 * links.
 */
#include "query/core/content/gitpathchecks.h"

#include "query/core/content/gitcommandtext.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace tessaly::zel::zelqueryapi {

namespace {

bool isStrictlyBelow(const QString &folder, const QString &path)
{
    // The separator is added so that "/a/bc" does not count as below "/a/b", and the length test
    // keeps "/a/b/" itself from counting.
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    return path.startsWith(prefix) && path.size() > prefix.size();
}

} // namespace

bool isOptionLike(const QString &text)
{
    return text.startsWith(QLatin1Char('-'));
}

bool isContainedRelativePath(const QString &path)
{
    if (path.isEmpty() || QDir::isAbsolutePath(path))
        return false;
    // Only whole parts count: "a/..b" passes, "a/../b" does not.
    return !path.split(QLatin1Char('/')).contains(QStringLiteral(".."));
}

bool liesBelow(const QString &folder, const QString &path)
{
    if (folder.isEmpty() || path.isEmpty())
        return false;
    const QString base = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const QString target = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (!isStrictlyBelow(base, target))
        return false;
    // A link on the way may lead elsewhere: where the target exists, its real place counts.
    const QString realTarget = QFileInfo(target).canonicalFilePath();
    if (realTarget.isEmpty())
        return true;
    const QString realBase = QFileInfo(base).canonicalFilePath();
    return !realBase.isEmpty() && isStrictlyBelow(realBase, realTarget);
}

QString optionLikeRefusal(const QString &what, const QString &value)
{
    return QCoreApplication::translate("GitCmdJob", "%1 '%2' starts with '-' and is refused")
        .arg(what, withoutUrlCredentials(value));
}

} // namespace tessaly::zel::zelqueryapi
