#pragma once

#include "panels/zellocationinfowidget.h"
#include "toolkit/devicedb/kvdiagramresourcemap.h"

#include <QMetaObject>
#include <QPointer>

#include <optional>
#include <vector>

class QGraphicsEffect;
class QGraphicsItem;

namespace velden::base_configurator {

class KvDiagramShapeIndex;
class KvJsonDiagramWidget;

/// Picks one location among the ids: none known to the model gives an empty text, one is
/// taken without asking, several are offered in a modal list (display names as plain text)
/// and an empty text comes back when the list is closed without Ok.
QString chooseBondedLocation(const QStringList &ids, KvLocationInfoModel *model, const QString &prompt);

/// The location-info panel with a diagram page of the tab's resources: the tree and the
/// diagram keep their selections in step, a double-click on a shape toggles its resource,
/// the filter greys or dims shapes, and with several diagrams the one of the selected
/// resource is shown.
class ZelLocationInfoWidgetWithDiagram : public ZelLocationInfoWidget
{
    Q_OBJECT
public:
    /// The diagram list must name a default diagram; without one the panel shows the tree
    /// and an error text.
    ZelLocationInfoWidgetWithDiagram(std::vector<KvHwResourceCategory> categories,
                                     const config_toolkit::KvDiagramResourceMap &diagrams,
                                     config_toolkit::IZelDesignFileManager *manager, const QString &deviceId,
                                     bool readOnly, QWidget *parent = nullptr);
    ~ZelLocationInfoWidgetWithDiagram() override;

    /// Sets the shape effects of the filter, then filters the tree.
    void applyFilter() override;

    // IKvLocationInfoWidget
    void refreshIfStale(KvLocationInfoModel *model) override;
    bool gotoLocation(const QString &locationId, const QString &paramId) override;
    void markStale() override;
    void setModel(KvLocationInfoModel *model) override;

    std::optional<QString> diagramName() const { return m_diagramName; }
    /// The diagram view; null without a default diagram.
    KvJsonDiagramWidget *diagramWidget() const;
    QToolBar *zoomToolBar() const { return m_zoomToolBar; }

protected slots:
    void dataModelChanged(QModelIndex topLeft) override;
    virtual void handleGraphicsItemDoubleClicked(QGraphicsItem *item);
    void handleTreeSelectionChanged() override;
    void raiseSelectionChanged() override;

private slots:
    void handleDiagramSelectionChanged();

protected:
    /// Brings the shown diagram in line with the current selection; force also applies a
    /// pending update when nothing is reloaded.
    virtual void updateDiagram(bool force);
    /// Runs updateDiagram on the next turn of the event loop.
    void queueUpdateDiagram(bool force);

private:
    enum class FilterEffect { Unknown, None, Grey, Dimmed };
    /// A top item of the shown diagram (a group or a loose shape) with its search texts and
    /// location ids as the diagram was built, and the effect the filter gave it last with
    /// the effect object it left on the item (null: none).
    struct FilterShape
    {
        QGraphicsItem *item = nullptr;
        QStringList texts;
        QStringList locations;
        FilterEffect effect = FilterEffect::Unknown;
        QGraphicsEffect *installed = nullptr;
    };

    /// The top items of the shown scene, taken again only when the scene was built again.
    std::vector<FilterShape> &filterShapes();
    void navigateToItem(QGraphicsItem *item);
    /// The first non-empty parameter id of the shapes in the shown diagram's shape data.
    std::optional<QString> parameterForItem(const QStringList &childShapeIds);
    void connectDiagramSelection(bool connected);
    /// Loads the diagram of the location in the shown type; false without a diagram.
    QString loadShownDiagram(const QString &locationId, const QString &type);

    config_toolkit::KvDiagramResourceMap m_diagramMap;
    std::optional<QString> m_diagramName;
    QString m_shownLocationId;
    QPointer<KvJsonDiagramWidget> m_diagramWidget;
    bool m_syncingSelection = false;
    bool m_applyingUpdate = false;
    QToolBar *m_zoomToolBar = nullptr;
    QMetaObject::Connection m_selectionConnection;
    std::vector<FilterShape> m_filterShapes;
    /// The scene index the filter's items were taken from; null: none kept.
    QPointer<KvDiagramShapeIndex> m_filterShapesIndex;
};

} // namespace velden::base_configurator
