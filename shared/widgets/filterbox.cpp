/*
 * A filter field and a tree widget that pass keyboard focus to each other. The filter box emits
 * downArrowKeyPressed on Down. The tree emits upArrowKeyPressed on Up when no visible top-level
 * row stands above the current one. The owner connects the two signals to move focus. FilterBox
 * also relays every text change and clears itself when its button is clicked.
 */
#include "shared/widgets/filterbox.h"

#include "shared/widgets/sharedwidgetresources.h"
#include "toolkit/core/kvfilterbox.h"

#include <QIcon>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>

namespace tessaly::zel::shared_toolkit {

LineEditWithButton::LineEditWithButton(QWidget *parent) : KvLineEditWithButton(parent) {}

LineEditWithButton::~LineEditWithButton() = default;

FilterBox::FilterBox(QWidget *parent) : LineEditWithButton(parent)
{
    velden::config_toolkit::prepareFilterField(lineEdit(), button(), clearIcon());
    connect(lineEdit(), &QLineEdit::textChanged, this, &FilterBox::filterTextChanged);
    connect(button(), &QToolButton::clicked, this, &FilterBox::clearFilter);
}

FilterBox::~FilterBox() = default;

void FilterBox::setFilterText(const QString &text)
{
    lineEdit()->setText(text);
}

const QIcon &FilterBox::clearIcon()
{
    // Built once per process, after ensureSharedWidgetResources has run, because the icon is
    // loaded from a resource path.
    static const QIcon icon = [] {
        ensureSharedWidgetResources();
        return QIcon(QStringLiteral(":/images/clear"));
    }();
    return icon;
}

void FilterBox::clearFilter()
{
    lineEdit()->setText(QString());
}

KeySwitchableFilterBox::KeySwitchableFilterBox(QWidget *parent) : FilterBox(parent) {}

KeySwitchableFilterBox::~KeySwitchableFilterBox() = default;

void KeySwitchableFilterBox::keyPressEvent(QKeyEvent *event)
{
    // Down is consumed here; other keys take the default QWidget handling.
    if (event->key() == Qt::Key_Down) {
        emit downArrowKeyPressed();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

KeySwitchableTreeWidget::KeySwitchableTreeWidget(QWidget *parent) : QTreeWidget(parent) {}

KeySwitchableTreeWidget::~KeySwitchableTreeWidget() = default;

void KeySwitchableTreeWidget::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Up) {
        // Example: the current row is at index 3 and rows 0 to 2 are hidden, so Up leaves the
        // tree. Index -1 (no current row, or a child row) makes both tests false, and the tree
        // handles Up itself.
        const int index = invisibleRootItem()->indexOfChild(currentItem());
        bool leaves = index == 0;
        if (index > 0) {
            leaves = true;
            for (int i = 0; i < index && leaves; ++i)
                leaves = topLevelItem(i)->isHidden();
        }
        if (leaves) {
            emit upArrowKeyPressed();
            event->accept();
            return;
        }
    }
    QTreeWidget::keyPressEvent(event);
}

} // namespace tessaly::zel::shared_toolkit
