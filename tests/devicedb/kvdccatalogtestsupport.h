/*
 * Test helpers for catalog tests: FolderPathUtils answers an IKvLocalPathUtils folder query from
 * folders registered with add, and answers every other query with empty or successful results.
 * CatalogLibrary writes part folders into a QTemporaryDir: info.xml, studio, lodra, qspi and
 * module views, and props.json at the library root. A test first writes its files with
 * CatalogLibrary, then registers the folders with add, and then hands the path utilities to the
 * code under test.
 */
#pragma once

#include "tests/devicedb/kvstudioviewtestsupport.h"
#include "toolkit/core/kvlibraryfolder.h"
#include "toolkit/core/kvpathutils.h"

#include <QDir>
#include <QHash>
#include <QTemporaryDir>

namespace kvdevicedbtest {

using velden::config_toolkit::KvLibraryFolder;
using velden::config_toolkit::KvLibraryFolderKind;

/// Library folders by kind, as a design's path utilities give them.
class FolderPathUtils : public velden::config_toolkit::IKvLocalPathUtils
{
public:
    /// Adds a folder of the kind, of the library at the root.
    void add(int kind, const QString &folder, const QString &libraryRoot)
    {
        // Each folder gets version 1 for both the folder and the library, and the library name
        // "lib"; folders are appended, so several folders of one kind keep the order in which they
        // were added.
        m_folders[kind].append(KvLibraryFolder(kind, QDir(folder), velden::config_toolkit::KvVersion(1),
                                               QDir(libraryRoot), QStringLiteral("lib"),
                                               velden::config_toolkit::KvVersion(1)));
    }

    // The tool lookups give an empty folder and an empty executable name rather than an error.
    velden::config_toolkit::KvResultOrError<QDir> toolFolder(const QString &) const override { return QDir(); }
    velden::config_toolkit::KvResultOrError<QString> toolExecutable(const QString &) const override
    {
        return QString();
    }
    int kind() const override { return 0; }
    QStringList libraryDescriptions() const override { return {}; }
    // m_paths is never filled, so this is always an empty list.
    const QStringList &libraryPaths() const override { return m_paths; }
    const QList<KvLibraryFolder> &folders(int folderKind) const override
    {
        // The static empty list lets an unknown kind return a reference that stays valid after the
        // call.
        static const QList<KvLibraryFolder> none;
        const auto found = m_folders.constFind(folderKind);
        return found == m_folders.cend() ? none : found.value();
    }
    // The start version is returned unchanged, as if no newer folder exists.
    velden::config_toolkit::KvVersion newestFolderVersion(int,
                                                          const velden::config_toolkit::KvVersion &start) const override
    {
        return start;
    }
    // Visits no files.
    void forEachFile(int, const QStringList &, const std::function<void(const QFileInfo &)> &) const override {}
    velden::config_toolkit::KvErrorInfo checkNotOlderThanSupported() const override
    {
        return velden::config_toolkit::KvErrorInfo::success();
    }
    velden::config_toolkit::KvErrorInfo checkNotNewerThanSupported() const override
    {
        return velden::config_toolkit::KvErrorInfo::success();
    }

private:
    // Keyed by folder kind; the kind is also stored inside each KvLibraryFolder.
    QHash<int, QList<KvLibraryFolder>> m_folders;
    QStringList m_paths;
};

/// A device library written by the test into a temporary folder: part folders marked by
/// info.xml, their view folders, and the library's props.json.
class CatalogLibrary
{
public:
    // m_dir is declared before m_root, so the temporary folder exists before its path is read
    // here; cleanPath removes doubled separators.
    explicit CatalogLibrary(const QString &name = QStringLiteral("lib"))
        : m_root(QDir::cleanPath(m_dir.path() + QLatin1Char('/') + name))
    {
        // Creates the library root inside the temporary folder.
        QDir().mkpath(m_root);
    }

    const QString &root() const { return m_root; }
    // Joins with '/' without cleaning, so relative paths must not start with a separator.
    QString path(const QString &relative) const { return m_root + QLatin1Char('/') + relative; }

    /// info.xml with the given "part" text in the folder.
    void info(const QString &relative, const QByteArray &partText = "true") const
    {
        // partText defaults to "true" and is placed as the text of the part element.
        infoFile(relative, "<?xml version=\"1.0\"?>\n<info><part>" + partText + "</part></info>\n");
    }
    void infoFile(const QString &relative, const QByteArray &bytes) const
    {
        // Takes raw bytes so a test can also write info files that are not well formed.
        kvtest::writeFile(path(relative) + QStringLiteral("/info.xml"), bytes);
    }
    void studio(const QString &relative, const QByteArray &body = QByteArray()) const
    {
        // The body is wrapped by viewXml into studio/view.xml of the part folder.
        kvtest::writeFile(path(relative) + QStringLiteral("/studio/view.xml"), viewXml(body));
    }
    void lodra(const QString &relative, const QByteArray &body = QByteArray()) const
    {
        // Same as studio but under lodra/ and with the lodra view schema name.
        kvtest::writeFile(path(relative) + QStringLiteral("/lodra/view.xml"), viewXml(body, "kvlodraview_v1"));
    }
    void qspi(const QString &relative) const
    {
        kvtest::writeFile(path(relative) + QStringLiteral("/qspi/view.xml"), viewXml("", "kvqspiview_v1"));
    }
    void module(const QString &relative, const QByteArray &components, const QByteArray &rest = QByteArray()) const
    {
        // The module name is the last path segment, so "modules/SOM" is named SOM. Package, layout
        // and position are fixed, and rest follows the closing Module element, where callers put
        // the Parameters element.
        kvtest::writeFile(path(relative) + QStringLiteral("/module/view.xml"),
                          viewXml("<Module name=\"" + QFileInfo(relative).fileName().toUtf8()
                                      + "\" package=\"P\" layout=\"GRID\" x=\"1\" y=\"1\">" + components
                                      + "</Module>" + rest,
                                  "kvmoduleview_v1"));
    }
    /// A part folder holding a device: info.xml, studio and lodra views.
    void device(const QString &relative, const QByteArray &studioBody = QByteArray()) const
    {
        // A device gets info.xml, the given studio body and an empty lodra view, so it has both
        // views.
        info(relative);
        studio(relative, studioBody);
        lodra(relative);
    }
    void props(const QByteArray &json) const { kvtest::writeFile(path(QStringLiteral("props.json")), json); }

private:
    // QTemporaryDir deletes the folder and everything in it when the library is destroyed.
    QTemporaryDir m_dir;
    QString m_root;
};

} // namespace kvdevicedbtest
