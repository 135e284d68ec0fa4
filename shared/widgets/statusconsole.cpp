/*
 * Implements the status console as a read-only text browser. StatusConsoleBase's write calls map
 * onto QTextEdit operations. Appended paragraphs go in as plain text, with web addresses turned
 * into anchors. Level colours depend on whether the palette looked light when the console was
 * built, and the context menu gains a Clear All entry.
 */
#include "shared/widgets/statusconsole.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QPointer>
#include <QRegularExpression>
#include <QTextCursor>

namespace tessaly::zel::shared_toolkit {

namespace {

// Web addresses become links; everything else of a text stays plain.
const QRegularExpression &webAddress()
{
    // An address runs until whitespace, an angle bracket or a quote, so trailing punctuation such
    // as a full stop becomes part of the link.
    static const QRegularExpression expression(QStringLiteral("https?://[^\\s<>\"']+"),
                                               QRegularExpression::CaseInsensitiveOption);
    return expression;
}

void insertLinkified(QTextCursor &cursor, const QString &text, const QTextCharFormat &format)
{
    qsizetype done = 0;
    for (auto it = webAddress().globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        cursor.insertText(text.mid(done, match.capturedStart() - done), format);
        QTextCharFormat link = format;
        link.setAnchor(true);
        link.setAnchorHref(match.captured());
        link.setFontUnderline(true);
        cursor.insertText(match.captured(), link);
        done = match.capturedEnd();
    }
    cursor.insertText(text.mid(done), format);
}

} // namespace

bool isLightTheme(const QWidget *widget)
{
    // A null widget falls back to a default palette. Only brightness is compared, so equal
    // brightness counts as dark.
    const QPalette palette = widget ? widget->palette() : QPalette();
    return palette.color(QPalette::Window).value() > palette.color(QPalette::WindowText).value();
}

// Decided once here; later palette changes do not update it.
StatusConsole::StatusConsole(QWidget *parent) : QTextBrowser(parent), m_lightTheme(isLightTheme(this))
{
    // Activated links go to the desktop's handler instead of being loaded into the browser itself.
    setOpenLinks(true);
    setOpenExternalLinks(true);
}

StatusConsole::~StatusConsole() = default;

QColor StatusConsole::levelColor(int level, bool lightTheme)
{
    switch (level) {
    case Warning:
        return QColor(230, 172, 0);
    case Error:
        return QColor(204, 51, 0);
    case Success:
        return QColor(0, 100, 0);
    default:
        // Other levels follow the theme, so the text contrasts with the background.
        return QColor(lightTheme ? QStringLiteral("black") : QStringLiteral("white"));
    }
}

void StatusConsole::clearConsole()
{
    clear();
}

void StatusConsole::moveCursorToEnd()
{
    moveCursor(QTextCursor::End, QTextCursor::MoveAnchor);
}

void StatusConsole::appendParagraph(const QString &text)
{
    // As QTextEdit::append, but the text never counts as rich text.
    QTextCursor cursor(document());
    // One edit block makes the whole append a single undo step.
    cursor.beginEditBlock();
    cursor.movePosition(QTextCursor::End);
    // The format comes from the view's cursor, so a colour set by applyLevelColor carries into the
    // new paragraph. A block separator is added only when text already exists, so there is no
    // empty first line.
    const QTextCharFormat format = textCursor().charFormat();
    if (!document()->isEmpty())
        cursor.insertBlock(textCursor().blockFormat(), format);
    insertLinkified(cursor, text, format);
    cursor.endEditBlock();
}

void StatusConsole::insertPlain(const QString &text)
{
    insertPlainText(text);
}

void StatusConsole::replacePlain(const QString &text)
{
    setPlainText(text);
}

void StatusConsole::applyLevelColor(const int &level)
{
    setTextColor(levelColor(level, m_lightTheme));
}

void StatusConsole::contextMenuEvent(QContextMenuEvent *event)
{
    // The menu is a child of the console: it goes with it should the console go while it shows.
    const QPointer<QMenu> menu = createStandardContextMenu(event->globalPos());
    // Clear All calls QTextEdit::clear directly.
    QAction *clearAll = menu->addAction(tr("Clear All"));
    connect(clearAll, &QAction::triggered, this, &QTextEdit::clear);
    menu->exec(event->globalPos());
    delete menu.data();
}

} // namespace tessaly::zel::shared_toolkit
