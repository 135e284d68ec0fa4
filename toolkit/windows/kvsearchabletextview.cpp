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
#include <QVBoxLayout>

#include <memory>

using tessaly::zel::shared_toolkit::ErrorFrame;

namespace velden::config_toolkit {

namespace {

const QIcon &searchIcon()
{
    static const QIcon icon = fixedThemeIcon(QStringLiteral("vrk-search"), QStringLiteral("search"));
    return icon;
}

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

} // namespace

KvSearchableTextView::KvSearchableTextView(QWidget *parent) : QWidget(parent)
{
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
    connect(m_searchBox->lineEdit(), &QLineEdit::textChanged, this, &KvSearchableTextView::updateHighlight);

    m_errorFrame = new ErrorFrame(m_searchBox);

    m_textEdit = new QPlainTextEdit;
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
    m_searchBox->lineEdit()->selectAll();
    m_searchBox->lineEdit()->setFocus(Qt::OtherFocusReason);
}

void KvSearchableTextView::showContextMenu(QPoint pos)
{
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
    QTextCursor all(document);
    all.beginEditBlock();
    all.select(QTextCursor::Document);
    all.setCharFormat(QTextCharFormat());
    all.endEditBlock();
    m_textEdit->setTextCursor(QTextCursor(document));

    m_hasMatches = false;
    if (!text.isEmpty()) {
        QTextCharFormat format = QTextCursor(document).charFormat();
        format.setBackground(QBrush(Qt::yellow, Qt::SolidPattern));
        format.setForeground(QBrush(Qt::black, Qt::SolidPattern));
        format.setFontWeight(700);

        // The occurrences QTextDocument::find walks to, one after the end of the other: in
        // each block's text with no-break spaces read as spaces, ignoring case. Each block's
        // text is read once, not once per occurrence, and one cursor marks them all.
        const qsizetype length = text.size();
        QTextCursor edit(document);
        edit.beginEditBlock();
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
            QString blockText = block.text();
            blockText.replace(QChar::Nbsp, u' ');
            qsizetype at = blockText.indexOf(text, 0, Qt::CaseInsensitive);
            if (at < 0)
                continue;
            const int start = block.position();
            for (; at >= 0; at = blockText.indexOf(text, at + length, Qt::CaseInsensitive)) {
                edit.setPosition(start + int(at));
                edit.setPosition(start + int(at + length), QTextCursor::KeepAnchor);
                edit.mergeCharFormat(format);
            }
            m_hasMatches = true;
        }
        edit.endEditBlock();
    }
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
    QTextCursor found = document->find(text, m_textEdit->textCursor(), direction);
    if (found.isNull()) {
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
