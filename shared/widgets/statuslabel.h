#pragma once

#include "query/api/queryapierror.h"

#include <QList>
#include <QString>
#include <QWidget>

class QFont;
class QLabel;
class QPushButton;
class QUrl;

namespace tessaly::zel::shared_toolkit {

/// A one-line status area for the query layer's messages: shows one message elided to the
/// room available, keeps every message, and offers a dialog with all of them once there are
/// several. Message texts are shown as text, never as markup.
class StatusLabel : public QWidget
{
    Q_OBJECT
public:
    struct MessageEntry
    {
        QString lifetime;
        zelqueryapi::QueryAPIError error;
    };

    explicit StatusLabel(QWidget *parent = nullptr);
    ~StatusLabel() override;

    /// Lists the message (its lifetime markup taken out) and shows it unless an ERROR or
    /// FATAL message is on show.
    void addMessage(zelqueryapi::QueryAPIError error);
    /// Withdraws every message of that lifetime and shows the first one left.
    void removeMessages(const QString &lifetime);

    const QList<MessageEntry> &messages() const { return m_messages; }
    /// The message on show (plain text) and its severity.
    const QString &currentText() const { return m_currentText; }
    int currentSeverity() const { return m_currentSeverity; }
    QLabel *label() const { return m_label; }
    QPushButton *button() const { return m_button; }

    /// The rich text cut to the width: around the first link when it holds one, else in
    /// the middle.
    static QString elideRichText(const QString &text, int room, const QFont &font);
    /// Cuts characters from the middle of the laid-out text until it fits with "...".
    static QString elideMiddle(const QString &text, int room, const QFont &font);
    /// Cuts from the end and just before the link until it fits, with "..." at both places.
    static QString elideAroundLink(const QString &text, int room, const QFont &font);

    static const QString &linkMarker();

protected:
    void resizeEvent(QResizeEvent *event) override;

private slots:
    void showMessages();
    void openLinkInNewWindow(const QUrl &url);

private:
    void updateStyle();
    void fitText();

    QLabel *m_label = nullptr;
    QWidget *m_container = nullptr;
    QPushButton *m_button = nullptr;
    QString m_currentText;
    QList<MessageEntry> m_messages;
    int m_currentSeverity = 0;
};

/// Removes every "<lifetime>...</lifetime>" element from the text; the first one's content.
QString takeLifetime(QString &text);

/// The HTML of the messages dialog: numbered, ERROR and FATAL in red, texts escaped.
QString messagesListHtml(const QList<StatusLabel::MessageEntry> &messages);

} // namespace tessaly::zel::shared_toolkit
