/*
 * Opens clicked or requested URLs only when their scheme is http or https: isWebLink makes the
 * test, openWebLink hands passing URLs to the desktop and logs the rest, and openOnlyWebLinks
 * sends a text browser's clicks through it.
 */
#include "shared/widgets/weblinks.h"

#include "toolkit/core/logcategories.h"

#include <QDesktopServices>
#include <QTextBrowser>
#include <QUrl>

namespace tessaly::zel::shared_toolkit {

bool isWebLink(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

bool openWebLink(const QUrl &url)
{
    if (!isWebLink(url)) {
        qCWarning(lcLocal) << "Not opening the link" << url.toDisplayString();
        return false;
    }
    return QDesktopServices::openUrl(url);
}

void openOnlyWebLinks(QTextBrowser *browser)
{
    // With both switches off, a clicked anchor is not followed inside the browser and reaches only
    // the handler below.
    browser->setOpenLinks(false);
    browser->setOpenExternalLinks(false);
    QObject::connect(browser, &QTextBrowser::anchorClicked, browser, [](const QUrl &url) { openWebLink(url); });
}

} // namespace tessaly::zel::shared_toolkit
