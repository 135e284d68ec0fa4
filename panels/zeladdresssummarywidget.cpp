/*
 * Frames an address map in two graphics views stacked under a zoom tool bar: a header strip of
 * titled frames, and a main view of text-box columns whose vertical scroll bar carries markers.
 * rebuild clears the main scene and lets the subclass fill the columns through buildColumns. It
 * stacks them with layoutColumns, lines them up left to right, then builds header frames of the
 * same widths and swaps in a fresh search bar. The header view takes its horizontal scroll
 * position from the main view, and zoom steps scale both views by one factor, doing nothing until
 * a rebuild has recorded both base sizes.
 */
#include "panels/zeladdresssummarywidget.h"

#include "panels/zelcustomzoomgraphicsview.h"
#include "panels/zelmemorytextbox.h"
#include "toolkit/core/kvzoomutils.h"
#include "toolkit/core/logcategories.h"
#include "toolkit/core/zelscrollbarwithmarkers.h"
#include "toolkit/memory/zelmemoryeditormodel.h"

#include <QAction>
#include <QFrame>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QLabel>
#include <QScrollBar>
#include <QToolBar>
#include <QVBoxLayout>

#include <cmath>
#include <exception>

namespace velden::base_configurator {

namespace zoomutils = config_toolkit::zoomutils;

namespace {

// Each zoom step multiplies or divides both views' scale by this factor: two steps in give 1.44,
// and one step out from there gives 1.2.
constexpr double kZoomStep = 1.2;
constexpr int kHeaderHeight = 22;
constexpr int kHeaderFrameHeight = 20;
// The scene gap between neighbouring columns; buildColumnHeaders advances by int(kColumnGap), the
// same 1 unit, so titles stay over their columns.
constexpr double kColumnGap = 1.0;

void setSolidRole(QWidget *widget, QPalette::ColorRole role, const QColor &color)
{
    QPalette palette = widget->palette();
    palette.setBrush(QPalette::All, role, QBrush(color, Qt::SolidPattern));
    widget->setPalette(palette);
}

// One header title: a box of the entry's width holding a centred plain-text label. A hidden
// entry's frame is still placed and counted by buildColumnHeaders, so its room stays empty.
QFrame *newHeaderFrame(const ZelColumnHeaderEntry &entry)
{
    auto *frame = new QFrame;
    frame->setFixedSize(entry.width, kHeaderFrameHeight);
    frame->setFrameShape(QFrame::Box);
    frame->setFrameShadow(QFrame::Plain);
    frame->setLineWidth(1);
    frame->setContentsMargins(0, 0, 0, 0);
    setSolidRole(frame, QPalette::Window, Qt::white);
    frame->setAutoFillBackground(true);
    frame->setFrameStyle(QFrame::Panel | QFrame::Plain);
    frame->setStyleSheet(QStringLiteral("QFrame { background: white; border: 1px solid #A0A0A0; border-radius: 0px;}"));
    auto *label = new QLabel;
    label->setTextFormat(Qt::PlainText);
    label->setText(entry.title);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    setSolidRole(label, QPalette::WindowText, Qt::black);
    auto *layout = new QVBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(label);
    frame->setLayout(layout);
    frame->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    if (entry.hidden)
        frame->hide();
    return frame;
}

} // namespace

ZelAddressSummaryWidget::ZelAddressSummaryWidget(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);

    QAction *zoomInAction = zoomutils::createZoomInAction(this);
    QAction *zoomOutAction = zoomutils::createZoomOutAction(this);
    auto *resetAction = new QAction(tr("&100%"), this);
    resetAction->setStatusTip(tr("Zoom to 100%."));
    auto *toolBar = new QToolBar(this);
    toolBar->setIconSize(QSize(16, 16));
    toolBar->addAction(zoomInAction);
    toolBar->addAction(zoomOutAction);
    toolBar->addAction(resetAction);

    m_headerView = new ZelCustomZoomGraphicsView(this);
    m_mainView = new ZelCustomZoomGraphicsView(this);
    m_headerView->setOwner(this);
    m_mainView->setOwner(this);
    m_mainView->setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
    m_mainView->setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    m_markerScrollBar = new config_toolkit::ZelScrollBarWithMarkers(Qt::Vertical, m_mainView);
    m_mainView->setVerticalScrollBar(m_markerScrollBar);

    auto *layout = new QVBoxLayout;
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(toolBar);
    setLayout(layout);

    connect(zoomInAction, &QAction::triggered, this, [this] { zoomIn(); });
    connect(zoomOutAction, &QAction::triggered, this, [this] { zoomOut(); });
    connect(resetAction, &QAction::triggered, this, [this] { resetZoom(); });

    // The header has no scroll bars of its own; the connection below makes it follow the main view
    // horizontally, one way only, so titles stay above their columns while scrolling.
    m_headerView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_headerView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(m_mainView->horizontalScrollBar(), &QScrollBar::valueChanged, m_headerView->horizontalScrollBar(),
            &QScrollBar::setValue);
}

ZelAddressSummaryWidget::~ZelAddressSummaryWidget() = default;

void ZelAddressSummaryWidget::setCurrentCore(const KvDcCore &core)
{
    m_currentCore = core;
}

void ZelAddressSummaryWidget::updateSelection(const ZelColorAssignments &colorAssignments,
                                              ZelMemoryEditorModel &memoryModel)
{
    if (colorAssignments == m_colorAssignments)
        return;
    m_colorAssignments = colorAssignments;
    rebuildLogged(memoryModel);
}

void ZelAddressSummaryWidget::rebuildLogged(ZelMemoryEditorModel &model)
{
    try {
        rebuild(model, m_colorAssignments);
    } catch (const std::exception &error) {
        qCWarning(lcLocal).noquote() << "The address map could not be rebuilt:" << error.what();
    }
}

void ZelAddressSummaryWidget::rebuild(ZelMemoryEditorModel &model, const ZelColorAssignments &colorAssignments)
{
    m_locationNameCache.clear();
    // Without a chosen core, the first entry of the model's core map is taken; with no cores it
    // stays unset and the search bar gets none.
    if (!m_currentCore) {
        const ZelMemoryEditorModel::CoreMap cores = model.cores();
        if (!cores.isEmpty())
            setCurrentCore(cores.first());
    }
    m_markerScrollBar->setMarkers({});
    // A copy: the table may be the member itself (updateSelection, the core chooser).
    const ZelColorAssignments colors = colorAssignments;
    m_colorAssignments = colors;
    // The boxes the matches point to go with the scene.
    m_searchMatches.clear();
    m_currentMatchIndex = 0;
    m_columns.clear();

    m_mainView->setUpdatesEnabled(false);
    QGraphicsScene *scene = m_mainView->scene();
    // Clearing the scene deletes the old boxes it owns; m_columns and the match list, emptied
    // above, no longer point to any of them.
    scene->clear();
    QStringList titles;
    buildColumns(model, colors, m_columns, titles);
    layoutColumns(m_columns);

    QList<ZelColumnHeaderEntry> headers;
    double x = 0.0;
    // Empty columns get no header, and titles are taken in order by header count, so titles pair
    // with the non-empty columns: columns [A, empty, B] with titles [t0, t1] give A t0 and B t1.
    for (const ZelTextBoxColumn &column : std::as_const(m_columns)) {
        if (column.isEmpty())
            continue;
        // A column is as wide as its widest box: with widths 80 and 120 the columns start at x 0
        // and 81, and x ends at 202.
        double width = 0.0;
        bool hidden = false;
        for (ZelMemoryTextBox *box : column) {
            width = std::max(width, box->boundingRect().width());
            hidden = hidden || dynamic_cast<ZelMemoryRangeTextBox *>(box) != nullptr;
        }
        for (ZelMemoryTextBox *box : column) {
            box->setPos(x, box->y());
            scene->addItem(box);
        }
        // A titles list shorter than the columns leaves the later titles empty.
        headers.append(ZelColumnHeaderEntry{titles.value(headers.size()), int(width), hidden});
        x += width + kColumnGap;
    }
    m_mainView->setUpdatesEnabled(true);
    scene->setSceneRect(scene->itemsBoundingRect());
    m_mainView->horizontalScrollBar()->setValue(m_mainView->horizontalScrollBar()->minimum());

    buildColumnHeaders(headers);
    QWidget *bar = createSearchBar(model, m_currentCore);
    bar->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    placeSearchBar(bar);

    // The base sizes are taken only on the first rebuild that gets here; later rebuilds keep them,
    // so zoom limits stay tied to that first layout.
    if (!m_headerBaseSize)
        m_headerBaseSize = zoomutils::mappedSceneSize(m_headerView);
    if (!m_mainBaseSize)
        m_mainBaseSize = zoomutils::mappedSceneSize(m_mainView);
}

// The first call puts the bar, the header view and the main view below the tool bar in that order;
// later calls swap only the bar in place.
void ZelAddressSummaryWidget::placeSearchBar(QWidget *bar)
{
    QLayout *frameLayout = layout();
    if (m_searchBar) {
        // replaceWidget hands back the old bar's layout item, which is deleted here; the widget
        // itself is hidden and deleted separately.
        delete frameLayout->replaceWidget(m_searchBar, bar, Qt::FindChildrenRecursively);
        m_searchBar->hide();
        // Deferred: the rebuild may run inside a signal of the old bar's chooser.
        m_searchBar->deleteLater();
    } else {
        frameLayout->addWidget(bar);
        frameLayout->addWidget(m_headerView);
        frameLayout->addWidget(m_mainView);
    }
    m_searchBar = bar;
}

// Frames are placed left to right with integer widths and the integer gap, with no gap after the
// last: widths 80 and 120 put proxies at 0 and 81 and make the scene 201 wide.
void ZelAddressSummaryWidget::buildColumnHeaders(const QList<ZelColumnHeaderEntry> &entries)
{
    QGraphicsScene *scene = m_headerView->scene();
    scene->clear();
    int a = 0;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        QFrame *frame = newHeaderFrame(entries.at(i));
        QGraphicsProxyWidget *proxy = scene->addWidget(frame);
        proxy->setPos(a, 0);
        a += entries.at(i).width;
        if (i + 1 < entries.size())
            a += int(kColumnGap);
    }
    scene->setSceneRect(0, 0, a, kHeaderHeight);
    m_headerView->setMinimumHeight(kHeaderHeight);
    m_headerView->setMaximumHeight(kHeaderHeight);
    m_headerView->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void ZelAddressSummaryWidget::zoomIn()
{
    zoomStep(true);
}

void ZelAddressSummaryWidget::zoomOut()
{
    zoomStep(false);
}

void ZelAddressSummaryWidget::zoomStep(bool up)
{
    if (!m_headerBaseSize || !m_mainBaseSize)
        return;
    // Zooming in is checked with isViewZoomedToFit and zooming out with viewFitsWithinTolerance,
    // each against the view's base size. Either view failing blocks the step for both, so their
    // scales never drift apart.
    const auto allowed = [up](QGraphicsView *view, QSize base) {
        return up ? zoomutils::isViewZoomedToFit(view, base) : zoomutils::viewFitsWithinTolerance(view, base);
    };
    if (!allowed(m_headerView, *m_headerBaseSize) || !allowed(m_mainView, *m_mainBaseSize))
        return;
    const double factor = up ? kZoomStep : 1.0 / kZoomStep;
    m_headerView->scale(factor, factor);
    fitHeaderHeight();
    m_mainView->scale(factor, factor);
}

void ZelAddressSummaryWidget::resetZoom()
{
    m_headerView->setTransform(QTransform());
    fitHeaderHeight();
    m_mainView->setTransform(QTransform());
}

void ZelAddressSummaryWidget::fitHeaderHeight()
{
    // The strip's height is the scene's height times the vertical scale, rounded up: 22 at scale
    // 1.2 gives 26.4, so 27.
    const int height = int(std::ceil(m_headerView->scene()->sceneRect().height() * m_headerView->transform().m22()));
    m_headerView->setMinimumHeight(height);
    m_headerView->setMaximumHeight(height);
    m_headerView->updateGeometry();
    // Keeps the strip scrolled to its top after the height change, as it has no scroll bar to do
    // so.
    m_headerView->verticalScrollBar()->setValue(0);
}

} // namespace velden::base_configurator
