/*
 * Builds the search bar of the address summary and steps through its matches. A change in the core
 * chooser sets the current core and rebuilds the summary through the model. Every edit of the
 * search field reruns search over all boxes in m_columns. search collects the matching boxes top
 * to bottom, marks the first one and scrolls to it, shows the arrows only when there are two or
 * more matches, and puts one marker per match on the scroll bar. The arrows then step round the
 * list with wraparound.
 */
#include "panels/zeladdresssummarywidget.h"

#include "panels/zelcustomzoomgraphicsview.h"
#include "panels/zelmemorytextbox.h"
#include "toolkit/core/zelscrollbarwithmarkers.h"
#include "toolkit/memory/zelmemoryeditormodel.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QGraphicsScene>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace velden::base_configurator {

namespace {

struct SearchBarTexts
{
    QString core;
    QString placeholder;
    QString previous;
    QString next;
};

const SearchBarTexts &searchBarTexts()
{
    // The translations are looked up once, on first use, in the "QWidget" context and kept from
    // then on.
    static const SearchBarTexts texts{
        QCoreApplication::translate("QWidget", "Core"),
        QCoreApplication::translate("QWidget", "Enter search text..."),
        QCoreApplication::translate("QWidget", "Previous match"),
        QCoreApplication::translate("QWidget", "Next match"),
    };
    return texts;
}

QToolButton *newArrowButton(QWidget *frame, QStyle::StandardPixmap icon, const QString &toolTip)
{
    auto *button = new QToolButton(frame);
    button->setIcon(frame->style()->standardIcon(icon));
    button->setToolTip(toolTip);
    // The button stays hidden until a search finds at least two matches.
    button->hide();
    return button;
}

} // namespace

QWidget *ZelAddressSummaryWidget::createSearchBar(ZelMemoryEditorModel &model, const std::optional<KvDcCore> &core)
{
    const SearchBarTexts &texts = searchBarTexts();
    auto *container = new QWidget(this);
    auto *row = new QHBoxLayout;
    row->addStretch();
    auto *label = new QLabel(texts.core, this);
    auto *chooser = new QComboBox(this);

    // Maps display names back to cores for the chooser's handler, and is shared so the lambda
    // keeps it alive. Cores with the same display name keep only the last one inserted.
    auto coreTable = std::make_shared<QMap<QString, KvDcCore>>();
    const ZelMemoryEditorModel::CoreMap cores = model.cores();
    for (const KvDcCore &entry : cores) {
        coreTable->insert(entry.displayName, entry);
        chooser->addItem(QIcon(), entry.displayName);
    }
    // The current text is set before the connection below, so choosing the initial core triggers
    // no rebuild.
    if (core)
        chooser->setCurrentText(core->displayName);
    // If the model is destroyed before the user picks another core, the handler does nothing.
    const QPointer<ZelMemoryEditorModel> modelPointer(&model);
    connect(chooser, &QComboBox::currentTextChanged, this, [this, modelPointer, coreTable](const QString &text) {
        const auto found = coreTable->constFind(text);
        if (found == coreTable->constEnd() || !modelPointer)
            return;
        setCurrentCore(*found);
        rebuildLogged(*modelPointer);
    });
    row->addWidget(label);
    row->addWidget(chooser);
    row->addSpacing(30);

    auto *field = new QLineEdit;
    field->setPlaceholderText(texts.placeholder);
    field->setMaximumWidth(150);
    row->addWidget(field);
    QToolButton *previous = newArrowButton(this, QStyle::SP_ArrowLeft, texts.previous);
    row->addWidget(previous);
    QToolButton *next = newArrowButton(this, QStyle::SP_ArrowRight, texts.next);
    row->addWidget(next);

    connect(field, &QLineEdit::textChanged, this,
            [this, previous, next](const QString &text) { search(text, {previous, next}); });
    connect(previous, &QToolButton::clicked, this, [this, field] { previousMatch(field->text()); });
    connect(next, &QToolButton::clicked, this, [this, field] { nextMatch(field->text()); });
    row->addStretch();

    auto *outer = new QVBoxLayout;
    outer->addLayout(row);
    outer->addStretch();
    outer->setContentsMargins(5, 5, 5, 0);
    outer->setSpacing(5);
    container->setLayout(outer);
    container->setFixedHeight(60);
    return container;
}

void ZelAddressSummaryWidget::search(const QString &text, const QList<QWidget *> &buttons)
{
    m_searchMatches.clear();
    m_currentMatchIndex = 0;
    for (const ZelTextBoxColumn &column : std::as_const(m_columns)) {
        for (ZelMemoryTextBox *box : column) {
            // Every box is cleared and asked again, so a box that no longer matches loses its
            // marks.
            box->clearMatches();
            if (box->setSearchText(text))
                m_searchMatches.append(box);
        }
    }
    // Matches are sorted by vertical position so stepping visits them top to bottom. std::sort is
    // not stable, so matches at the same height in different columns keep no set order.
    std::sort(m_searchMatches.begin(), m_searchMatches.end(),
              [](const ZelMemoryTextBox *a, const ZelMemoryTextBox *b) { return a->pos().y() < b->pos().y(); });
    if (!m_searchMatches.isEmpty()) {
        ensureMatchVisible(m_searchMatches.first());
        m_searchMatches.first()->markMatches(text);
    }
    // A single match needs no stepping, so the arrows stay hidden.
    const bool stepping = m_searchMatches.size() >= 2;
    for (QWidget *button : buttons) {
        if (button)
            button->setVisible(stepping);
    }
    updateMatchMarkers();
}

void ZelAddressSummaryWidget::nextMatch(const QString &text)
{
    stepMatch(text, 1);
}

void ZelAddressSummaryWidget::previousMatch(const QString &text)
{
    stepMatch(text, -1);
}

void ZelAddressSummaryWidget::stepMatch(const QString &text, int step)
{
    const int count = int(m_searchMatches.size());
    if (count == 0)
        return;
    // Only the current match carries marks, so the old one is cleared before moving on; the index
    // is reset to 0 by each search.
    m_searchMatches.at(m_currentMatchIndex)->clearMatches();
    // Adding count before the modulo keeps the index nonnegative when stepping back. For example,
    // with 3 matches, (0 - 1 + 3) % 3 = 2 wraps to the last match.
    m_currentMatchIndex = (m_currentMatchIndex + step + count) % count;
    ZelMemoryTextBox *current = m_searchMatches.at(m_currentMatchIndex);
    current->markMatches(text);
    ensureMatchVisible(current);
    m_markerScrollBar->setHighlightedMarker(m_currentMatchIndex);
}

void ZelAddressSummaryWidget::ensureMatchVisible(ZelMemoryTextBox *box)
{
    const QPoint corner = m_mainView->mapFromScene(box->sceneBoundingRect().topLeft());
    // The view scrolls only when the box's top-left corner is outside the viewport, so a visible
    // match leaves the view still. Otherwise ensureVisible keeps margins of 50 pixels.
    if (!m_mainView->viewport()->rect().contains(corner))
        m_mainView->ensureVisible(box, 50, 50);
}

void ZelAddressSummaryWidget::updateMatchMarkers()
{
    const QRectF sceneRect = m_mainView->scene()->sceneRect();
    const double height = sceneRect.height();
    QList<double> markers;
    markers.reserve(m_searchMatches.size());
    for (const ZelMemoryTextBox *box : std::as_const(m_searchMatches)) {
        // Each marker is the match's top as a fraction of the scene height, clamped to 0..1. For
        // example, a top 250 units below the scene top, with height 1000, gives 0.25. A scene of
        // height 0 gives 0.
        const double fraction = height > 0.0 ? (box->sceneBoundingRect().top() - sceneRect.top()) / height : 0.0;
        markers.append(fraction > 1.0 ? 1.0 : (fraction > 0.0 ? fraction : 0.0));
    }
    m_markerScrollBar->setMarkers(markers);
    // Highlights the marker of the first match, the one search scrolled to.
    m_markerScrollBar->setHighlightedMarker(0);
}

} // namespace velden::base_configurator
