#pragma once

#include "query/api/assetrequest.h"

#include <QDir>
#include <QList>
#include <QString>
#include <QUrl>

#include <memory>

namespace tessaly::zel::zelqueryapi {

class ISettings;
class ManifestDb;
class ManifestGroup;
class ManifestItem;
class QueryAPIErrorList;

/// One requested asset as the query layer reads it from asset files (".zel", ".zelx") and makes
/// it from manifest items: repository, commit and the place of its working copy. Immutable once
/// handed out; shared through std::shared_ptr.
class ZelAssetRequest : public AssetRequest
{
public:
    /// The root folder a location path is relative to.
    enum LocationKind : int {
        Local = 0,
        Shared = 1,
        Global = 2,
        Absolute = 3,
        Project = 4,
    };

    /// repoName is the URL's repository name; one leading "/" of the path is dropped unless
    /// the kind is Absolute.
    ZelAssetRequest(const QUrl &url, const QString &commit, const QString &name, int locationKind,
                    const QString &locationPath, bool direct);
    /// Reads kind, name and path from the location text; throws std::invalid_argument when it
    /// names no asset.
    ZelAssetRequest(const QUrl &url, const QString &commit, const QString &location, bool direct);

    static const QString &localToken();
    static const QString &assetRepoToken();
    static const QString &globalToken();
    static const QString &absoluteToken();

    /// The request of the location text; empty when the location names no asset.
    static std::shared_ptr<ZelAssetRequest> create(const QString &urlText, const QString &commit,
                                                   const QString &location, bool direct);
    /// The request of a manifest item; empty when the item's prefix, name or commit would
    /// lead the target outside its root.
    static std::shared_ptr<ZelAssetRequest> fromManifestItem(const std::shared_ptr<const ManifestItem> &item,
                                                             int locationKind, bool direct);
    /// An Absolute, indirect request of the item at the path.
    static std::shared_ptr<ZelAssetRequest> fromManifestItemAt(const std::shared_ptr<const ManifestItem> &item,
                                                               const QString &locationPath);
    /// The request of an asset file; empty with one error in the list on failure. Files that
    /// came with downloaded content (downloaded true) may not name an absolute location.
    static std::shared_ptr<ZelAssetRequest> fromZelFile(const QString &path, bool direct, QueryAPIErrorList &errors,
                                                        bool downloaded = false);

    static int locationKindFromText(const QString &text);
    /// The asset name of the location text; empty when it names none.
    static QString nameFromLocation(int kind, const QString &text);
    QString locationPathFromText(const QString &text) const;
    QString locationKindName() const;
    static QString fileExtension(bool zelx);

    /// A copy whose path moves between the per-version place and the local place.
    std::shared_ptr<ZelAssetRequest> withLocationKind(int kind) const;
    virtual std::shared_ptr<ZelAssetRequest> clone() const;

    const QString &repoName() const { return m_repoName; }
    const QString &name() const { return m_name; }
    bool direct() const { return m_direct; }
    const QString &locationPath() const { return m_locationPath; }
    const QString &sourceFile() const { return m_sourceFile; }

    bool isBspAsset() const;
    /// repoName without a leading "TARGET_".
    QString targetName() const;
    QString displayText() const;
    /// False when the location path, once cleaned, would leave its root (".." segments or an
    /// absolute path for a relative kind, or a name that is no plain folder name).
    bool isContained() const;

    // AssetRequest
    QString assetName() const override { return m_repoName; }
    QUrl url() const override { return m_url; }
    QString commit() const override { return m_commit; }
    bool isDirect() const override { return m_direct; }
    int locationKind() const override { return m_locationKind; }
    bool matches(const AssetRequest &other) const override;
    /// The root of the kind, "/" and the location path; empty for an unknown kind or a path
    /// that leaves its root.
    QString targetPath(const QDir &project, const QDir &local, const QDir &shared, const QDir &global,
                       const std::shared_ptr<ISettings> &settings) const override;
    std::shared_ptr<ManifestItem> findManifestItem(const std::shared_ptr<ManifestDb> &db) const override;
    std::shared_ptr<AssetRequest> derive(const QString &urlText, const QString &commit) const override;

    QString targetParentPath(const QDir &project, const QDir &local, const QDir &shared, const QDir &global,
                             const std::shared_ptr<ISettings> &settings) const;
    QString targetDirName(const QDir &project, const QDir &local, const QDir &shared, const QDir &global,
                          const std::shared_ptr<ISettings> &settings) const;
    std::shared_ptr<ManifestGroup> findManifestGroup(const std::shared_ptr<ManifestDb> &db) const;
    QUrl resolvedUrl(const std::shared_ptr<ManifestDb> &db) const;

    /// The asset file's line without its line feed.
    QString toZelLine(const std::shared_ptr<ManifestDb> &db) const;
    /// Writes "<repoName>.zel" (or ".zelx") into the folder (made when missing) through the checked
    /// writer; the file must lie inside the owner folder (the folder itself when none is given).
    void writeZelFile(const std::shared_ptr<ManifestDb> &db, const QDir &directory, bool zelx,
                      QueryAPIErrorList &errors, const QString &ownerFolder = QString()) const;
    void removeZelFile(const QDir &directory, bool zelx, QueryAPIErrorList &errors) const;

private:
    QString m_repoName;
    QString m_name;
    QUrl m_url;
    QString m_commit;
    bool m_direct = false;
    int m_locationKind = Project;
    QString m_locationPath;
    QString m_sourceFile;
};

/// The requests of every ".zelx" file below the folder, ordered by name (a later file of the
/// same name wins); false with an empty list when any file fails. Absolute locations are
/// refused: these files come with downloaded content.
bool readZelxFiles(const QDir &directory, QList<std::shared_ptr<ZelAssetRequest>> &requests,
                   QueryAPIErrorList &errors);
bool readZelxFiles(const QDir &directory, QList<std::shared_ptr<const ZelAssetRequest>> &requests,
                   QueryAPIErrorList &errors);
/// The same over ".zelx" paths already listed, in the order of the list.
bool readZelxFiles(const QStringList &paths, QList<std::shared_ptr<const ZelAssetRequest>> &requests,
                   QueryAPIErrorList &errors);

/// The manifest group the request names: for a "zel:" URL the group of the id after it, else
/// the group of the request's repository name; empty without a database or a match.
std::shared_ptr<ManifestGroup> resolveZelSchemeUrl(const AssetRequest &request, const std::shared_ptr<ManifestDb> &db);

/// The requests of the direct dependencies recorded for the request's version; a missing
/// dependency is reported and left out.
QList<std::shared_ptr<AssetRequest>> expandAssetDependencies(const AssetRequest &request,
                                                             const std::shared_ptr<ManifestDb> &db,
                                                             QueryAPIErrorList &errors);

} // namespace tessaly::zel::zelqueryapi
