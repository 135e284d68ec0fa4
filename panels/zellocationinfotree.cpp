#include "panels/zellocationinfotree.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QPainter>
#include <QPixmap>
#include <QStyleOptionViewItem>

namespace velden::base_configurator {

namespace {
struct DisplayModeRegistration
{
    DisplayModeRegistration() { qRegisterMetaType<KvLocationInfoDisplayMode>(); }
} displayModeRegistration;
} // namespace

ZelLocationInfoTree::KvCheckboxStyle::~KvCheckboxStyle() = default;

void ZelLocationInfoTree::KvCheckboxStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option,
                                                         QPainter *painter, const QWidget *widget) const
{
    if (element == PE_IndicatorItemViewItemCheck) {
        const auto *tree = qobject_cast<const QTreeWidget *>(widget);
        const auto *viewOption = qstyleoption_cast<const QStyleOptionViewItem *>(option);
        const QTreeWidgetItem *item =
            tree && viewOption ? tree->itemFromIndex(viewOption->index) : nullptr;
        if (item) {
            const QVariant mode = item->data(0, DisplayModeRole);
            if (mode.isValid() && mode.value<KvLocationInfoDisplayMode>() == KvLocationInfoDisplayMode::Dynamic
                && item->checkState(0) == Qt::Unchecked) {
                const QPixmap image = QPixmap(QStringLiteral(":/images/add"))
                                          .scaled(option->rect.size(), Qt::KeepAspectRatio, Qt::FastTransformation);
                const QRect target = QStyle::alignedRect(option->direction, Qt::AlignLeft | Qt::AlignVCenter,
                                                         image.size(), option->rect);
                painter->drawPixmap(target, image);
                return;
            }
        }
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

ZelLocationInfoTree::ZelLocationInfoTree()
{
    auto *style = new KvCheckboxStyle;
    style->setParent(this);
    setStyle(style);
}

ZelLocationInfoTree::~ZelLocationInfoTree() = default;

void setUpLocationInfoTree(QTreeWidget *tree)
{
    const int s = tree->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, tree);
    tree->setIconSize(QSize(2 * s + 2, s));
    tree->setAlternatingRowColors(true);
    tree->setColumnCount(4);
    tree->setHeaderLabels({QCoreApplication::translate("ZelLocationInfoWidget", "Resource"),
                           QCoreApplication::translate("ZelLocationInfoWidget", "Name(s)"),
                           QCoreApplication::translate("ZelLocationInfoWidget", "Personality"), QString()});
    tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    tree->header()->setDefaultAlignment(Qt::AlignLeft);
    tree->setSelectionMode(QAbstractItemView::SingleSelection);
    tree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    tree->header()->setStretchLastSection(true);
    tree->header()->setMinimumSectionSize(0);
    tree->setColumnWidth(3, 0);
}

} // namespace velden::base_configurator
