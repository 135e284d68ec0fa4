#include "tests/app/kvscreencheck.h"

#include "app/kvconfiguratormainwindow.h"
#include "app/kvdeviceswidget.h"
#include "panels/kvhwresourceswidget.h"
#include "panels/zeladdresssummarywidget.h"
#include "panels/zellocationinfotree.h"
#include "panels/zellocationinfowidget.h"
#include "panels/zelmemorytextbox.h"
#include "tests/app/kvrunobserver.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QRegularExpression>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidgetItemIterator>

#include <cstdlib>

using velden::base_configurator::KvConfiguratorMainWindow;
using velden::base_configurator::KvHwResourcesWidget;
using velden::base_configurator::ZelAddressSummaryWidget;
using velden::base_configurator::ZelLocationInfoWidget;
using velden::base_configurator::ZelMemoryTextBox;

namespace kvtest {

namespace {

// A pixel differs when one of its channels differs by more than this: anti-aliased edges
// stay below it.
constexpr int kChannelTolerance = 48;
// The share of pixels that may differ: a blinking caret, a focus frame.
constexpr double kViewTolerance = 0.01;
constexpr double kRowTolerance = 0.03;
// A row shows text when at least this many of its pixels stand out from its background.
constexpr int kTextPixels = 12;
// How long a view may take to be painted and reach the screen.
constexpr int kPaintTimeoutMs = 5000;

bool pixelsDiffer(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) > kChannelTolerance || std::abs(qGreen(a) - qGreen(b)) > kChannelTolerance
           || std::abs(qBlue(a) - qBlue(b)) > kChannelTolerance;
}

/// The share of the pixels that differ; 1 when the sizes do.
double difference(const QImage &a, const QImage &b)
{
    if (a.size() != b.size() || a.isNull())
        return 1.0;
    qint64 differing = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto *left = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *right = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            differing += pixelsDiffer(left[x], right[x]) ? 1 : 0;
    }
    return double(differing) / (double(a.width()) * a.height());
}

/// The pixels that stand out from the image's most common colour.
int pixelsOffBackground(const QImage &image)
{
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            ++counts[line[x] | 0xFF000000u];
    }
    QRgb background = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    }
    int off = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (pixelsDiffer(it.key(), background))
            off += it.value();
    }
    return off;
}

QString plainTabText(const QTabWidget *tabs, int index)
{
    return tabs->tabText(index).remove(QLatin1Char('&'));
}

ZelLocationInfoWidget *panelOf(QWidget *page)
{
    if (!page)
        return nullptr;
    if (auto *panel = qobject_cast<ZelLocationInfoWidget *>(page))
        return panel;
    return page->findChild<ZelLocationInfoWidget *>();
}

class ScreenCheck
{
public:
    ScreenCheck(QScreen *screen, QString folder) : m_screen(screen), m_folder(std::move(folder)) {}

    /// Compares the view (and the rows of the tree when given) until they match or the time
    /// is up, prints the outcome and keeps the screen's picture.
    void check(const QStringList &name, QWidget *view, QTreeWidget *tree)
    {
        QString reason;
        int rows = 0;
        QImage shown;
        QImage drawn;
        const QDeadlineTimer deadline(kPaintTimeoutMs);
        do {
            // Lets the expose and paint events run and the picture reach the X server.
            QTest::qWait(100);
            const QImage whole = grabScreen();
            shown = part(whole, view, view->rect());
            drawn = render(view, view->rect());
            const double share = difference(shown, drawn);
            if (share > kViewTolerance) {
                reason = QStringLiteral("the screen differs from the widgets' own picture in %1% of the view")
                             .arg(share * 100.0, 0, 'f', 1);
            } else {
                reason = tree ? compareRows(whole, tree, &rows) : QString();
            }
        } while (!reason.isEmpty() && !deadline.hasExpired());

        QStringList parts = name;
        parts.removeAll(QString());
        const QString picture =
            parts.join(QLatin1Char('-')).replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("-"));
        const QString file = QStringLiteral("pinwright-screen-%1-%2").arg(++m_shots, 2, 10, QLatin1Char('0')).arg(picture);
        const QDir folder(m_folder);
        shown.save(folder.filePath(file + QStringLiteral(".png")));
        if (!reason.isEmpty()) {
            drawn.save(folder.filePath(file + QStringLiteral("-render.png")));
            m_failed = true;
            printRecord(QStringList{QStringLiteral("SCREEN-FAIL")} + name + QStringList{reason});
        } else {
            printRecord(QStringList{QStringLiteral("SCREEN")} + name + QStringList{QString::number(rows)});
        }
    }

    bool failed() const { return m_failed; }

private:
    QImage grabScreen() const
    {
        return m_screen->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
    }

    /// The part of the screen's picture that the widget's rectangle covers.
    QImage part(const QImage &whole, const QWidget *widget, const QRect &local) const
    {
        const QPoint origin = widget->mapToGlobal(local.topLeft()) - m_screen->geometry().topLeft();
        return whole.copy(QRect(origin, local.size()));
    }

    /// What the widget paints itself into the rectangle, its children included.
    static QImage render(QWidget *widget, const QRect &local)
    {
        const QPixmap pixmap = widget->grab(local);
        QImage image(pixmap.size(), QImage::Format_RGB32);
        image.fill(widget->palette().color(QPalette::Window));
        QPainter painter(&image);
        painter.drawPixmap(0, 0, pixmap);
        return image;
    }

    /// Every row wholly in view must show on the screen as the tree draws it, with text.
    QString compareRows(const QImage &whole, QTreeWidget *tree, int *rows) const
    {
        QWidget *viewport = tree->viewport();
        *rows = 0;
        for (QTreeWidgetItemIterator it(tree); *it; ++it) {
            QRect rect = tree->visualItemRect(*it);
            if (rect.isEmpty())
                continue;
            rect.setLeft(0);
            rect.setRight(viewport->width() - 1);
            if (!viewport->rect().contains(rect))
                continue;
            const QString text = (*it)->text(0);
            const QImage drawn = render(viewport, rect);
            const QImage shown = part(whole, viewport, rect);
            if (pixelsOffBackground(drawn) < kTextPixels)
                return QStringLiteral("the tree draws the row \"%1\" blank").arg(text);
            if (pixelsOffBackground(shown) < kTextPixels)
                return QStringLiteral("the row \"%1\" is blank on the screen").arg(text);
            const double share = difference(shown, drawn);
            if (share > kRowTolerance) {
                return QStringLiteral("the row \"%1\" on the screen differs from the tree's picture in %2% of it")
                    .arg(text)
                    .arg(share * 100.0, 0, 'f', 1);
            }
            ++*rows;
        }
        return *rows > 0 ? QString() : QStringLiteral("no row of the tree is in view");
    }

    QScreen *m_screen;
    QString m_folder;
    int m_shots = 0;
    bool m_failed = false;
};

/// Shows the tab and waits until its page holds a panel whose tree has rows (a page may be
/// built when it is first shown); the page, or null.
QWidget *showTab(QTabWidget *tabs, int index)
{
    tabs->setCurrentIndex(index);
    const QDeadlineTimer deadline(kPaintTimeoutMs);
    while (!deadline.hasExpired()) {
        QApplication::processEvents();
        QWidget *page = tabs->currentWidget();
        const ZelLocationInfoWidget *panel = panelOf(page);
        if (page && page->isVisible() && (!panel || panel->tree()->topLevelItemCount() > 0))
            return page;
        QTest::qWait(20);
    }
    return tabs->currentWidget();
}

int visibleBoxes(const ZelAddressSummaryWidget &map)
{
    int count = 0;
    for (const auto &column : map.columns()) {
        for (const ZelMemoryTextBox *box : column)
            count += box->isVisible() ? 1 : 0;
    }
    return count;
}

} // namespace

bool checkScreen(KvConfiguratorMainWindow &window, const QString &artifactsFolder)
{
    ScreenCheck screen(window.screen(), artifactsFolder);
    QTabWidget *devices = window.devices()->tabWidget();
    for (int d = 0; d < devices->count(); ++d) {
        devices->setCurrentIndex(d);
        QApplication::processEvents();
        auto *device = qobject_cast<KvHwResourcesWidget *>(devices->widget(d));
        if (!device)
            continue;
        const QString deviceName = plainTabText(devices, d);
        QTabWidget *categories = device->tabWidget();
        for (int c = 0; c < categories->count(); ++c) {
            const QString tabName = plainTabText(categories, c);
            QWidget *page = showTab(categories, c);
            if (!page)
                continue;
            ZelLocationInfoWidget *panel = panelOf(page);
            screen.check({deviceName, tabName, QString()}, page, panel ? panel->tree() : nullptr);
            QTabWidget *infoPages = panel ? panel->infoTabs() : nullptr;
            if (!infoPages || !infoPages->isVisible())
                continue;
            for (int p = 0; p < infoPages->count(); ++p) {
                if (!infoPages->isTabVisible(p))
                    continue;
                const QString pageName = plainTabText(infoPages, p);
                infoPages->setCurrentIndex(p);
                QApplication::processEvents();
                screen.check({deviceName, tabName, pageName}, page, panel->tree());
                if (const auto *map = dynamic_cast<ZelAddressSummaryWidget *>(infoPages->widget(p)))
                    printRecord({QStringLiteral("BOXES"), pageName, QString::number(visibleBoxes(*map))});
            }
        }
    }
    return !screen.failed();
}

} // namespace kvtest
