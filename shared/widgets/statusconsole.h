#pragma once

#include "shared/statusconsolebase.h"

#include <QTextBrowser>

namespace tessaly::zel::shared_toolkit {

/// The read-only output pane for tool and job messages: shows what StatusConsoleBase writes
/// in the colour of its level. Texts are shown as plain text; web addresses in them become
/// links that open in the desktop's handler.
class StatusConsole : public QTextBrowser, public StatusConsoleBase
{
    Q_OBJECT
public:
    explicit StatusConsole(QWidget *parent = nullptr);
    ~StatusConsole() override;

    void clearConsole() override;
    void moveCursorToEnd() override;
    void appendParagraph(const QString &text) override;
    void insertPlain(const QString &text) override;
    void replacePlain(const QString &text) override;
    void applyLevelColor(const int &level) override;

    /// The colour of a console level on a light or dark palette.
    static QColor levelColor(int level, bool lightTheme);
    bool lightTheme() const { return m_lightTheme; }

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    bool m_lightTheme;
};

/// True when the widget's window colour is brighter (HSV value) than its window text.
bool isLightTheme(const QWidget *widget);

} // namespace tessaly::zel::shared_toolkit
