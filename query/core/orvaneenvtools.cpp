// The tools folder of the environment: where it comes from, its check and its version; and the
// root folder of an application found from a path inside it.
#include "query/core/orvaneenv.h"

#include "query/api/appinfo.h"
#include "query/core/contentpaths.h"
#include "query/core/filehelpers.h"
#include "query/core/gitjobcmdmgr.h"
#include "query/core/pathhelpers.h"
#include "query/core/platformpaths.h"
#include "query/core/queryerrors.h"
#include "shared/logginglevels.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <stdexcept>

namespace tessaly::zel::zelqueryapi {

namespace {

using shared_toolkit::DEBUG;
using shared_toolkit::ERROR;
using shared_toolkit::WARNING;

// Strips every trailing '/' and backslash, so '/opt/tools_1.2//' becomes '/opt/tools_1.2'; a path
// made only of separators becomes empty.
QString withoutTrailingSeparators(QString path)
{
    while (path.endsWith(QLatin1Char('/')) || path.endsWith(QLatin1Char('\\')))
        path.chop(1);
    return path;
}

// The folder above, as text: the folders on the way need not exist.
QString parentFolder(const QString &absolutePath)
{
    // cleanPath folds the '..' away, so '/opt/a/b' gives '/opt/a'; where the text cannot climb any
    // further, the result equals the input, which isRootFolder also checks.
    return QDir::cleanPath(absolutePath + QLatin1String("/.."));
}

bool isRootFolder(const QString &absolutePath)
{
    // Either test ends a climb: QDir::isRoot, or a parent that comes back unchanged.
    return QDir(absolutePath).isRoot() || parentFolder(absolutePath) == absolutePath;
}

} // namespace

// Climbs from the program's folder, or from m_testAppDirectory when that is set, and returns the
// nearest folder whose name matches either version pattern; the root folder itself is never
// tested, and no match gives an empty string.
QString OrvaneEnv::toolsDirectoryAboveExecutable() const
{
    const QString start = m_testAppDirectory.isEmpty() ? QCoreApplication::applicationDirPath() : m_testAppDirectory;
    if (start.isEmpty())
        return QString();
    QString current = QDir::cleanPath(QFileInfo(start).absoluteFilePath());
    while (!isRootFolder(current)) {
        const QString name = QFileInfo(current).fileName();
        if (twoPartPattern.match(name).hasMatch() || threePartPattern.match(name).hasMatch())
            return current;
        current = parentFolder(current);
    }
    return QString();
}

bool OrvaneEnv::findToolsDirectory(QString &directory, QString &sourceName)
{
    // All three candidates are computed before the choice, even when a higher source wins; the
    // first two also feed the mismatch warnings below.
    const QString aboveExecutable = toolsDirectoryAboveExecutable();
    const QString fromEnvironment = toolsDirFromEnvironment();
    const QString installed = latestToolsDirectory();

    // Sources in falling priority are TEST_TOOLS_DIR, ZEL_TOOLS_DIR, the application's setting,
    // the folder above the executable, KV_TOOLS_PATHS, and then the latest installed tools; the
    // first non-empty one wins.
    if (!m_testToolsDirectory.isEmpty()) {
        directory = m_testToolsDirectory;
        sourceName = QStringLiteral("TEST_TOOLS_DIR variable");
    } else if (!m_toolsDirVariable.isEmpty()) {
        directory = m_toolsDirVariable;
        sourceName = QStringLiteral("ZEL_TOOLS_DIR variable");
    } else if (m_appInfo && !m_appInfo->toolsDirectory().isEmpty()) {
        // An application that names no tools folder leaves the choice to the other sources.
        directory = m_appInfo->toolsDirectory();
        sourceName = QStringLiteral("application settings");
        // A mismatch with the executable's folder only adds a warning; the application's choice
        // stays.
        if (!aboveExecutable.isEmpty() && !isSameFile(aboveExecutable, directory)) {
            m_errors.add(QueryAPIError(
                WARNING, QStringLiteral("The application requested the tool directory '%1' but the executable was "
                                        "run from the '%2' directory. Using the directory requested by the "
                                        "application.")
                             .arg(directory, aboveExecutable)));
        }
    } else if (!aboveExecutable.isEmpty()) {
        directory = aboveExecutable;
        sourceName = QStringLiteral("executable path");
        // Likewise, the executable's folder beats a differing KV_TOOLS_PATHS result and only adds
        // a warning.
        if (!fromEnvironment.isEmpty() && !isSameFile(fromEnvironment, directory)) {
            m_errors.add(QueryAPIError(
                WARNING, QStringLiteral("The executable was a run from the tool directory '%1' but the "
                                        "KV_TOOLS_PATHS  variable is set to use '%2'. Using the directory from the "
                                        "executable path.")
                             .arg(directory, fromEnvironment)));
        }
    } else if (!qEnvironmentVariable("KV_TOOLS_PATHS").isEmpty()) {
        // A set KV_TOOLS_PATHS with no usable entry fails outright instead of falling through to
        // the install location.
        if (fromEnvironment.isEmpty()) {
            m_errors.add(QueryAPIError(ERROR, QStringLiteral("The KV_TOOLS_PATHS variable was set but none of the "
                                                             "directories on that path exist.")));
            return false;
        }
        directory = fromEnvironment;
        sourceName = QStringLiteral("KV_TOOLS_PATHS variable");
    } else if (!installed.isEmpty()) {
        directory = installed;
        sourceName = QStringLiteral("common install location");
    } else {
        m_errors.add(QueryAPIError(ERROR, QStringLiteral("Unable to find a tools directory in any location.")));
        return false;
    }
    // Trailing separators are removed from whichever source won, so the folder name can later be
    // read for the version.
    directory = withoutTrailingSeparators(directory);
    return true;
}

bool OrvaneEnv::resolveToolsDirectory()
{
    // Resolved once per object: once set, later calls keep the first result.
    if (!toolsDirectory.isEmpty())
        return true;
    QString directory;
    QString sourceName;
    // The steps run in order and each failure returns before any member changes, so a failed call
    // leaves toolsDirectory empty and the next call searches again.
    if (!findToolsDirectory(directory, sourceName)) {
        addAndLog(m_errors, &logger, QStringLiteral("A suitable tools directory could not be found."), ERROR, ERROR);
        return false;
    }
    // bypassToolsChecks skips only the program check; the folder name must still give a version.
    if (!bypassToolsChecks && !validateToolsDirectory(directory))
        return false;
    Version version;
    if (!toolsVersionFromDirectoryName(directory, version)) {
        addAndLog(m_errors, &logger,
                  QStringLiteral("The tools directory was resolved to '%1'. This directory name doesn't follow the "
                                 "tools_x.y naming convention.")
                      .arg(directory),
                  ERROR, ERROR);
        return false;
    }
    m_errors.add(QueryAPIError(DEBUG, QStringLiteral("Using the %1 for the tools directory: %2").arg(sourceName,
                                                                                                    directory)));
    // Directory, version and the git job manager are updated together, and only after every check
    // has passed.
    toolsDirectory = directory;
    m_toolsVersion = version;
    gitJobManager->setToolsDirectory(directory);
    return true;
}

// A missing folder stops at once; otherwise each of make, git and bash is checked, so every
// missing program gets its own error.
bool OrvaneEnv::validateToolsDirectory(const QString &directory)
{
    if (!QFileInfo(directory).isDir()) {
        addAndLog(m_errors, &logger,
                  QStringLiteral("The tools directory was resolved to '%1' which does not exist").arg(directory),
                  ERROR, ERROR);
        return false;
    }
    bool ok = true;
    for (const char *program : {"make", "git", "bash"}) {
        const QString relative = QStringLiteral("velden-shell/bin/%1").arg(QLatin1String(program));
        if (!QFileInfo::exists(QDir(directory).filePath(relative + executableSuffix()))) {
            addAndLog(m_errors, &logger,
                      QStringLiteral("The tools directory was resolved to '%1' which does not contain '%2'")
                          .arg(directory, relative),
                      ERROR, ERROR);
            ok = false;
        }
    }
    return ok;
}

bool OrvaneEnv::toolsVersionFromDirectoryName(const QString &directory, Version &version) const
{
    // Separators are stripped first, because '/opt/tools_3.4/' would otherwise give an empty
    // fileName.
    const QString name = QFileInfo(withoutTrailingSeparators(directory)).fileName();
    // The three-part pattern is tried first, so a name that matches both yields three parts; with
    // two parts the third part stays 0.
    QRegularExpressionMatch match = threePartPattern.match(name);
    const bool threeParts = match.hasMatch();
    if (!threeParts)
        match = twoPartPattern.match(name);
    if (!match.hasMatch())
        return false;
    qint64 parts[3] = {0, 0, 0};
    for (int i = 0; i < (threeParts ? 3 : 2); ++i) {
        bool ok = false;
        // Capture groups 1 to 3 hold the parts, so captures '3' and '4' give Version(3, 4, 0, 0).
        parts[i] = match.captured(i + 1).toLongLong(&ok);
        if (!ok)
            return false; // a number too long for a version part
    }
    // Version throws on parts it rejects; that is reported as no version rather than passed on.
    try {
        version = Version(parts[0], parts[1], parts[2], 0);
    } catch (const std::exception &) {
        return false;
    }
    return true;
}

// Starts at the path's folder (a file's containing folder) and climbs to the nearest folder where
// findMakefile finds a makefile; that makefile alone decides, and the search never climbs past it.
bool OrvaneEnv::findApplicationRoot(const QString &path, QString &applicationDirectory)
{
    static const QString applicationMarker = QStringLiteral("include $(KV_TOOLS_DIR)/make/application.mk");
    static const QString startMarker = QStringLiteral("include $(KV_TOOLS_DIR)/make/start.mk");

    // Cleared first, so every false return leaves it empty.
    applicationDirectory.clear();
    if (path.isEmpty())
        return false; // not the current folder
    const QFileInfo given(path);
    QString current = QDir::cleanPath(given.isDir() ? given.absoluteFilePath() : given.absolutePath());
    QFileInfo makefile = findMakefile(current);
    while (!makefile.exists()) {
        if (isRootFolder(current))
            return false;
        current = parentFolder(current);
        makefile = findMakefile(current);
    }

    if (fileContainsLine(makefile.filePath(), applicationMarker)) {
        applicationDirectory = current;
        return true;
    }
    // A start.mk folder is the root unless its parent's makefile includes application.mk: for
    // '/w/app/sub' holding start.mk under an '/w/app' makefile with application.mk, the result is
    // '/w/app'; only one level is checked.
    if (fileContainsLine(makefile.filePath(), startMarker)) {
        applicationDirectory = current;
        if (!isRootFolder(current)) {
            const QFileInfo parentMakefile = findMakefile(parentFolder(current));
            if (parentMakefile.exists() && fileContainsLine(parentMakefile.filePath(), applicationMarker))
                applicationDirectory = parentFolder(current);
        }
        return true;
    }
    // Asking make would run the recipes of whatever makefile lies above the path.
    m_errors.add(QueryAPIError(DEBUG, QStringLiteral("The makefile '%1' includes neither application.mk nor "
                                                     "start.mk, so its folder is not taken as an application root.")
                                          .arg(makefile.absoluteFilePath())));
    return false;
}

} // namespace tessaly::zel::zelqueryapi
