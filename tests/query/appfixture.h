#pragma once

// Applications on disk answered by real make: a temporary tools folder whose "velden-shell/bin"
// links bash and make, and applications whose makefiles print their make variables in the
// "get_app_info" recipe through $(info), so that no shell reads the values. The variables
// TARGET and TOOLCHAIN are printed unexpanded ($(value ...)), as they arrived.

#include "query/api/queryapierrorlist.h"
#include "query/core/projects/appenvironment.h"
#include "tests/common/testutils.h"
#include "tests/query/orvaneenvloadfakes.h"
#include "tests/query/querytestutils.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QSignalSpy>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace querytest {

using tessaly::zel::zelqueryapi::MakeVariables;

class AppTree
{
public:
    AppTree()
    {
        tools = root.filePath(QStringLiteral("tools_5.50"));
        shellBin = tools + QStringLiteral("/velden-shell/bin");
        linkShellPrograms(tools);
        app = root.filePath(QStringLiteral("app"));
        QDir().mkpath(app);
    }

    QString path(const QString &relative) const
    {
        return relative.isEmpty() ? app : app + QLatin1Char('/') + relative;
    }

    void folder(const QString &relative) const { QDir().mkpath(path(relative)); }

    /// A makefile in the folder below the application whose get_app_info prints the lines
    /// (raw make text, $ already doubled where meant literally); extra text goes first.
    void makefile(const QString &relative, const QStringList &lines, const QByteArray &extra = QByteArray(),
                  const QString &name = QStringLiteral("Makefile")) const
    {
        QByteArray text = extra + "get_app_info:\n";
        for (const QString &line : lines)
            text += "\t$(info " + line.toUtf8() + ")\n";
        kvtest::writeFile(path(relative) + QLatin1Char('/') + name, text);
    }

    /// The lines of an application naming the projects.
    static QStringList applicationLines(const QString &projects)
    {
        return {QStringLiteral("ZEL_TYPE=APPLICATION"), QStringLiteral("ZEL_PROJECTS=") + projects,
                QStringLiteral("ZEL_QUERY=1"), QStringLiteral("ZEL_TOOLS_DIR=$(KV_TOOLS_PATHS)"),
                QStringLiteral("ZEL_BUILD_SUPPORT=fixture")};
    }

    /// The lines of a project; an empty type leaves ZEL_TYPE out (the older flow).
    static QStringList projectLines(const QString &type, const QString &appName = QStringLiteral("blinky"))
    {
        QStringList lines;
        if (!type.isEmpty())
            lines << QStringLiteral("ZEL_TYPE=") + type << QStringLiteral("ZEL_QUERY=1");
        lines << QStringLiteral("ZEL_TOOLS_DIR=$(KV_TOOLS_PATHS)") << QStringLiteral("ZEL_DEVICE=DEV1")
              << QStringLiteral("ZEL_SEARCH=") << QStringLiteral("ZEL_TARGET=$(value TARGET)")
              << QStringLiteral("ZEL_TOOLCHAIN=$(value TOOLCHAIN)") << QStringLiteral("ZEL_APP_NAME=") + appName
              << QStringLiteral("ZEL_LIBS=libs") << QStringLiteral("ZEL_DEPS=deps")
              << QStringLiteral("ZEL_WKS_SHARED_NAME=shared") << QStringLiteral("ZEL_WKS_SHARED_DIR=..")
              << QStringLiteral("ZEL_COMPONENTS=A B") << QStringLiteral("ZEL_TOOLS_MAKE=FALSE");
        return lines;
    }

    /// An application with typed projects in sub-folders.
    void typedApplication(const QStringList &projects) const
    {
        makefile(QString(), applicationLines(projects.join(QLatin1Char(' '))));
        for (const QString &project : projects)
            makefile(project, projectLines(QStringLiteral("PROJECT"), project));
    }

    /// Sets the file's modification time to now plus the seconds.
    static void touch(const QString &file, int seconds)
    {
        QFile f(file);
        f.open(QIODevice::ReadWrite);
        f.setFileTime(QDateTime::currentDateTimeUtc().addSecs(seconds), QFileDevice::FileModificationTime);
    }

    QTemporaryDir root;
    QString tools;
    QString shellBin;
    QString app;
};

/// One load of an application environment, waited for.
struct LoadRun
{
    explicit LoadRun(tessaly::zel::zelqueryapi::AppEnvironment &environment)
        : ready(&environment, &tessaly::zel::zelqueryapi::AppEnvironment::dataReady),
          failed(&environment, &tessaly::zel::zelqueryapi::AppEnvironment::errorOccurred),
          finished(&environment, &tessaly::zel::zelqueryapi::AppEnvironment::finishStep),
          verbose(&environment, &tessaly::zel::zelqueryapi::AppEnvironment::verboseOutput)
    {
    }
    /// Waits for the end; true when data was ready.
    bool wait()
    {
        for (int i = 0; i < 300 && ready.isEmpty() && failed.isEmpty(); ++i)
            ready.wait(100);
        return !ready.isEmpty() && failed.isEmpty();
    }
    /// The make runs (each ends with one finishStep).
    int makeRuns() const { return int(finished.size()); }

    QSignalSpy ready;
    QSignalSpy failed;
    QSignalSpy finished;
    QSignalSpy verbose;
};

} // namespace querytest
