#pragma once

#include "panels/kveditorelementmap.h"
#include "panels/kvjsondiagram.h"

#include <QList>
#include <QStringList>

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
    /// changed which entries it holds since the last pass.
    void applyEditorStyles(const QStringList &errorIds, const KvShapeStyleMap &shapeStyles);
    void updateTexts(const KvDiagramTextMap &texts, const KvDiagramTextMap &tooltips);
    /// Clears the scene's selection and every element's inSelectedNet.
    void clearSelection();
    /// Draws one shape with a look of the style, and a closed or clickable switch as such;
    /// a style this diagram lacks leaves the shape as it was.
    void applyShapeStyle(QGraphicsItem *item, const QString &styleId, bool error, bool inSelectedNet);

    /// The fill of a closed switch by its lock and whether it is in the selected net.
    static QColor closedSwitchColor(bool locked, bool inSelectedNet);

    const QList<QGraphicsItemGroup *> &groups() const { return m_groups; }
    const QList<QGraphicsItem *> &looseItems() const { return m_looseItems; }
    KvEditorGraphicsScene *scene() const { return m_scene; }

private:
    /// A shape as built: its item, the item as a shape (null: none), its type and id.
    struct ShapeRecord
    {
        QGraphicsItem *item = nullptr;
        QAbstractGraphicsShapeItem *shape = nullptr;
        QGraphicsItemGroup *group = nullptr;
        int type = 0;
        QString id;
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
    /// The look of the style for the state, set where it differs (element null: none).
    void drawShape(QAbstractGraphicsShapeItem *shape, const KvDiagramStyle &style, bool error, bool inSelectedNet,
                   const KvEditorElement *element) const;

    KvEditorGraphicsScene *m_scene = nullptr;
    QList<QGraphicsItemGroup *> m_groups;
    QList<QGraphicsItem *> m_looseItems;
    KvEditorElementMap *m_elements = nullptr;
    std::vector<GroupRecord> m_groupRecords;
    std::vector<ShapeRecord> m_looseRecords;
    quint64 m_resolvedRevision = 0;
    bool m_resolved = false;
};

} // namespace velden::base_configurator
