#pragma once

#include <QCoreApplication>
#include <QList>
#include <QPair>
#include <QString>
#include <QTextBrowser>
#include <QUrl>

#include <optional>

namespace velden::base_configurator {

class ZelMemoryEditorModel;

/// The "Read Me" page of the memory panel: the device's memories with their sizes, block
/// sizes and the windows in which the cores see them, and links into the help pages.
/// Everything from device data is shown as text. A click opens only the built-in help links
/// (through a redirect page in the user's private runtime folder) and "#" anchors.
/// GUI thread only.
class ZelMemoryReadMeWidget : public QTextBrowser
{
    Q_DECLARE_TR_FUNCTIONS(ZelMemoryReadMeWidget)
public:
    explicit ZelMemoryReadMeWidget(QWidget *parent = nullptr);
    ~ZelMemoryReadMeWidget() override;

    /// Replaces the whole page with what the model holds now.
    void buildPage(ZelMemoryEditorModel &model);
    /// The page's HTML as buildPage makes it.
    static QString pageHtml(ZelMemoryEditorModel &model);
    /// Scrolls to a "#" anchor or opens a built-in help link; any other link is logged and
    /// ignored.
    void openLink(const QUrl &url);

    /// The help pages: path below the program's folder (with its anchor) and title.
    static const QList<QPair<QString, QString>> &helpLinks();
    /// The link of a help page as the page writes it.
    static QUrl helpUrl(const QString &path);
    /// The fixed start of the page, up to and including "<body>".
    static const QString &pageStart();
    /// Writes the redirect page to the url into the private runtime folder; its path, or none
    /// after the failure was shown.
    std::optional<QString> writeRedirectFile(const QUrl &url);

protected:
    /// A critical box with the text shown as written.
    virtual void showCriticalMessage(const QString &text);
};

} // namespace velden::base_configurator
