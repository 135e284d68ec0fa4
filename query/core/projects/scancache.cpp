#include "query/core/projects/scancache.h"

#include "toolkit/core/kvinputfile.h"

#include <QDir>
#include <QDirIterator>

#include <algorithm>
#include <utility>
#include <vector>

namespace tessaly::zel::zelqueryapi {

using velden::config_toolkit::KvInputFile;
using velden::config_toolkit::KvResultOrError;
namespace kvinputbound = velden::config_toolkit::kvinputbound;

QFileInfoList ScanCache::entries(const QString &dir)
{
    auto it = m_entries.constFind(dir);
    if (it != m_entries.cend())
        return *it;
    QFileInfoList others;
    const QFileInfoList found = listFolder(dir, &others);
    for (const QFileInfo &entry : found)
        m_infos.insert(entry.filePath(), entry);
    for (const QFileInfo &entry : std::as_const(others))
        m_infos.insert(entry.filePath(), entry);
    const QString root = dir.size() > 1 && dir.endsWith(QLatin1Char('/')) ? dir.chopped(1) : dir;
    if (!root.isEmpty())
        m_listed.insert(root);
    m_entries.insert(dir, found);
    return found;
}

QFileInfoList ScanCache::listFolder(const QString &dir, QFileInfoList *others)
{
    // A QDir lists through its name filter "*", a pattern that each listing would compile anew
    // and match against every name; the iterator lists without one. The sort is QDir's: the
    // lower-cased names compared, names equal but for case in the order they were read.
    QString path = dir;
    if (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    std::vector<std::pair<QString, QFileInfo>> named;
    QDirIterator it(path.isEmpty() ? QStringLiteral(".") : path,
                    QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        QFileInfo entry = it.nextFileInfo();
        // What QDir counts as a system entry, tested as it tests it.
        const bool link = entry.isSymLink();
        if (!(entry.isFile() || entry.isDir() || link) || (link && !entry.exists())) {
            if (others)
                others->append(std::move(entry));
            continue;
        }
        QString key = entry.fileName().toLower();
        named.emplace_back(std::move(key), std::move(entry));
    }
    std::stable_sort(named.begin(), named.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QFileInfoList found;
    found.reserve(qsizetype(named.size()));
    for (auto &entry : named)
        found.append(std::move(entry.second));
    return found;
}

std::optional<QFileInfo> ScanCache::listed(const QString &path) const
{
    if (m_missing.contains(path))
        return QFileInfo();
    if (const auto it = m_infos.constFind(path); it != m_infos.cend())
        return *it;
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return std::nullopt;
    const QStringView name = QStringView(path).sliced(slash + 1);
    // A listing shows no "." and "..", which are there all the same.
    if (name.isEmpty() || name == u"." || name == u"..")
        return std::nullopt;
    if (!m_listed.contains(slash == 0 ? QStringLiteral("/") : path.left(slash)))
        return std::nullopt;
    return QFileInfo();
}

QFileInfo ScanCache::status(const QString &path)
{
    if (std::optional<QFileInfo> known = listed(path))
        return *std::move(known);
    QFileInfo found = info(path);
    return m_missing.contains(path) ? QFileInfo() : found;
}

bool ScanCache::exists(const QString &path)
{
    return status(path).exists();
}

bool ScanCache::isFile(const QString &path)
{
    return status(path).isFile();
}

bool ScanCache::isDir(const QString &path)
{
    return status(path).isDir();
}

QFileInfo ScanCache::info(const QString &path)
{
    auto it = m_infos.constFind(path);
    if (it == m_infos.cend()) {
        QFileInfo made(path);
        // The status is taken now, once, for every later question.
        if (!made.exists())
            m_missing.insert(path);
        it = m_infos.insert(path, made);
    }
    return *it;
}

ScanCache::FileRead ScanCache::read(const QString &path)
{
    auto it = m_reads.constFind(path);
    if (it != m_reads.cend())
        return *it;
    FileRead result;
    // The files read here are "props.json" files of assets and BSPs, which may come from anywhere.
    KvInputFile file(path, kvinputbound::kProperties);
    if (file.isOpen()) {
        KvResultOrError<QByteArray> bytes = file.readAll();
        result.opened = bytes.hasValue();
        if (result.opened)
            result.bytes = std::move(bytes).value();
    }
    if (!result.opened)
        result.errorString = file.reason();
    m_reads.insert(path, result);
    return result;
}

ScanCache::JsonRead ScanCache::json(const QString &path)
{
    auto it = m_json.constFind(path);
    if (it != m_json.cend())
        return *it;
    JsonRead result;
    result.document = QJsonDocument::fromJson(read(path).bytes, &result.error);
    m_json.insert(path, result);
    return result;
}

void ScanCache::clear()
{
    m_entries.clear();
    m_listed.clear();
    m_missing.clear();
    m_infos.clear();
    m_reads.clear();
    m_json.clear();
}

} // namespace tessaly::zel::zelqueryapi
