#pragma once

#include "toolkit/core/kvdccore.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>
#include <utility>

namespace velden::config_toolkit {
class ZelScrollBarWithMarkers;
} // namespace velden::config_toolkit

namespace velden::base_configurator {

class ZelCustomZoomGraphicsView;
class ZelMemoryEditorModel;
class ZelMemoryTextBox;

using ZelColorAssignments = QHash<QString, QColor>;
using ZelTextBoxColumn = QList<ZelMemoryTextBox *>;
using ZelTextBoxColumns = QList<ZelTextBoxColumn>;

/// Where an address lies in a box.
enum class ZelAddressBoxPosition { BeginsAt = 1, Inside = 2, EndsAt = 3 };

/// The box of a column that stands at an address.
struct ZelAddressBoxHit
{
    /// The column's boxes (a shared copy of the list, the same boxes).
    ZelTextBoxColumn column;
    ZelAddressBoxPosition position = ZelAddressBoxPosition::BeginsAt;
    ZelMemoryTextBox *box = nullptr;
};

/// One title of the header strip.
struct ZelColumnHeaderEntry
{
    QString title;
    int width = 0;
    /// The column holds a memory range box: the title is not shown, its room is kept.
    bool hidden = false;
};

/// The frame of an address map: a zoom tool bar, a search bar with a core chooser, a header
/// strip with one title per column, and the main view whose columns of text boxes line up by
/// address. A subclass fills the columns; every rebuild replaces all boxes, the header strip
/// and the search bar, and keeps the zoom, the chosen core and the colour assignments.
class ZelAddressSummaryWidget : public QWidget
{
public:
    using KvDcCore = config_toolkit::KvDcCore;

    explicit ZelAddressSummaryWidget(QWidget *parent = nullptr);
    ~ZelAddressSummaryWidget() override;

    /// Rebuilds the map for the model's current state and the colours.
    void rebuild(ZelMemoryEditorModel &model, const ZelColorAssignments &colorAssignments);
    /// Rebuilds only when the colours differ from those of the last rebuild.
    void updateSelection(const ZelColorAssignments &colorAssignments, ZelMemoryEditorModel &memoryModel);

    std::optional<KvDcCore> currentCore() const { return m_currentCore; }
    void setCurrentCore(const KvDcCore &core);

    /// One zoom step of both views, when both may take it.
    void zoomIn();
    void zoomOut();
    /// Both views back to the identity transform.
    void resetZoom();
    /// Makes the header strip as tall as its scene at the current zoom.
    void fitHeaderHeight();
    void buildColumnHeaders(const QList<ZelColumnHeaderEntry> &entries);

    // The search of the search bar.
    void search(const QString &text, const QList<QWidget *> &buttons);
    void nextMatch(const QString &text);
    void previousMatch(const QString &text);
    void ensureMatchVisible(ZelMemoryTextBox *box);
    void updateMatchMarkers();

    // The column layout: sorts each column by start address, gives each one width, stacks
    // its boxes one unit apart and stretches boxes until every address that begins or ends
    // a box stands at the same height in every column.
    static void layoutColumns(ZelTextBoxColumns &columns);
    static void equalizeColumnWidths(ZelTextBoxColumns &columns);
    static void alignColumnsByAddress(ZelTextBoxColumns &columns);
    /// The first box of the column that begins at, contains or ends at the address.
    static std::optional<ZelAddressBoxHit> findBoxAtAddress(const ZelTextBoxColumn &column, quint64 address);
    /// The lowest top of a box beginning there or bottom of a box ending there.
    static std::optional<double> boundaryPosition(const QList<ZelAddressBoxHit> &hits);
    /// Makes the box taller by the amount and moves the boxes after it down.
    static void stretchBox(const ZelTextBoxColumn &column, ZelMemoryTextBox *box, double amount);

    // The column helpers that both address views share.
    /// The inclusive end address of the box of size bytes from start: the span's last
    /// address, 2^64 - 1 for a span that passes it; for an empty span the address before
    /// start (start itself at address 0), so that the box holds no address of its own.
    static quint64 boxEndAddress(quint64 start, quint64 size);
    /// Hidden boxes in front of, between and after the boxes of each column, so that every
    /// non-empty column covers the addresses from 0 to the largest end address.
    static void fillColumnGaps(ZelTextBoxColumns &columns);
    /// The non-empty columns with their titles, gap-filled, behind the Address column (titled
    /// "Address" when it has boxes): a view's columns and titles for the frame.
    static void assembleColumns(const QList<std::pair<ZelTextBoxColumn, QString>> &titledColumns,
                                ZelTextBoxColumns &columns, QStringList &titles);
    /// One box per distinct start address of the columns, reaching to the next one.
    static ZelTextBoxColumn buildAddressColumn(const ZelTextBoxColumns &columns);
    /// Each run of alike neighbours replaced by one merged box (the run's boxes are deleted).
    static ZelTextBoxColumn mergeAdjacentBoxes(const ZelTextBoxColumn &boxes, bool requireTouching);
    static bool boxesAlike(const ZelMemoryTextBox *first, const ZelMemoryTextBox *second, bool requireTouching);
    /// A new box over the run, with the first box's colours and texts.
    static ZelMemoryTextBox *mergeBoxRun(const ZelTextBoxColumn &run);

    ZelCustomZoomGraphicsView *headerView() const { return m_headerView; }
    ZelCustomZoomGraphicsView *mainView() const { return m_mainView; }
    config_toolkit::ZelScrollBarWithMarkers *markerScrollBar() const { return m_markerScrollBar; }
    QWidget *searchBar() const { return m_searchBar; }
    const ZelTextBoxColumns &columns() const { return m_columns; }
    const QList<ZelMemoryTextBox *> &searchMatches() const { return m_searchMatches; }
    int currentMatchIndex() const { return m_currentMatchIndex; }
    const ZelColorAssignments &colorAssignments() const { return m_colorAssignments; }

protected:
    /// Fills the columns (one inner list each, the address column first) and one title per
    /// non-empty column.
    virtual void buildColumns(ZelMemoryEditorModel &model, const ZelColorAssignments &colorAssignments,
                              ZelTextBoxColumns &columns, QStringList &titles) = 0;
    /// A new search bar, child of the frame, for the model's cores; none chosen without a core.
    virtual QWidget *createSearchBar(ZelMemoryEditorModel &model, const std::optional<KvDcCore> &core);

    /// Location display texts, filled by a builder on demand; emptied by every rebuild.
    QMap<QString, QString> m_locationNameCache;

private:
    void placeSearchBar(QWidget *bar);
    /// rebuild for the slots: a failure is logged, never passed on to the event loop.
    void rebuildLogged(ZelMemoryEditorModel &model);
    void stepMatch(const QString &text, int step);
    /// One step of both views, when the base sizes allow it for both.
    void zoomStep(bool up);

    QWidget *m_searchBar = nullptr;
    ZelCustomZoomGraphicsView *m_headerView = nullptr;
    std::optional<QSize> m_headerBaseSize;
    ZelCustomZoomGraphicsView *m_mainView = nullptr;
    std::optional<QSize> m_mainBaseSize;
    config_toolkit::ZelScrollBarWithMarkers *m_markerScrollBar = nullptr;
    ZelTextBoxColumns m_columns;
    QList<ZelMemoryTextBox *> m_searchMatches;
    int m_currentMatchIndex = 0;
    std::optional<KvDcCore> m_currentCore;
    ZelColorAssignments m_colorAssignments;
};

} // namespace velden::base_configurator
