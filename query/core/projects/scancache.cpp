#include "query/core/projects/scancache.h"

#include <QDir>
#include <QFile>

namespace tessaly::zel::zelqueryapi {

QFileInfoList ScanCache::entries(const QString &dir)
{
    auto it = m_entries.constFind(dir);
    if (it != m_entries.cend())
        return *it;
    const QFileInfoList found = QDir(dir).entryInfoList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot,
                                                        QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo &entry : found)
        m_infos.insert(entry.filePath(), entry);
    m_entries.insert(dir, found);
    return found;
}

QFileInfo ScanCache::info(const QString &path)
{
    auto it = m_infos.constFind(path);
    if (it == m_infos.cend()) {
        QFileInfo made(path);
        // The status is taken now, once, for every later question.
        made.exists();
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
    QFile file(path);
    result.opened = file.open(QIODevice::ReadOnly);
    if (result.opened)
        result.bytes = file.readAll();
    else
        result.errorString = file.errorString();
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
    m_infos.clear();
    m_reads.clear();
    m_json.clear();
}

} // namespace tessaly::zel::zelqueryapi
