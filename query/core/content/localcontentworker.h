#pragma once

#include "query/api/ilocalcontentstorage.h"
#include "query/api/queryapierrorlist.h"
#include "query/api/zelcanceltoken.h"

#include <QDir>
#include <QList>
#include <QObject>
#include <QUrl>

#include <atomic>

QT_BEGIN_NAMESPACE
class QFileInfo;
QT_END_NAMESPACE

namespace tessaly::zel::zelqueryapi {

/// Removes mirrors of the local content storage on the storage's worker thread. Each removal
/// renames the entry to a fresh ".tmp" name first, so that an interrupted one never leaves a
/// half mirror under its own name. Touches only its own folder copy and error list.
class LocalContentWorker : public QObject
{
    Q_OBJECT
public:
    explicit LocalContentWorker(const QDir &directory);
    ~LocalContentWorker() override;

    /// From any thread: the walk in hand ends after its current entry, as on a cancel.
    void stop() { m_stopping = true; }

signals:
    void complete(tessaly::zel::zelqueryapi::QueryAPIErrorList errors, QList<QUrl> succeeded, QList<QUrl> failed);

public slots:
    void deleteRepos(tessaly::zel::zelqueryapi::ILocalContentStorage::url_list_t assets,
                     tessaly::zel::zelqueryapi::ZelCancelToken::ptr_t cancelToken);
    void deleteAllRepos(tessaly::zel::zelqueryapi::ZelCancelToken::ptr_t cancelToken);

private:
    bool removePath(const QFileInfo &fileInfo);
    bool removeTemporaryLeftovers(const QDir &dir, int levels);
    /// Adds "Operation canceled" when the token is canceled or the worker is stopping.
    bool canceled(const ZelCancelToken::ptr_t &cancelToken);
    QDir gitDirectory() const;

    QDir m_directory;
    QueryAPIErrorList errors;
    std::atomic<bool> m_stopping{false};
};

} // namespace tessaly::zel::zelqueryapi
