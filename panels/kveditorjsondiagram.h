#pragma once

#include "panels/kveditorelementmap.h"
#include "panels/kvjsondiagram.h"

#include <QList>
#include <QStringList>

#include <utility>
#include <vector>

class QAbstractGraphicsShapeItem;
class QGraphicsItem;
class QGraphicsItemGroup;
class QJsonObject;

namespace velden::base_configurator {

class KvEditorGraphicsScene;

/// The route editor's diagram: built into the editor scene, it records its component and
/// wire groups and loose shapes and the elements they stand for, and draws the elements'
/// route state: which groups may be clicked, which are tinted grey, which look each shape
/// has and how closed switches are filled. Nothing is selectable unless this says so.
class KvEditorJsonDiagram : public KvJsonDiagram
{
public:
    /// Parses the two texts; draws nothing. Neither pointer is owned.
    KvEditorJsonDiagram(KvEditorElementMap *elements, KvEditorGraphicsScene *scene, const QByteArray &diagramJson,
                        const QByteArray &styleJson);

    /// Empties the lists and the element map and builds the scene, one element per
    /// component (by its first resource) and per wire (by its effective name). Keeps each
    /// group's id and shapes, as built, for the styles passes.
    void buildScene();
    /// Draws the route state of every group and shape, then clears the scene's selection.
    /// A group's element is looked up by the group's id again only when the element map
    /// changed which entries it holds since the last pass. Each shape's style is taken from
    /// the map again only when the map differs from the one taken last (compared entry by
    /// entry in its own order); a pass sets only the brushes and pens that differ from the
    /// ones this diagram gave last.
    void applyEditorStyles(const QStringList &errorIds, const KvShapeStyleMap &shapeStyles);
    void updateTexts(const KvDiagramTextMap &texts, const KvDiagramTextMap &tooltips);
    /// Clears the scene's selection and every element's inSelectedNet.
    void clearSelection();
    /// Draws one shape with a look of the style, and a closed or clickable switch as such;
    /// a style this diagram lacks leaves the shape as it was. The next pass then sets every
    /// brush and pen again.
    void applyShapeStyle(QGraphicsItem *item, const QString &styleId, bool error, bool inSelectedNet);

    /// The fill of a closed switch by its lock and whether it is in the selected net.
    static QColor closedSwitchColor(bool locked, bool inSelectedNet);

    const QList<QGraphicsItemGroup *> &groups() const { return m_groups; }
    const QList<QGraphicsItem *> &looseItems() const { return m_looseItems; }
    KvEditorGraphicsScene *scene() const { return m_scene; }

private:
    /// The brush and pen a pass gave a shape last (null: not known).
    struct DrawnLook
    {
        const QBrush *brush = nullptr;
        const QPen *pen = nullptr;
    };
    /// A shape as built: its item, the item as a shape (null: none), its type, id and pen
    /// setter; with
    /// what the shape styles last taken give it: whether they name it, its style name and
    /// its style in the style table (null: none); and the look drawn last.
    struct ShapeRecord
    {
        QGraphicsItem *item = nullptr;
        QAbstractGraphicsShapeItem *shape = nullptr;
        QGraphicsItemGroup *group = nullptr;
        int type = 0;
        QString id;
        /// How the shape takes a pen (null: no shape).
        KvShapePenSetter setPen = nullptr;
        bool named = false;
        QString styleName;
        const KvDiagramStyle *style = nullptr;
        DrawnLook drawn;
    };
    /// A group as built, with the element its id looked up on the last pass.
    struct GroupRecord
    {
        QGraphicsItemGroup *group = nullptr;
        QString id;
        std::vector<ShapeRecord> children;
        KvEditorElementPtr element;
    };

    void addLooseItem(QGraphicsItem *item);
    void addComponent(QJsonObject &component, QGraphicsItemGroup *group, QList<QString> &resources);
    void addWire(QJsonObject &wire, QGraphicsItemGroup *group, QString &effectiveName);
    void recordBuiltScene();
    /// Looks up every group's element, in group order, unless the map is as on the last look-up.
    void resolveElements();
    /// Whether the map holds the entries taken last, in the same order.
    bool sameShapeStyles(const KvShapeStyleMap &shapeStyles) const;
    /// Keeps the map's entries and gives each shape record its name and style.
    void takeShapeStyles(const KvShapeStyleMap &shapeStyles);
    /// The look of the style for the state (element null: none); with the shape's record,
    /// only a brush or pen other than the one drawn last is set, and the look is kept there.
    void drawShape(QAbstractGraphicsShapeItem *shape, const KvDiagramStyle &style, bool error, bool inSelectedNet,
                   const KvEditorElement *element, ShapeRecord *record = nullptr) const;

    KvEditorGraphicsScene *m_scene = nullptr;
    QList<QGraphicsItemGroup *> m_groups;
    QList<QGraphicsItem *> m_looseItems;
    KvEditorElementMap *m_elements = nullptr;
    std::vector<GroupRecord> m_groupRecords;
    std::vector<ShapeRecord> m_looseRecords;
    quint64 m_resolvedRevision = 0;
    bool m_resolved = false;
    /// The shape styles taken last, in the map's order (the records' names and styles
    /// point into the style table, which stays as parsed).
    std::vector<std::pair<QString, QString>> m_takenShapeStyles;
    bool m_shapeStylesTaken = false;
    /// Whether the records' drawn looks are what the shapes show.
    bool m_drawnLooksKnown = false;
};

} // namespace velden::base_configurator
