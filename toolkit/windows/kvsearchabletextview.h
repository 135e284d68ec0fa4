#pragma once

#include <QString>
#include <QTextDocument>
#include <QWidget>

class QAction;
class QPlainTextEdit;

namespace tessaly::zel::shared_toolkit {
class ErrorFrame;
}

namespace velden::config_toolkit {

class KvLineEditWithButton;

/// A read-only plain-text view with a find bar: every occurrence of the search
/// text is highlighted, Find next and Find previous step through them with
/// wrap-around, and a red frame tells that the text does not occur.
class KvSearchableTextView : public QWidget
{
    Q_OBJECT
public:
    explicit KvSearchableTextView(QWidget *parent = nullptr);
    ~KvSearchableTextView() override;

    /// Replaces the text, keeping the vertical scroll position and the highlighting.
    void setTextKeepingScroll(const QString &text);
    QString searchText() const;
    void setSearchText(const QString &text);

    bool hasMatches() const { return m_hasMatches; }
    QAction *findNextAction() const { return m_findNextAction; }
    QAction *findPreviousAction() const { return m_findPreviousAction; }
    QAction *findAction() const { return m_findAction; }
    KvLineEditWithButton *searchBox() const { return m_searchBox; }
    tessaly::zel::shared_toolkit::ErrorFrame *errorFrame() const { return m_errorFrame; }
    QPlainTextEdit *textEdit() const { return m_textEdit; }

public slots:
    void findNext();
    void findPrevious();

private slots:
    void focusFind();
    void showContextMenu(QPoint pos);
    void updateHighlight(QString searchText);

private:
    void findText(QTextDocument::FindFlags direction);

    QAction *m_findNextAction = nullptr;
    QAction *m_findPreviousAction = nullptr;
    QAction *m_findAction = nullptr;
    KvLineEditWithButton *m_searchBox = nullptr;
    tessaly::zel::shared_toolkit::ErrorFrame *m_errorFrame = nullptr;
    QPlainTextEdit *m_textEdit = nullptr;
    bool m_hasMatches = false;
};

} // namespace velden::config_toolkit
