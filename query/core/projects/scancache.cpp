#include "query/core/projects/scancache.h"

#include "toolkit/core/kvinputfile.h"

#include <QDir>

#include <utility>

namespace tessaly::zel::zelqueryapi {

using velden::config_toolkit::KvInputFile;
using velden::config_toolkit::KvResultOrError;
namespace kvinputbound = velden::config_toolkit::kvinputbound;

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
    m_infos.clear();
    m_reads.clear();
    m_json.clear();
}

} // namespace tessaly::zel::zelqueryapi
