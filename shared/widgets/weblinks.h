#pragma once

class QTextBrowser;
class QUrl;

namespace tessaly::zel::shared_toolkit {

/// An http or https URL (scheme compared without regard to case).
bool isWebLink(const QUrl &url);
/// Opens a web link in the desktop's browser; any other URL is refused and logged. False when
/// it was not opened.
bool openWebLink(const QUrl &url);
/// The browser stops following links itself and opens only web links in the desktop's browser.
void openOnlyWebLinks(QTextBrowser *browser);

} // namespace tessaly::zel::shared_toolkit
