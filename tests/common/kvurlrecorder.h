#pragma once

#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>

namespace kvtest {

/// Takes the addresses that QDesktopServices is handed for the schemes (file, http and
/// https by default) instead of opening them, while it lives.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    explicit UrlRecorder(QStringList schemes = {QStringLiteral("file"), QStringLiteral("http"),
                                                QStringLiteral("https")});
    ~UrlRecorder() override;
    UrlRecorder(const UrlRecorder &) = delete;
    UrlRecorder &operator=(const UrlRecorder &) = delete;

    QList<QUrl> opened;

public slots:
    void record(const QUrl &url);

private:
    QStringList m_schemes;
};

} // namespace kvtest
