#include "panels/kveditorjsondiagram.h"

#include "panels/kvdiagramscenebuilder.h"
#include "panels/kveditorgraphicsview.h"

#include <QAbstractGraphicsShapeItem>
#include <QGraphicsColorizeEffect>
#include <QGraphicsItemGroup>
#include <QJsonObject>

namespace velden::base_configurator {

namespace {

// Whether a click may select the group and whether it is tinted grey, by the route state.
struct GroupLook
{
    bool selectable;
    bool grey;
};

GroupLook groupLook(int editMode, const KvEditorElement &e)
{
    const bool isSwitch = e.kind == KvEditorElementKind::Switch;
    if (editMode == 0)
        return e.inRoute == 0 ? GroupLook{false, true} : GroupLook{true, false};
    if (e.inSelectedNet)
        return {isSwitch, false};
    if (e.inRoute != 1)
        return {isSwitch, !isSwitch};
    if (isSwitch && !e.locked)
        return {true, false};
    return {false, true};
}

QString groupId(const QGraphicsItem *group)
{
    return group->data(KvDiagramRole::Id).toString();
}

} // namespace

KvEditorJsonDiagram::KvEditorJsonDiagram(KvEditorElementMap *elements, KvEditorGraphicsScene *scene,
                                         const QByteArray &diagramJson, const QByteArray &styleJson)
    : KvJsonDiagram(false, diagramJson, styleJson)
    , m_scene(scene)
    , m_elements(elements)
{
}

void KvEditorJsonDiagram::buildScene()
{
    m_groups.clear();
    m_looseItems.clear();
    m_elements->clear();
    populateDiagramScene(
        *this, m_scene, KvLocationAnnotations(), KvSelectableShapes(),
        [this](QGraphicsItem *item) { addLooseItem(item); },
        [this](QJsonObject &component, QGraphicsItemGroup *group, QList<QString> &resources) {
            addComponent(component, group, resources);
        },
        [this](QJsonObject &wire, QGraphicsItemGroup *group, QString &name) { addWire(wire, group, name); });
}

void KvEditorJsonDiagram::addLooseItem(QGraphicsItem *item)
{
    m_looseItems.append(item);
}

void KvEditorJsonDiagram::addComponent(QJsonObject &component, QGraphicsItemGroup *group,
                                       QList<QString> &resources)
{
    m_groups.append(group);
    auto element = KvEditorElementPtr::create();
    element->id = resources.isEmpty() ? QString() : resources.first();
    element->kind = component.value(QLatin1String("componentType")).toString() == QLatin1String("switch")
                        ? KvEditorElementKind::Switch
                        : KvEditorElementKind::Component;
    m_elements->insert(element);
}

void KvEditorJsonDiagram::addWire(QJsonObject &, QGraphicsItemGroup *group, QString &effectiveName)
{
    m_groups.append(group);
    auto element = KvEditorElementPtr::create();
    element->id = effectiveName;
    element->kind = KvEditorElementKind::Wire;
    element->busRange = parseBusRange(effectiveName);
    m_elements->insert(element);
}

void KvEditorJsonDiagram::applyEditorStyles(const QStringList &errorIds, const KvShapeStyleMap &shapeStyles)
{
    const int editMode = m_scene ? m_scene->editMode : 0;
    for (QGraphicsItemGroup *group : std::as_const(m_groups)) {
        if (!group)
            continue;
        const QString id = groupId(group);
        const bool error = errorIds.contains(id);
        const KvEditorElementPtr element = m_elements->element(id);
        const QList<QGraphicsItem *> children = group->childItems();
        if (!children.isEmpty()
            && shapeStyles.count(children.first()->data(KvDiagramRole::Id).toString()) != 0) {
            auto *effect = static_cast<QGraphicsColorizeEffect *>(group->graphicsEffect());
            if (!effect) {
                effect = new QGraphicsColorizeEffect;
                effect->setColor(Qt::gray);
                group->setGraphicsEffect(effect);
            }
            const GroupLook look = groupLook(editMode, *element);
            group->setFlag(QGraphicsItem::ItemIsSelectable, look.selectable);
            effect->setEnabled(look.grey);
        }
        for (QGraphicsItem *child : children) {
            const QString styleId = styleNameForItem(child, shapeStyles);
            if (!styleId.isEmpty())
                drawShape(child, styleId, error, element->inSelectedNet, element.data());
        }
    }
    for (QGraphicsItem *item : std::as_const(m_looseItems)) {
        const QString styleId = styleNameForItem(item, shapeStyles);
        if (!styleId.isEmpty())
            applyShapeStyle(item, styleId, false, false);
    }
    if (m_scene)
        m_scene->clearSelection();
}

void KvEditorJsonDiagram::updateTexts(const KvDiagramTextMap &texts, const KvDiagramTextMap &tooltips)
{
    updateDiagramTexts(m_scene, texts, tooltips);
}

void KvEditorJsonDiagram::clearSelection()
{
    if (m_scene)
        m_scene->clearSelection();
    m_elements->clearSelectedNet();
}

void KvEditorJsonDiagram::applyShapeStyle(QGraphicsItem *item, const QString &styleId, bool error,
                                          bool inSelectedNet)
{
    if (!item)
        return;
    QGraphicsItemGroup *group = item->group();
    const KvEditorElementPtr element = group ? m_elements->element(groupId(group)) : KvEditorElementPtr();
    drawShape(item, styleId, error, inSelectedNet, element.data());
}

void KvEditorJsonDiagram::drawShape(QGraphicsItem *item, const QString &styleId, bool error, bool inSelectedNet,
                                    const KvEditorElement *element)
{
    const auto style = styles.find(styleId);
    if (style == styles.end())
        return;
    auto *shape = dynamic_cast<QAbstractGraphicsShapeItem *>(item);
    if (!shape)
        return;
    const KvDiagramPenBrush &pair = error ? style->second.error
                                          : (inSelectedNet ? style->second.selected : style->second.normal);
    shape->setBrush(pair.brush);
    setDiagramShapePen(shape, pair.pen);
    if (!element || element->kind != KvEditorElementKind::Switch)
        return;
    if (element->inRoute == 1)
        shape->setBrush(QBrush(closedSwitchColor(element->locked, inSelectedNet), Qt::SolidPattern));
    if (m_scene && m_scene->editMode == 1 && !inSelectedNet && element->inRoute == 0) {
        shape->setBrush(style->second.selectable.brush);
        setDiagramShapePen(shape, style->second.selectable.pen);
    }
}

QColor KvEditorJsonDiagram::closedSwitchColor(bool locked, bool inSelectedNet)
{
    if (locked)
        return inSelectedNet ? QColor(0x33, 0x33, 0xFF) : QColor(0x33, 0x99, 0x33);
    return inSelectedNet ? QColor(0x33, 0x99, 0xFF) : QColor(0x72, 0xED, 0x72);
}

} // namespace velden::base_configurator
