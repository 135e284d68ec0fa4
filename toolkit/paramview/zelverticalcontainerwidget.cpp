/*
 * Shows member panels in one vertical column inside a scroll area that does not resize its widget,
 * under a tool bar with a filter box and collapse and expand actions. Every change of the filter
 * text runs rebuildMembers, which moves all laid-out widgets to a hidden parking widget, re-adds
 * the members that match, wires each one's resize callback and both actions, and then calls
 * updateMemberSizes. updateMemberSizes runs on rebuild, on every resize and when a member requests
 * it, and it gives members the container's width minus any vertical scroll bar. setMembers
 * replaces the member list and releases the members it drops back to their creator.
 */
#include "toolkit/paramview/zelverticalcontainerwidget.h"

#include "toolkit/core/kvfilterbox.h"
#include "toolkit/core/kvtoolkiticons.h"

#include <QAction>
#include <QCoreApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

namespace velden::config_toolkit {

namespace {

// Pixels between members. The layout, sizeHint and needsVerticalScrollBar all use it, so their
// height sums agree.
constexpr int kMemberSpacing = 5;

const QIcon &collapseAllIcon()
{
    // Built once, on the first call; the toolkit resources are ensured before the theme lookup.
    static const QIcon icon = [] {
        ensureToolkitResources();
        return fixedThemeIcon(QStringLiteral("vrk-collapse-all"), QStringLiteral("collapseall"));
    }();
    return icon;
}

const QIcon &expandAllIcon()
{
    static const QIcon icon = [] {
        ensureToolkitResources();
        return fixedThemeIcon(QStringLiteral("vrk-expand-all"), QStringLiteral("expandall"));
    }();
    return icon;
}

// Gives null for a missing item, a spacer or a widget that is not a member, so callers can skip
// those items.
IZelVerticalContainerMemberWidget *memberOf(QLayoutItem *item)
{
    return item && item->widget() ? dynamic_cast<IZelVerticalContainerMemberWidget *>(item->widget()) : nullptr;
}

} // namespace

class ZelVerticalContainerWidget::InnerContainerWidget : public QWidget
{
public:
    InnerContainerWidget(QWidget *parent, int spacing) : QWidget(parent), m_spacing(spacing) {}
    ~InnerContainerWidget() override = default;

    // The width is the widest member hint and the height is the sum of the hints plus spacing
    // between items. Example: hints 100x40, 120x30 and 80x50 give 120 x (120 + 2*5) = 120 x 130.
    QSize sizeHint() const override
    {
        int width = 0;
        int height = 0;
        const QLayout *inner = layout();
        const int count = inner ? inner->count() : 0;
        for (int i = 0; i < count; ++i) {
            if (const IZelVerticalContainerMemberWidget *member = memberOf(inner->itemAt(i))) {
                const QSize hint = member->sizeHint();
                width = std::max(width, hint.width());
                height += hint.height();
            }
        }
        if (count > 1)
            height += m_spacing * (count - 1);
        return QSize(width, height);
    }

private:
    int m_spacing;
};

ZelVerticalContainerWidget::ZelVerticalContainerWidget(std::vector<IZelVerticalContainerMemberWidget *> members)
    : QWidget(nullptr)
    , m_scrollArea(new QScrollArea(this))
    , m_innerWidget(new InnerContainerWidget(m_scrollArea, kMemberSpacing))
    , m_parkedMembers(new QWidget(this))
{
    // Filtered-out members are parented here, so they keep a parent but are not drawn.
    m_parkedMembers->hide();

    auto *innerLayout = new QVBoxLayout(m_innerWidget);
    innerLayout->setContentsMargins(0, 0, 0, 0);
    innerLayout->setSpacing(kMemberSpacing);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    m_collapseAllAction = new QAction(QCoreApplication::translate("ZelVerticalContainerWidget", "&Collapse All"), this);
    m_collapseAllAction->setStatusTip(QCoreApplication::translate("ZelVerticalContainerWidget", "Collapse all nodes."));
    m_collapseAllAction->setIcon(collapseAllIcon());
    m_expandAllAction = new QAction(QCoreApplication::translate("ZelVerticalContainerWidget", "&Expand All"), this);
    m_expandAllAction->setStatusTip(QCoreApplication::translate("ZelVerticalContainerWidget", "Expand all nodes."));
    m_expandAllAction->setIcon(expandAllIcon());

    m_filterBox = new KvFilterBox(this);
    // Each edit of the filter text rebuilds the shown list.
    connect(m_filterBox, &KvFilterBox::filterTextChanged, this, [this] { rebuildMembers(); });

    // Created without a parent; adding it to the layout below gives it this widget as its parent.
    m_toolBar = new QToolBar;
    m_toolBar->setFocusPolicy(Qt::StrongFocus);
    m_toolBar->setIconSize(QSize(16, 16));
    m_toolBar->addWidget(m_filterBox);
    m_toolBar->addAction(m_collapseAllAction);
    m_toolBar->addAction(m_expandAllAction);
    layout->addWidget(m_toolBar);

    // The list must be stored before rebuildMembers, which reads it through filteredMembers.
    m_members = std::move(members);
    rebuildMembers();

    // The inner widget is installed after the first rebuild. Because it is not resizable, the
    // inner widget keeps the size that adjustSize gives it in updateMemberSizes, and the scroll
    // area scrolls over it.
    m_scrollArea->setWidget(m_innerWidget);
    m_scrollArea->setWidgetResizable(false);
    m_scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(m_scrollArea);
}

ZelVerticalContainerWidget::~ZelVerticalContainerWidget()
{
    // Members outlive the container when their creator keeps them: none may keep a callback
    // into it, and none may go down with it while parked.
    for (IZelVerticalContainerMemberWidget *member : m_members)
        forgetMember(member);
    for (const QMetaObject::Connection &connection : std::as_const(m_actionConnections))
        QObject::disconnect(connection);
}

void ZelVerticalContainerWidget::forgetMember(IZelVerticalContainerMemberWidget *member)
{
    // Only members that are also ZelResizeRequestedObservable hold a callback. Clearing it stops
    // them from calling updateMemberSizes on this container.
    if (auto *observable = dynamic_cast<ZelResizeRequestedObservable *>(member))
        observable->resizeRequestedCallback = nullptr;
}

QWidget *ZelVerticalContainerWidget::innerWidget() const
{
    return m_innerWidget;
}

std::vector<IZelVerticalContainerMemberWidget *> ZelVerticalContainerWidget::filteredMembers() const
{
    // An empty filter returns every member in stored order; otherwise the matching members are
    // returned, still in that order.
    const QString text = m_filterBox->lineEdit()->text();
    if (text.isEmpty())
        return m_members;
    std::vector<IZelVerticalContainerMemberWidget *> result;
    std::copy_if(m_members.begin(), m_members.end(), std::back_inserter(result),
                 [&text](IZelVerticalContainerMemberWidget *member) { return member->matchesFilterText(text); });
    return result;
}

void ZelVerticalContainerWidget::rebuildMembers()
{
    const std::vector<IZelVerticalContainerMemberWidget *> shown = filteredMembers();

    // The old connections are dropped first, so each shown member ends up with one fold connection
    // and one expand connection, not one more per rebuild.
    for (const QMetaObject::Connection &connection : std::as_const(m_actionConnections))
        QObject::disconnect(connection);
    m_actionConnections.clear();

    QLayout *innerLayout = m_innerWidget->layout();
    // Deleting a QLayoutItem does not delete its widget. Each widget is moved under the hidden
    // parking widget, so it keeps a parent while it is out of the layout.
    while (QLayoutItem *item = innerLayout->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->setParent(m_parkedMembers);
        delete item;
    }

    for (IZelVerticalContainerMemberWidget *member : shown) {
        auto *widget = dynamic_cast<QWidget *>(member);
        // A member that is not a QWidget is skipped completely, including the action connections.
        if (!widget)
            continue;
        // The size policy is fixed because the container sets the widths itself through
        // setControlledWidth.
        widget->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        innerLayout->addWidget(widget);
        // setParent hides a widget, so each widget that comes back from the parking widget must be
        // shown again.
        widget->show();
        if (auto *observable = dynamic_cast<ZelResizeRequestedObservable *>(member))
            observable->resizeRequestedCallback = [this] { updateMemberSizes(); };
        // The action is the context object, so each lambda is dropped if the action is destroyed.
        // With DirectConnection it runs immediately inside triggered.
        m_actionConnections.append(connect(m_collapseAllAction, &QAction::triggered, m_collapseAllAction,
                                           [member] { member->onFoldRequested(); }, Qt::DirectConnection));
        m_actionConnections.append(connect(m_expandAllAction, &QAction::triggered, m_expandAllAction,
                                           [member] { member->onExpandRequested(); }, Qt::DirectConnection));
    }

    // Sizes are recomputed for the new set of shown members.
    updateMemberSizes();
}

void ZelVerticalContainerWidget::updateMemberSizes()
{
    // Room for the scroll bar is kept only when the members would overflow. Example: a width of
    // 400 and a 15-pixel scroll bar give members a width of 385.
    const int allowance = needsVerticalScrollBar() ? m_scrollArea->verticalScrollBar()->width() : 0;
    const int memberWidth = width() - allowance;
    const int availableHeight = m_scrollArea->viewport()->height();
    QLayout *innerLayout = m_innerWidget->layout();
    for (int i = 0; i < innerLayout->count(); ++i) {
        if (IZelVerticalContainerMemberWidget *member = memberOf(innerLayout->itemAt(i))) {
            member->setControlledWidth(memberWidth);
            member->setAvailableHeight(availableHeight);
        }
    }
    // The scroll area does not resize the inner widget, so adjustSize sets it to
    // InnerContainerWidget::sizeHint.
    m_innerWidget->adjustSize();
}

// Sums the member heights at the inner widget's current width, with spacing between them, and
// stops once the sum reaches this widget's own height. Example: a height of 300 and members of
// 120, 120 and 60 give 125, then 250, then 310, so the result is true.
bool ZelVerticalContainerWidget::needsVerticalScrollBar() const
{
    const QLayout *innerLayout = m_innerWidget->layout();
    const int innerWidth = m_innerWidget->width();
    int sum = 0;
    for (int i = 0; i < innerLayout->count(); ++i) {
        if (const IZelVerticalContainerMemberWidget *member = memberOf(innerLayout->itemAt(i))) {
            sum += member->sizeForWidth(innerWidth).height();
            if (i + 1 < innerLayout->count())
                sum += kMemberSpacing;
            if (sum >= height())
                return true;
        }
    }
    return false;
}

void ZelVerticalContainerWidget::resizeEvent(QResizeEvent *event)
{
    // Member sizes are updated before the base class handles the event.
    updateMemberSizes();
    QWidget::resizeEvent(event);
}

void ZelVerticalContainerWidget::setMembers(std::vector<MemberState> membersAndStates)
{
    std::vector<IZelVerticalContainerMemberWidget *> newMembers;
    newMembers.reserve(membersAndStates.size());
    for (const MemberState &pair : membersAndStates)
        newMembers.push_back(pair.first);
    // The dropped members are the old members that are missing from the new list.
    std::vector<IZelVerticalContainerMemberWidget *> dropped;
    for (IZelVerticalContainerMemberWidget *member : m_members) {
        if (std::find(newMembers.begin(), newMembers.end(), member) == newMembers.end())
            dropped.push_back(member);
    }
    m_members = std::move(newMembers);
    // The rebuild runs first so that the dropped members, which are no longer laid out, end up
    // under the parking widget before they are released.
    rebuildMembers();
    // Dropped members go back to their creator: no parent here, no callback into this container.
    for (IZelVerticalContainerMemberWidget *member : dropped) {
        forgetMember(member);
        // Only widgets still under the parking widget lose their parent; a dropped member that is
        // parented elsewhere keeps that parent.
        if (auto *widget = dynamic_cast<QWidget *>(member); widget && widget->parentWidget() == m_parkedMembers)
            widget->setParent(nullptr);
    }
    // States are applied after the rebuild, when each member is laid out and sized. A null state
    // leaves its member unchanged.
    for (const MemberState &pair : membersAndStates) {
        if (pair.second)
            pair.first->restoreDisplayState(pair.second);
    }
}

void ZelVerticalContainerWidget::ensureMemberVisible(QWidget *member)
{
    // A foldable member is asked to expand before the scroll area brings it into view with
    // 50-pixel margins.
    if (auto *foldable = dynamic_cast<IZelFoldableWidget *>(member))
        foldable->onExpandRequested();
    m_scrollArea->ensureWidgetVisible(member, 50, 50);
}

} // namespace velden::config_toolkit
