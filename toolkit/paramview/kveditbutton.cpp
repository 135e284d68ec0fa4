/*
 * Lays out a push button as a grid. Each row holds an optional 16×16 icon in column 0 and optional
 * plain text in column 1, and a "..." label in column 2 spans all rows. setItems rebuilds the
 * labels on every call, and sizeHint reports the grid's size, so the button grows with its rows.
 */
#include "toolkit/paramview/kveditbutton.h"

#include <QGridLayout>
#include <QLabel>

namespace velden::config_toolkit::paramview {

KvEditButton::KvEditButton(const QString &text, QWidget *parent) : QPushButton(parent)
{
    auto *grid = new QGridLayout;
    grid->setContentsMargins(5, 5, 5, 5);
    // Only column 2 stretches, so extra width goes to the ellipsis and the icons and texts stay at
    // the left.
    grid->setColumnStretch(2, 100);
    setLayout(grid);
    if (!text.isEmpty())
        setItems({KvEditButtonItem(text, QIcon())});
}

KvEditButton::~KvEditButton() = default;

void KvEditButton::setItems(const KvEditButtonItems &items)
{
    auto *grid = static_cast<QGridLayout *>(layout());
    // Deletes every earlier label, the ellipsis included, so each call starts without labels.
    qDeleteAll(findChildren<QLabel *>(Qt::FindDirectChildrenOnly));

    const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
    for (int row = 0; row < int(items.size()); ++row) {
        const auto &[text, icon] = items[size_t(row)];
        // A null icon or an empty text leaves its cell empty, so a row may show only one of the
        // two.
        if (!icon.isNull()) {
            auto *iconLabel = new QLabel(this);
            iconLabel->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
            iconLabel->setPixmap(icon.pixmap(QSize(16, 16), QIcon::Normal, QIcon::Off));
            grid->addWidget(iconLabel, row, 0, left);
        }
        if (!text.isEmpty()) {
            // Names from the back end: shown as they are, never as markup.
            auto *textLabel = new QLabel(this);
            textLabel->setTextFormat(Qt::PlainText);
            textLabel->setText(text);
            textLabel->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
            grid->addWidget(textLabel, row, 1, left);
        }
    }
    auto *ellipsis = new QLabel(QStringLiteral("..."), this);
    ellipsis->setTextFormat(Qt::PlainText);
    ellipsis->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
    // The span covers every row the grid counts, so with three items the ellipsis is centred
    // vertically across all three.
    grid->addWidget(ellipsis, 0, 2, grid->rowCount(), 1, Qt::AlignRight | Qt::AlignVCenter);
}

QSize KvEditButton::sizeHint() const
{
    // The grid's hint replaces the button's, whose hint knows nothing of the labels.
    if (layout())
        return layout()->sizeHint();
    return QPushButton::sizeHint();
}

} // namespace velden::config_toolkit::paramview
