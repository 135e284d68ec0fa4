#pragma once

// A project tree written into a temporary folder, and the project over it:
//   <root>/app/proj            the project (its own application root unless said otherwise)
//   <root>/app/proj/deps, libs the folders of the direct and indirect asset files
//   <root>/shared, <root>/global

#include "query/api/queryapierrorlist.h"
#include "query/core/projects/zelprojectinfo.h"
#include "tests/common/testutils.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace querytest {

class ProjectTree
{
public:
    ProjectTree()
    {
        project = root.filePath(QStringLiteral("app/proj"));
        QDir().mkpath(project + QStringLiteral("/deps"));
        QDir().mkpath(project + QStringLiteral("/libs"));
    }

    /// The absolute path of the entry below the project.
    QString path(const QString &relative) const { return project + QLatin1Char('/') + relative; }
    /// Writes a file below the project.
    void file(const QString &relative, const QByteArray &text = QByteArray()) const
    {
        kvtest::writeFile(path(relative), text);
    }
    void folder(const QString &relative) const { QDir().mkpath(path(relative)); }
    /// An asset file below the project naming the repository, commit and location.
    void assetFile(const QString &relative, const QString &repo, const QString &location,
                   const QString &commit = QStringLiteral("c1")) const
    {
        file(relative, QStringLiteral("https://git.example/%1.git#%2#%3\n").arg(repo, commit, location).toUtf8());
    }
    /// A BSP folder "TARGET_<name>" below the project with its make file and properties.
    void bsp(const QString &relative, const QByteArray &props = "{}") const
    {
        file(relative + QStringLiteral("/bsp.mk"));
        file(relative + QStringLiteral("/props.json"), props);
    }

    /// The project with its folders set, the target "B" and the given kind.
    std::shared_ptr<tessaly::zel::zelqueryapi::ZelProjectInfo>
    make(int appKind = 1, bool applicationRoot = true,
         std::shared_ptr<tessaly::zel::zelqueryapi::AppInfo> app = nullptr) const
    {
        using namespace tessaly::zel::zelqueryapi;
        auto info = std::make_shared<ZelProjectInfo>(std::move(app), QDir(project), appKind, applicationRoot);
        info->setDepsDir(QDir(path(QStringLiteral("deps"))));
        info->setLibsDir(QDir(path(QStringLiteral("libs"))));
        info->setSharedDir(QDir(root.filePath(QStringLiteral("shared"))));
        info->setGlobalDir(QDir(root.filePath(QStringLiteral("global"))));
        info->setBspsRoot(QDir(appKind == 1 ? project : root.filePath(QStringLiteral("app/bsps"))));
        info->setTarget(QStringLiteral("B"));
        return info;
    }

    /// The paths of the entries relative to the project, in order.
    QStringList relative(const QList<QFileInfo> &entries) const
    {
        QStringList out;
        const QDir base(project);
        for (const QFileInfo &entry : entries)
            out.append(base.relativeFilePath(entry.absoluteFilePath()));
        return out;
    }

    QTemporaryDir root;
    QString project;
};

} // namespace querytest
