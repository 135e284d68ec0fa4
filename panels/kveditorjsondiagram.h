#pragma once

#include "panels/kveditorelementmap.h"
#include "panels/kvjsondiagram.h"

#include <QList>
#include <QStringList>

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
    /// component (by its first resource) and per wire (by its effective name).
    void buildScene();
    /// Draws the route state of every group and shape, then clears the scene's selection.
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
    void addLooseItem(QGraphicsItem *item);
    void addComponent(QJsonObject &component, QGraphicsItemGroup *group, QList<QString> &resources);
    void addWire(QJsonObject &wire, QGraphicsItemGroup *group, QString &effectiveName);
    /// applyShapeStyle with the element of the item's group already looked up (null: none).
    void drawShape(QGraphicsItem *item, const QString &styleId, bool error, bool inSelectedNet,
                   const KvEditorElement *element);

    KvEditorGraphicsScene *m_scene = nullptr;
    QList<QGraphicsItemGroup *> m_groups;
    QList<QGraphicsItem *> m_looseItems;
    KvEditorElementMap *m_elements = nullptr;
};

} // namespace velden::base_configurator
