/*
 * Builds a read-only monospaced text view under a search box whose text drives highlighting and
 * navigation. Each change of the search text runs updateHighlight, which clears all formatting,
 * paints every occurrence and records m_hasMatches. That flag enables the find actions and sets
 * the error frame's validity. Find next and previous start from the edit's cursor and retry once
 * from the document's start or end to wrap around. The painted positions come from occurrences,
 * which follows what QTextDocument::find steps to, so the highlights line up with navigation.
 */
#include "toolkit/windows/kvsearchabletextview.h"

#include "toolkit/core/kvlineeditwithbutton.h"
#include "toolkit/core/kvtoolkiticons.h"
#include "toolkit/windows/errorframe.h"

#include <QAction>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QToolButton>
#include <QVarLengthArray>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

using tessaly::zel::shared_toolkit::ErrorFrame;

namespace velden::config_toolkit {

namespace {

const QIcon &searchIcon()
{
    static const QIcon icon = fixedThemeIcon(QStringLiteral("vrk-search"), QStringLiteral("search"));
    return icon;
}

// The shortcut fires while focus is anywhere inside the view. Only the platform's first binding is
// used, and the shortcut is empty if the key has none.
QAction *makeFindAction(QWidget *view, const QString &text, const QString &toolTip, const QString &statusTip,
                        QKeySequence::StandardKey key)
{
    auto *action = new QAction(text, view);
    action->setToolTip(toolTip);
    action->setStatusTip(statusTip);
    action->setShortcut(QKeySequence::keyBindings(key).value(0));
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    action->setShortcutVisibleInContextMenu(true);
    view->addAction(action);
    return action;
}

// Lowers only A to Z; every other unit, including non-ASCII letters, is returned unchanged.
char16_t foldedAscii(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c;
}

// What a case-insensitive QString comparison compares a UTF-16 unit by, when the
// other side is ASCII: a surrogate never equals an ASCII unit, and folds to itself.
char16_t folded(char16_t c)
{
    return c < 0x80 ? foldedAscii(c) : char16_t(QChar::toCaseFolded(char32_t(c)));
}

bool isAscii(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

/// Starts of the occurrences QTextDocument::find steps to, one after the end of the
/// other: within each block's text, no-break spaces read as spaces, ignoring case.
QList<int> occurrences(const QTextDocument &document, const QString &needle)
{
    // Positions in the raw text are document positions; blocks end in separators.
    QString text = document.toRawText();
    // Replacing in place keeps every position, since one unit swaps for one unit.
    text.replace(QChar::Nbsp, u' ');
    const qsizetype length = needle.size();
    QList<int> starts;
    // For an ASCII needle, the needle is lowered once and each text unit is folded as it is
    // compared.
    if (isAscii(needle)) {
        // No block separator folds to ASCII, so no match spans two blocks.
        QVarLengthArray<char16_t, 64> lower(length);
        std::transform(needle.begin(), needle.end(), lower.begin(),
                       [](QChar c) { return foldedAscii(c.unicode()); });
        const char16_t *data = reinterpret_cast<const char16_t *>(text.constData());
        // The last start at which the needle still fits; if the needle is longer than the text,
        // this is negative and the loop never runs.
        const qsizetype last = text.size() - length;
        // The scan skips overlaps: a match jumps past itself, a miss moves one unit. For "aa" in
        // "aaa", only start 0 is found.
        for (qsizetype at = 0; at <= last;) {
            qsizetype k = 0;
            // Text units are fully case-folded, so a non-ASCII unit can still match, e.g. the
            // Kelvin sign U+212A folds to 'k'.
            while (k < length && folded(data[at + k]) == lower[k])
                ++k;
            if (k == length) {
                starts.append(int(at));
                at += length;
            } else {
                ++at;
            }
        }
        return starts;
    }
    // A non-ASCII needle is searched per block with indexOf, so a match never crosses a block
    // separator.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const int start = block.position();
        // block.length() counts the trailing separator. For example, a block at position 10 of
        // length 6 covers units 10 to 14.
        const QStringView blockText = QStringView(text).mid(start, block.length() - 1);
        for (qsizetype at = blockText.indexOf(needle, 0, Qt::CaseInsensitive); at >= 0;
             at = blockText.indexOf(needle, at + length, Qt::CaseInsensitive)) {
            starts.append(start + int(at));
        }
    }
    return starts;
}

} // namespace

KvSearchableTextView::KvSearchableTextView(QWidget *parent) : QWidget(parent)
{
    // Only Find next carries the icon, because it is also the search box button's default action.
    m_findNextAction = makeFindAction(this, tr("Find next"), tr("Find next"), tr("Find next."), QKeySequence::FindNext);
    m_findNextAction->setIcon(searchIcon());
    connect(m_findNextAction, &QAction::triggered, this, &KvSearchableTextView::findNext);
    m_findPreviousAction = makeFindAction(this, tr("Find previous"), tr("Find previous"), tr("Find previous."),
                                          QKeySequence::FindPrevious);
    connect(m_findPreviousAction, &QAction::triggered, this, &KvSearchableTextView::findPrevious);
    m_findAction = makeFindAction(this, tr("Find"), tr("Focus the search entry field"),
                                  tr("Focus the search entry field."), QKeySequence::Find);
    connect(m_findAction, &QAction::triggered, this, &KvSearchableTextView::focusFind);

    m_searchBox = new KvLineEditWithButton;
    m_searchBox->lineEdit()->setPlaceholderText(tr("Enter search text..."));
    m_searchBox->button()->setDefaultAction(m_findNextAction);
    // Every edit of the search text re-highlights at once; emptying the box clears all highlights.
    connect(m_searchBox->lineEdit(), &QLineEdit::textChanged, this, &KvSearchableTextView::updateHighlight);

    // The search box is handed to the error frame, and only the frame goes into the layout below.
    m_errorFrame = new ErrorFrame(m_searchBox);

    m_textEdit = new QPlainTextEdit;
    // A custom menu policy lets showContextMenu add the find actions to the standard menu.
    m_textEdit->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_textEdit, &QWidget::customContextMenuRequested, this, &KvSearchableTextView::showContextMenu);
    const QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    m_textEdit->setFont(font);
    m_textEdit->setTabStopDistance(4 * QFontMetricsF(font).averageCharWidth());
    m_textEdit->setReadOnly(true);
    // The text is never edited: highlight formats need no undo history.
    m_textEdit->setUndoRedoEnabled(false);
    m_textEdit->setWordWrapMode(QTextOption::NoWrap);

    auto *layout = new QVBoxLayout;
    layout->addWidget(m_errorFrame);
    layout->addWidget(m_textEdit);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    setLayout(layout);
}

KvSearchableTextView::~KvSearchableTextView() = default;

void KvSearchableTextView::setTextKeepingScroll(const QString &text)
{
    QScrollBar *bar = m_textEdit->verticalScrollBar();
    // Read before setPlainText, then restored last, because setPlainText and updateHighlight's
    // cursor reset can both move the view.
    const int position = bar->value();
    m_textEdit->setPlainText(text);
    updateHighlight(searchText());
    bar->setValue(position);
}

QString KvSearchableTextView::searchText() const
{
    return m_searchBox->lineEdit()->text();
}

void KvSearchableTextView::setSearchText(const QString &text)
{
    m_searchBox->lineEdit()->setText(text);
}

void KvSearchableTextView::findNext()
{
    findText({});
}

void KvSearchableTextView::findPrevious()
{
    findText(QTextDocument::FindBackward);
}

void KvSearchableTextView::focusFind()
{
    // Selecting all first lets typing replace the previous search.
    m_searchBox->lineEdit()->selectAll();
    m_searchBox->lineEdit()->setFocus(Qt::OtherFocusReason);
}

void KvSearchableTextView::showContextMenu(QPoint pos)
{
    // The menu is built fresh and deleted after exec returns. The find actions belong to the view,
    // so they outlive it.
    std::unique_ptr<QMenu> menu(m_textEdit->createStandardContextMenu());
    menu->addSeparator();
    menu->addAction(m_findAction);
    menu->addAction(m_findNextAction);
    menu->addAction(m_findPreviousAction);
    menu->exec(m_textEdit->mapToGlobal(pos));
}

void KvSearchableTextView::updateHighlight(QString text)
{
    QTextDocument *document = m_textEdit->document();
    // Resetting every character to a default format removes earlier highlights, grouped in one
    // edit block.
    QTextCursor all(document);
    all.beginEditBlock();
    all.select(QTextCursor::Document);
    all.setCharFormat(QTextCharFormat());
    all.endEditBlock();
    // The cursor goes back to the start, so Find next after a new search begins from the top.
    m_textEdit->setTextCursor(QTextCursor(document));

    m_hasMatches = false;
    if (!text.isEmpty()) {
        QTextCharFormat format = QTextCursor(document).charFormat();
        format.setBackground(QBrush(Qt::yellow, Qt::SolidPattern));
        format.setForeground(QBrush(Qt::black, Qt::SolidPattern));
        format.setFontWeight(700);

        // Every occurrence gets the highlight format as a whole: the text around it was
        // just given one plain format, so this is what merging the highlight would give.
        const QList<int> starts = occurrences(*document, text);
        // Each highlight spans as many units as the search text, e.g. "ab" found at 7 covers
        // positions 7 and 8.
        const int length = int(text.size());
        QTextCursor edit(document);
        edit.beginEditBlock();
        for (const int start : starts) {
            edit.setPosition(start);
            edit.setPosition(start + length, QTextCursor::KeepAnchor);
            edit.setCharFormat(format);
        }
        edit.endEditBlock();
        m_hasMatches = !starts.isEmpty();
    }
    // An empty search counts as valid; only non-empty text without matches flags the frame.
    m_errorFrame->setValid(text.isEmpty() || m_hasMatches);
    m_findNextAction->setEnabled(m_hasMatches);
    m_findPreviousAction->setEnabled(m_hasMatches);
}

void KvSearchableTextView::findText(QTextDocument::FindFlags direction)
{
    const QString text = searchText();
    if (text.isEmpty())
        return;
    QTextDocument *document = m_textEdit->document();
    // A previous hit stays selected, and find begins past that selection, so repeated calls step
    // from hit to hit.
    QTextCursor found = document->find(text, m_textEdit->textCursor(), direction);
    if (found.isNull()) {
        // Wrap-around: a miss retries once from the start, or from the end when searching
        // backward. A second miss means no occurrence.
        QTextCursor from(document);
        if (direction.testFlag(QTextDocument::FindBackward))
            from.movePosition(QTextCursor::End);
        found = document->find(text, from, direction);
    }
    if (found.isNull())
        return;
    m_textEdit->setTextCursor(found);
    m_textEdit->ensureCursorVisible();
    m_textEdit->setFocus(Qt::OtherFocusReason);
}

} // namespace velden::config_toolkit
