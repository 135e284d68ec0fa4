/*
 * Registers itself as the handler for the given URL schemes, so each URL opened through
 * QDesktopServices is appended to opened, and unregisters those schemes on destruction.
 */
#include "tests/common/kvurlrecorder.h"

#include <QDesktopServices>

namespace kvtest {

UrlRecorder::UrlRecorder(QStringList schemes) : m_schemes(std::move(schemes))
{
    for (const QString &scheme : m_schemes)
        QDesktopServices::setUrlHandler(scheme, this, "record");
}

UrlRecorder::~UrlRecorder()
{
    for (const QString &scheme : m_schemes)
        QDesktopServices::unsetUrlHandler(scheme);
}

void UrlRecorder::record(const QUrl &url)
{
    opened.append(url);
}

} // namespace kvtest
