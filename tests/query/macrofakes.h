/*
 * Test doubles for the BSP, project, application and environment interfaces that the
 * pseudo-variable evaluator reads, with public fields a test sets before a case runs. FakeProject
 * answers its file searches by walking the real folders under its path, its asset roots or its BSP
 * folder. On each walk it adds its preset problems to the caller's error list and returns the
 * matches sorted by absolute path. FakeApp reports its projects' folders. FakeEnv hands out the
 * application only after load has set both the pointer and the APP_INFO flag, and throws
 * otherwise.
 */
#pragma once

// Small fakes of the environment, application and project that the pseudo-variable evaluator
// reads, working over real folders.

#include "query/api/appinfo.h"
#include "query/api/bspinstance.h"
#include "query/api/iorvaneenv.h"
#include "query/api/projectinfo.h"
#include "query/api/queryapierrorlist.h"
#include "query/core/appprojectdataset.h"
#include "tests/query/stuborvaneenv.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <stdexcept>

namespace querytest {

using namespace tessaly::zel::zelqueryapi;

/// Creates the file (and its folders) with the text.
inline bool writeFile(const QString &path, const QByteArray &text = QByteArray())
{
    // The folders are made first because QFile cannot create a file whose parent folders are
    // missing; if mkpath fails, the open below fails and the function returns false.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // Returns true only if the file opened and every byte was written. Truncate makes a rewrite
    // replace the old content, so with the default empty text this creates the file or empties it.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

// A BSP whose folder is fixed when it is built; FakeProject searches below that folder for BSP
// scopes and leaves it out of project scopes.
class FakeBsp : public BspInstance
{
public:
    explicit FakeBsp(const QString &path) : m_directory(path) {}
    QDir directory() const override { return m_directory; }

private:
    QDir m_directory;
};

class FakeProject : public ProjectInfo
{
public:
    QDir directory() const override { return QDir(path); }
    QString target() const override { return targetName; }
    QString device() const override { return deviceName; }
    QStringList additionalDevices() const override { return extraDevices; }
    QStringList mpnList() const override { return mpns; }
    int dataKind() const override { return kind; }
    std::shared_ptr<const AppProjectDataSet> makeVariables() const override { return variables; }
    std::shared_ptr<BspInstance> bspInstance() const override { return bsp; }
    QString deviceDbPath() const override { return deviceDb; }
    // Appends one QDir per library path without clearing the caller's list, and returns
    // libraryKind whatever was appended, so a test can report a kind with no folders, or folders
    // with any kind.
    int findDeviceSupportLibraries(QList<QDir> &directories) const override
    {
        for (const QString &library : libraries)
            directories.append(QDir(library));
        return libraryKind;
    }

    // Searches the project folder first, then each asset root. Results are sorted within each
    // group but not across the whole list, and a file reachable from two roots appears twice.
    QList<QFileInfo> searchFiles(const QRegularExpression &pattern, QueryAPIErrorList &errors) const override
    {
        QList<QFileInfo> found = search(path, QString(), pattern, errors);
        for (const QString &root : assetRoots)
            found += search(root, QString(), pattern, errors);
        return found;
    }
    QList<std::shared_ptr<AssetRequest>> assetRequests() const override { return requests; }
    QList<QDir> targetDirectories() const override { return targets; }
    QList<QFileInfo> bspSearchRoots(const QRegularExpression &pattern, QueryAPIErrorList &errors) const override
    {
        // Without a BSP the result is empty, and because search is not called, problems are not
        // added to errors.
        return bsp ? search(bsp->directory().absolutePath(), QString(), pattern, errors) : QList<QFileInfo>();
    }
    QList<QFileInfo> projectSearchRoots(const QRegularExpression &pattern, QueryAPIErrorList &errors) const override
    {
        // Leaves out everything under the BSP folder, so a BSP nested in the project (TARGET_X in
        // the handler tests) is not also found as project content; with no BSP the empty exclusion
        // turns the check off.
        return search(path, bsp ? bsp->directory().absolutePath() : QString(), pattern, errors);
    }

    QString path;
    // These defaults appear in the handler tests' expected text: DEV1 as the DEVICE output and TGT
    // in the missing-BSP message.
    QString targetName = QStringLiteral("TGT");
    QString deviceName = QStringLiteral("DEV1");
    QStringList extraDevices;
    QStringList mpns;
    int kind = 1;
    std::shared_ptr<const AppProjectDataSet> variables;
    std::shared_ptr<BspInstance> bsp;
    QString deviceDb;
    // With NoSupportLibraries as the default, the library lookup reports no kind unless a test
    // sets one.
    int libraryKind = NoSupportLibraries;
    QStringList libraries;
    QStringList assetRoots;
    QList<std::shared_ptr<AssetRequest>> requests;
    QList<QDir> targets;
    /// Added to the error list by every search.
    QueryAPIErrorList problems;

private:
    // Files (hidden ones too) below root whose name contains a match, in path order.
    QList<QFileInfo> search(const QString &root, const QString &excluded, const QRegularExpression &pattern,
                            QueryAPIErrorList &errors) const
    {
        // Every call adds all of problems again, so an evaluation that searches twice sees the
        // same problems twice.
        errors.addAll(problems);
        QList<QFileInfo> found;
        // Files only, hidden ones included, recursing into subfolders; folders themselves are
        // never matched.
        QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo info(it.next());
            // The appended slash stops a sibling such as TARGET_X2 from being excluded along with
            // TARGET_X.
            if (!excluded.isEmpty() && info.absoluteFilePath().startsWith(excluded + QLatin1Char('/')))
                continue;
            // The pattern is tested unanchored against the file name alone, so 'main' matches
            // src/main.c, but a pattern that names only a folder never matches.
            if (pattern.match(info.fileName()).hasMatch())
                found.append(info);
        }
        // Sorting removes any dependence on the directory iteration order, so a multiple-match
        // message lists paths in a fixed order, e.g. src/main.c before src/util.c.
        std::sort(found.begin(), found.end(), [](const QFileInfo &a, const QFileInfo &b) {
            return a.absoluteFilePath() < b.absoluteFilePath();
        });
        return found;
    }
};

// An application whose folder and project list are public fields; toolsDirectory and buildSupport
// always answer empty.
class FakeApp : public AppInfo
{
public:
    QDir directory() const override { return QDir(path); }
    QList<std::shared_ptr<ProjectInfo>> projects() const override { return projectList; }
    int dataKind() const override { return kind; }
    // Collects each project's directory in list order, so the result always follows projectList,
    // including when it is empty.
    QList<QDir> projectDirectories() const override
    {
        QList<QDir> dirs;
        for (const auto &project : projectList)
            dirs.append(project->directory());
        return dirs;
    }
    QString toolsDirectory() const override { return QString(); }
    QString buildSupport() const override { return QString(); }

    QString path;
    QList<std::shared_ptr<ProjectInfo>> projectList;
    int kind = 1;
};

// An environment whose loaded state is the loaded flags plus app. packDb always throws, so any
// evaluation that reaches the pack database fails instead of getting one.
class FakeEnv : public StubOrvaneEnv
{
public:
    std::shared_ptr<IOrvanePackDb> packDb() override { throw std::runtime_error("no packs"); }
    // True only when every requested flag is already set in loaded.
    bool isLoaded(const LoadFlags &flags) const override { return containsAll(loaded, flags); }
    const QString &resolvedToolsDir() const override { return toolsDir; }
    std::shared_ptr<AppInfo> appInfo() override
    {
        // The pointer and the APP_INFO flag are both needed: setting app alone, or only the flag,
        // still throws.
        if (!app || !containsAll(loaded, LoadFlags::APP_INFO))
            throw std::runtime_error("The Application Information was not loaded successfully");
        return app;
    }

    /// Makes the application the loaded one.
    void load(const std::shared_ptr<AppInfo> &application)
    {
        app = application;
        // Adds APP_INFO to the flags already set instead of replacing them.
        loaded = loaded | LoadFlags::APP_INFO;
    }

    LoadFlags loaded = LoadFlags::NONE;
    QString toolsDir;
    std::shared_ptr<AppInfo> app;
};

} // namespace querytest
