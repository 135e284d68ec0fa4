/*
 * Registers the shared widget image tree with Qt's resource system once per process and offers
 * small icon builders. Three of them pass straight to the config toolkit's icon helpers, while
 * checkBoxIcon paints a check box with the application style.
 */
#include "shared/widgets/sharedwidgetresources.h"

#include "toolkit/core/kvtoolkiticons.h"

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyleOptionButton>

#include <mutex>

// Outside the namespace: the resource functions have C linkage names.
static void initSharedWidgetResourceTree()
{
    Q_INIT_RESOURCE(sharedwidget_images);
}

static void cleanupSharedWidgetResourceTree()
{
    Q_CLEANUP_RESOURCE(sharedwidget_images);
}

namespace tessaly::zel::shared_toolkit {

namespace {

// Registered at program start and unregistered at exit.
struct ResourceRegistration
{
    ResourceRegistration() { ensureSharedWidgetResources(); }
    ~ResourceRegistration() { cleanupSharedWidgetResources(); }
};
// Its constructor runs during this translation unit's static initialisation, so the images are
// registered before any widget here asks for them. Its destructor unregisters them during static
// destruction.
const ResourceRegistration g_registration;

std::once_flag g_registered;

} // namespace

void ensureSharedWidgetResources()
{
    // call_once makes repeated calls, such as the one in StatusLabel's constructor, register the
    // tree a single time.
    std::call_once(g_registered, initSharedWidgetResources);
}

void initSharedWidgetResources()
{
    initSharedWidgetResourceTree();
}

void cleanupSharedWidgetResources()
{
    cleanupSharedWidgetResourceTree();
}

QIcon colorSquareIcon(const QIcon &base, int squareSize, const QColor &color)
{
    return velden::config_toolkit::cornerMarkedIcon(base, squareSize, color);
}

QIcon checkBoxIcon(int styleState)
{
    // The painter lives in the inner scope, so it has finished painting before the pixmap is
    // turned into the icon.
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        QStyleOptionButton option;
        option.rect = QRect(0, 0, 16, 16);
        option.state = QStyle::State(styleState);
        // The integer is taken as raw QStyle::State bits.
        QApplication::style()->drawControl(QStyle::CE_CheckBox, &option, &painter);
    }
    return QIcon(pixmap);
}

QIcon composeIcon(const QIcon &base, const QIcon &badge, const QIcon &overlay)
{
    return velden::config_toolkit::composeStateIcon(base, badge, overlay);
}

QIcon emptyIcon()
{
    return velden::config_toolkit::blankIcon();
}

} // namespace tessaly::zel::shared_toolkit
