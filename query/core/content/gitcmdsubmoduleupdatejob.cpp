#include "query/core/content/gitcmdsubmoduleupdatejob.h"

#include "query/core/content/gitpathchecks.h"

#include <git2.h>

#include <QFileInfo>
#include <QMap>

namespace tessaly::zel::zelqueryapi {

namespace {

// The library for the life of the object; the manager keeps it initialised anyway.
struct LibraryUse
{
    LibraryUse() { git_libgit2_init(); }
    ~LibraryUse() { git_libgit2_shutdown(); }
    LibraryUse(const LibraryUse &) = delete;
    LibraryUse &operator=(const LibraryUse &) = delete;
};

// The "submodule.<name>.url" values of a configuration by name; false when it cannot be read.
bool collectSubmoduleUrls(git_config *config, QMap<QString, QString> &urls)
{
    const auto collect = [](const git_config_entry *entry, void *payload) -> int {
        const QString key = QString::fromUtf8(entry->name);
        // The name between "submodule." and ".url" may hold dots of its own.
        const QString name = key.mid(10, key.size() - 10 - 4);
        static_cast<QMap<QString, QString> *>(payload)->insert(name, QString::fromUtf8(entry->value));
        return 0;
    };
    return git_config_foreach_match(config, "^submodule\\..+\\.url$", collect, &urls) == 0;
}

// The URLs git would fetch the submodules of the working tree from; false when unknown.
bool submoduleFetchUrls(const QString &workingDirectory, QStringList &result)
{
    const LibraryUse library;
    git_repository *repository = nullptr;
    if (git_repository_open(&repository, workingDirectory.toUtf8().constData()) < 0)
        return false;
    git_config *configured = nullptr;
    git_config *declared = nullptr;
    QMap<QString, QString> configuredUrls;
    QMap<QString, QString> declaredUrls;
    const QByteArray modulesFile = (workingDirectory + QStringLiteral("/.gitmodules")).toUtf8();
    bool known = git_repository_config_snapshot(&configured, repository) == 0
                 && collectSubmoduleUrls(configured, configuredUrls);
    if (known && QFileInfo::exists(QString::fromUtf8(modulesFile)))
        known = git_config_open_ondisk(&declared, modulesFile.constData()) == 0
                && collectSubmoduleUrls(declared, declaredUrls);
    git_config_free(declared);
    git_config_free(configured);
    git_repository_free(repository);
    if (!known)
        return false;
    for (auto it = declaredUrls.cbegin(); it != declaredUrls.cend(); ++it)
        result.append(configuredUrls.value(it.key(), it.value()));
    return true;
}

// The local path a submodule URL names, or empty for anything else (remote URLs, relative
// URLs, escapes git might decode differently).
QString localPathOfUrl(const QString &url)
{
    QString path = url;
    if (path.startsWith(QLatin1String("file://")))
        path = path.mid(7);
    if (!path.startsWith(QLatin1Char('/')) || path.contains(QLatin1Char('%')))
        return QString();
    return path;
}

} // namespace

GitCmdSubmoduleUpdateJob::GitCmdSubmoduleUpdateJob(const QDir &workingDirectory, int informationLevel,
                                                   ZelCancelToken::ptr_t cancelToken,
                                                   std::shared_ptr<ISettings> settings)
    : GitCmdJob(workingDirectory, informationLevel, std::move(cancelToken), std::move(settings))
{
}

bool GitCmdSubmoduleUpdateJob::allowsFileProtocol() const
{
    if (m_mirrorRoot.isEmpty() || !QDir::isAbsolutePath(m_mirrorRoot))
        return false;
    QStringList urls;
    if (!submoduleFetchUrls(workingDirectory().absolutePath(), urls))
        return false;
    for (const QString &url : std::as_const(urls)) {
        const QString path = localPathOfUrl(rewrittenUrl(url));
        if (path.isEmpty() || !liesBelow(m_mirrorRoot, path))
            return false;
    }
    return true;
}

QStringList GitCmdSubmoduleUpdateJob::commandLine() const
{
    QStringList arguments = commandPrefix() + urlRewriteArguments();
    if (allowsFileProtocol())
        arguments << QStringLiteral("-c") << QStringLiteral("protocol.file.allow=always");
    arguments << QStringLiteral("submodule") << QStringLiteral("update") << QStringLiteral("--init")
              << QStringLiteral("--force");
    return arguments;
}

} // namespace tessaly::zel::zelqueryapi
