/*
 * Builds the route editor's diagram from JSON and restyles it from the route state in the element
 * map. buildScene clears the element map and lets populateDiagramScene report each component, wire
 * and loose item. It registers an element for each group and then snapshots each group's children
 * into records. applyEditorStyles binds each group record to its element and re-reads shape styles
 * only when the style map has changed. It then sets each group's selectability and grey tint and
 * draws each styled shape, with records remembering the last brush and pen so a repeated call sets
 * only what differs.
 */
#include "panels/kveditorjsondiagram.h"

#include "panels/kvdiagramscenebuilder.h"
#include "panels/kveditorgraphicsview.h"

#include <QAbstractGraphicsShapeItem>
#include <QGraphicsColorizeEffect>
#include <QGraphicsItemGroup>
#include <QJsonObject>
#include <QVarLengthArray>

#include <array>

namespace velden::base_configurator {

namespace {

// Whether a click may select the group and whether it is tinted grey, by the route state.
struct GroupLook
{
    bool selectable;
    bool grey;
};

// Outside edit mode only the route state counts: an element in a route is selectable and in
// colour, and any other is grey and not selectable. In edit mode a selected-net element is never
// grey and is selectable only if it is a switch. Off the route, a switch stays selectable and
// anything else is greyed. On the route, only an unlocked switch stays selectable and everything
// else is grey. Example: in edit mode, a locked closed switch outside the selected net gives
// {false, true}.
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

// The solid fills of closed switches, made once.
const QBrush &closedSwitchBrush(bool locked, bool inSelectedNet)
{
    // Bit value 2 of the index is locked and bit value 1 is the selected net, matching the lookup
    // below, so locked and selected is index 3.
    static const std::array<QBrush, 4> brushes = [] {
        std::array<QBrush, 4> made;
        for (int i = 0; i < 4; ++i)
            made[size_t(i)] = QBrush(KvEditorJsonDiagram::closedSwitchColor(i & 2, i & 1), Qt::SolidPattern);
        return made;
    }();
    return brushes[size_t((locked ? 2 : 0) + (inSelectedNet ? 1 : 0))];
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
    // The map is emptied along with the lists, so afterwards it holds only the elements registered
    // by this build.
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
    recordBuiltScene();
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
    // A component without resources is stored under an empty id, which element() never matches by
    // prefix. Components that share a first resource share one entry: the last one inserted.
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
    // A wire named "d[3:0]" gets a bus range, so later look-ups of "d0" to "d3" resolve to this
    // wire.
    element->busRange = parseBusRange(effectiveName);
    m_elements->insert(element);
}

void KvEditorJsonDiagram::recordBuiltScene()
{
    const auto shapeRecord = [](QGraphicsItem *item) {
        ShapeRecord record{item, dynamic_cast<QAbstractGraphicsShapeItem *>(item), item->group(), item->type(),
                           item->data(KvDiagramRole::Id).toString()};
        if (record.shape)
            record.setPen = diagramShapePenSetter(record.shape);
        return record;
    };
    // Clearing these flags makes the next applyEditorStyles resolve elements, take the shape
    // styles and set every brush and pen afresh.
    m_groupRecords.clear();
    m_looseRecords.clear();
    m_resolved = false;
    m_shapeStylesTaken = false;
    m_takenShapeStyles.clear();
    m_drawnLooksKnown = false;
    m_groupRecords.reserve(size_t(m_groups.size()));
    for (QGraphicsItemGroup *group : std::as_const(m_groups)) {
        if (!group)
            continue;
        GroupRecord record;
        record.group = group;
        record.id = groupId(group);
        const QList<QGraphicsItem *> children = group->childItems();
        record.children.reserve(size_t(children.size()));
        for (QGraphicsItem *child : children)
            record.children.push_back(shapeRecord(child));
        m_groupRecords.push_back(std::move(record));
    }
    for (QGraphicsItem *item : std::as_const(m_looseItems)) {
        if (item)
            m_looseRecords.push_back(shapeRecord(item));
    }
}

void KvEditorJsonDiagram::resolveElements()
{
    const quint64 revision = m_elements->revision();
    // The bindings stay valid while the map holds the same entries. Insert, clear or a newly made
    // entry bumps the revision and forces a new look-up.
    if (m_resolved && revision == m_resolvedRevision)
        return;
    for (GroupRecord &record : m_groupRecords)
        record.element = m_elements->element(record.id);
    // A look-up that made an entry may change the answer of an earlier one: look up again next time.
    m_resolvedRevision = revision;
    m_resolved = m_elements->revision() == revision;
}

bool KvEditorJsonDiagram::sameShapeStyles(const KvShapeStyleMap &shapeStyles) const
{
    // Both sequences are walked in step, so a match needs the map's iteration order to agree with
    // the stored copy, which was taken in that same order. A size difference fails early.
    if (!m_shapeStylesTaken || shapeStyles.size() != m_takenShapeStyles.size())
        return false;
    // A text given again is mostly the same shared text: its address answers before its characters.
    const auto same = [](const QString &a, const QString &b) {
        return a.size() == b.size() && (a.constData() == b.constData() || a == b);
    };
    auto taken = m_takenShapeStyles.cbegin();
    for (const auto &[shapeId, styleName] : shapeStyles) {
        if (!same(taken->first, shapeId) || !same(taken->second, styleName))
            return false;
        ++taken;
    }
    return true;
}

void KvEditorJsonDiagram::takeShapeStyles(const KvShapeStyleMap &shapeStyles)
{
    m_takenShapeStyles.assign(shapeStyles.cbegin(), shapeStyles.cend());
    m_shapeStylesTaken = true;
    // The few style names of the map, each found once; a name is known again by its text's
    // address, else by its text.
    struct FoundStyle
    {
        QString name;
        const KvDiagramStyle *style;
    };
    // Only the first eight distinct names are remembered; later names are looked up in styles on
    // each use. A name that is missing from styles is remembered as null.
    QVarLengthArray<FoundStyle, 8> found;
    const auto styleOf = [&](const QString &name) -> const KvDiagramStyle * {
        for (const FoundStyle &f : found) {
            if (f.name.constData() == name.constData() && f.name.size() == name.size())
                return f.style;
        }
        for (const FoundStyle &f : found) {
            if (f.name == name)
                return f.style;
        }
        const auto style = styles.find(name);
        const KvDiagramStyle *result = style == styles.end() ? nullptr : &style->second;
        if (found.size() < 8)
            found.append({name, result});
        return result;
    };
    const auto take = [&](ShapeRecord &shape) {
        const auto name = shapeStyles.find(shape.id);
        shape.named = name != shapeStyles.end();
        shape.styleName = shape.named ? name->second : QString();
        // A shape gets no style when its id has no entry, its style name is empty or its item type
        // takes no style. named still records whether the id was present.
        shape.style =
            shape.named && !shape.styleName.isEmpty() && takesStyle(shape.type) ? styleOf(shape.styleName) : nullptr;
    };
    for (GroupRecord &record : m_groupRecords) {
        for (ShapeRecord &child : record.children)
            take(child);
    }
    for (ShapeRecord &loose : m_looseRecords)
        take(loose);
}

void KvEditorJsonDiagram::applyEditorStyles(const QStringList &errorIds, const KvShapeStyleMap &shapeStyles)
{
    // Without a scene, the looks are chosen as if outside edit mode.
    const int editMode = m_scene ? m_scene->editMode : 0;
    resolveElements();
    if (!sameShapeStyles(shapeStyles))
        takeShapeStyles(shapeStyles);
    // An empty remembered look compares unequal to any brush and pen. So after a rebuild, or after
    // a draw through applyShapeStyle, every shape is set once.
    if (!m_drawnLooksKnown) {
        for (GroupRecord &record : m_groupRecords) {
            for (ShapeRecord &child : record.children)
                child.drawn = {};
        }
        for (ShapeRecord &loose : m_looseRecords)
            loose.drawn = {};
        m_drawnLooksKnown = true;
    }
    for (GroupRecord &record : m_groupRecords) {
        if (record.children.empty())
            continue;
        // An error id gives all the group's shapes the style's error pair, which drawShape prefers
        // over the selected and normal pairs.
        const bool error = !errorIds.isEmpty() && errorIds.contains(record.id);
        const KvEditorElement &element = *record.element;
        // Tint and selectability are managed only for groups whose first child has an entry in the
        // shape style map; other groups keep the flags they already have.
        if (record.children.front().named) {
            QGraphicsItemGroup *group = record.group;
            auto *effect = static_cast<QGraphicsColorizeEffect *>(group->graphicsEffect());
            // The grey colourize effect is made once per group and afterwards only switched on and
            // off.
            if (!effect) {
                effect = new QGraphicsColorizeEffect;
                effect->setColor(Qt::gray);
                group->setGraphicsEffect(effect);
            }
            const GroupLook look = groupLook(editMode, element);
            group->setFlag(QGraphicsItem::ItemIsSelectable, look.selectable);
            effect->setEnabled(look.grey);
        }
        for (ShapeRecord &child : record.children) {
            if (child.style && child.shape)
                drawShape(child.shape, *child.style, error, element.inSelectedNet, &element, &child);
        }
    }
    for (ShapeRecord &loose : m_looseRecords) {
        if (!takesStyle(loose.type) || loose.styleName.isEmpty())
            continue;
        // A grouped loose item is drawn with its group's element through applyShapeStyle. That
        // path bypasses the record and so marks the remembered looks as unknown.
        if (loose.group) {
            applyShapeStyle(loose.item, loose.styleName, false, false);
            continue;
        }
        if (loose.style && loose.shape)
            drawShape(loose.shape, *loose.style, false, false, nullptr, &loose);
    }
    // Any selection made by clicks is dropped after each restyle.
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
    // An item outside any group is drawn with no element, so switch colouring does not apply to
    // it.
    const KvEditorElementPtr element = group ? m_elements->element(groupId(group)) : KvEditorElementPtr();
    const auto style = styles.find(styleId);
    if (style == styles.end())
        return;
    if (auto *shape = dynamic_cast<QAbstractGraphicsShapeItem *>(item)) {
        drawShape(shape, style->second, error, inSelectedNet, element.data());
        // The shape's look changed outside its record, so the next applyEditorStyles forgets all
        // remembered looks and sets them again.
        m_drawnLooksKnown = false;
    }
}

void KvEditorJsonDiagram::drawShape(QAbstractGraphicsShapeItem *shape, const KvDiagramStyle &style, bool error,
                                    bool inSelectedNet, const KvEditorElement *element, ShapeRecord *record) const
{
    // Error wins over the selected net, which wins over the normal pair. A closed switch (inRoute
    // 1) takes the closed fill for its lock and selection state. In edit mode, an open switch
    // outside the selected net takes the selectable pair for both brush and pen.
    const KvDiagramPenBrush &pair = error ? style.error : (inSelectedNet ? style.selected : style.normal);
    const QBrush *brush = &pair.brush;
    const QPen *pen = &pair.pen;
    if (element && element->kind == KvEditorElementKind::Switch) {
        if (element->inRoute == 1)
            brush = &closedSwitchBrush(element->locked, inSelectedNet);
        if (m_scene && m_scene->editMode == 1 && !inSelectedNet && element->inRoute == 0) {
            brush = &style.selectable.brush;
            pen = &style.selectable.pen;
        }
    }
    if (record) {
        // The brushes and pens live in the style table or are made once: the same one is known by its address.
        if (record->drawn.brush != brush)
            shape->setBrush(*brush);
        if (record->drawn.pen != pen)
            record->setPen(shape, *pen);
        record->drawn = {brush, pen};
        return;
    }
    // Qt leaves an equal brush or pen alone: the pen is compared first to spare finding its setter.
    shape->setBrush(*brush);
    if (shape->pen() != *pen)
        setDiagramShapePen(shape, *pen);
}

// Lock and selected-net state pick one of four fills. drawShape reaches them only through the
// static table built once by closedSwitchBrush.
QColor KvEditorJsonDiagram::closedSwitchColor(bool locked, bool inSelectedNet)
{
    if (locked)
        return inSelectedNet ? QColor(0x33, 0x33, 0xFF) : QColor(0x33, 0x99, 0x33);
    return inSelectedNet ? QColor(0x33, 0x99, 0xFF) : QColor(0x72, 0xED, 0x72);
}

} // namespace velden::base_configurator
