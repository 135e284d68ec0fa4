// Stand-in of the tools-directory search: only the explicit sources (TEST_TOOLS_DIR, ZEL_TOOLS_DIR,
// the loaded application's folder), without the program check. The full search replaces this file.
#include "query/api/appinfo.h"
#include "query/core/gitjobcmdmgr.h"
#include "query/core/orvaneenv.h"

#include <QFileInfo>

namespace tessaly::zel::zelqueryapi {

// Checks only TEST_TOOLS_DIR, ZEL_TOOLS_DIR and the application's setting, in that order; when
// none is set it returns false, leaves the outputs unset and records no error.
bool OrvaneEnv::findToolsDirectory(QString &directory, QString &sourceName)
{
    if (!m_testToolsDirectory.isEmpty()) {
        directory = m_testToolsDirectory;
        sourceName = QStringLiteral("TEST_TOOLS_DIR variable");
    } else if (!m_toolsDirVariable.isEmpty()) {
        directory = m_toolsDirVariable;
        sourceName = QStringLiteral("ZEL_TOOLS_DIR variable");
    } else if (m_appInfo && !m_appInfo->toolsDirectory().isEmpty()) {
        directory = m_appInfo->toolsDirectory();
        sourceName = QStringLiteral("application settings");
    } else {
        return false;
    }
    // Trailing separators are stripped so the version can be read from the folder name.
    while (directory.endsWith(QLatin1Char('/')) || directory.endsWith(QLatin1Char('\\')))
        directory.chop(1);
    return true;
}

// The three-part pattern wins over the two-part one; a capture that toLongLong cannot read becomes
// 0 rather than a failure.
bool OrvaneEnv::toolsVersionFromDirectoryName(const QString &directory, Version &version) const
{
    const QString name = QFileInfo(directory).fileName();
    QRegularExpressionMatch match = threePartPattern.match(name);
    if (match.hasMatch()) {
        version = Version(match.captured(1).toLongLong(), match.captured(2).toLongLong(),
                          match.captured(3).toLongLong(), 0);
        return true;
    }
    match = twoPartPattern.match(name);
    if (match.hasMatch()) {
        version = Version(match.captured(1).toLongLong(), match.captured(2).toLongLong(), 0, 0);
        return true;
    }
    return false;
}

// Once toolsDirectory is set, later calls return true at once; no folder check runs here, and a
// failure records nothing and changes no member.
bool OrvaneEnv::resolveToolsDirectory()
{
    if (!toolsDirectory.isEmpty())
        return true;
    QString directory;
    QString source;
    Version version;
    // The source name is filled in but not used here.
    if (!findToolsDirectory(directory, source) || !toolsVersionFromDirectoryName(directory, version))
        return false;
    toolsDirectory = directory;
    m_toolsVersion = version;
    gitJobManager->setToolsDirectory(directory);
    return true;
}

} // namespace tessaly::zel::zelqueryapi
