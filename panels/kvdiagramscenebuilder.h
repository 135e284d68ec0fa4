#pragma once

#include <QHash> // std::hash of QString
#include <QList>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

class QAbstractGraphicsShapeItem;
class QGraphicsItem;
class QGraphicsItemGroup;
class QGraphicsScene;
class QJsonDocument;
class QJsonObject;
class QPen;
class QRectF;

namespace velden::base_configurator {

struct KvJsonDiagram;
using KvShapePenSetter = void (*)(QAbstractGraphicsShapeItem *item, const QPen &pen);

/// The item data the builder sets (QGraphicsItem::setData keys).
namespace KvDiagramRole {
/// Shape item: its shape id; component group: its resources; wire group: its effective name.
constexpr int Id = 256;
/// Text item: the text shown; group: the texts of its shapes, then its raw tooltip.
constexpr int SearchTexts = 257;
constexpr int VerticalAlignment = 258;
constexpr int HorizontalAlignment = 259;
constexpr int X = 260;
constexpr int Y = 261;
constexpr int Orientation = 262;
/// Group: the tooltip before it was made rich text.
constexpr int RawToolTip = 263;
constexpr int MaxLength = 264;
/// Group: its tooltip as the builder made it safe to show (restored when a shape shows again).
constexpr int ShownToolTip = 265;
} // namespace KvDiagramRole

/// Every item of a built diagram in descending stacking order with the data the state
/// operations read, so that they walk this list instead of sorting the scene's items and
/// looking up item data. The scene owns it; each build makes a new one when it is complete,
/// and a scene holds none while building or after a failed build (the operations then walk
/// the scene). Code that adds or deletes items of a built scene, or sets the item data the
/// builder set, must build it again.
class KvDiagramShapeIndex : public QObject
{
    Q_OBJECT
public:
    struct Entry
    {
        QGraphicsItem *item = nullptr;
        /// The item as a shape item, or null.
        QAbstractGraphicsShapeItem *shape = nullptr;
        QGraphicsItemGroup *group = nullptr;
        QGraphicsItem *parent = nullptr;
        /// Data 256 as one string and as a list.
        QString id;
        QStringList ids;
        int type = 0;
        /// How the shape item takes a pen (null for other items).
        KvShapePenSetter penSetter = nullptr;
        /// The group's place among the groups of the entries, in order of first appearance; -1 without one.
        int groupSlot = -1;
    };

    /// Shape id (data 256 as one string) to the positions of its entries, ascending; with the
    /// group slots.
    struct Lookup
    {
        /// The first position of each id; `next` chains the later ones (-1 ends).
        QHash<QString, int> first;
        std::vector<int> next;
        /// Entries whose one-element list differs from their string (walked on their own).
        std::vector<int> listAliases;
        int groupCount = 0;
        /// Per group slot: the position of the group's own entry, or -1.
        std::vector<int> groupEntries;
        /// Per group slot: the last position of a shape of the group that hiding shows or
        /// hides (a shape item whose data 256 is a one-element list), or -1.
        std::vector<int> lastHiding;
        /// What the state operations read of each entry, packed so that a walk over every
        /// entry touches little memory; in the order of the entries.
        struct Hot
        {
            QAbstractGraphicsShapeItem *shape = nullptr;
            QGraphicsItemGroup *group = nullptr;
            KvShapePenSetter penSetter = nullptr;
            int type = 0;
            int groupSlot = -1;
            /// Data 256 is a one-element list.
            bool singleId = false;
            /// A shape item of a type that takes a style.
            bool styled = false;
        };
        std::vector<Hot> hot;
        /// Every entry's item, in order.
        std::vector<QGraphicsItem *> items;
    };

    /// A shape style map resolved onto the entries: the map's entries as taken last (in its
    /// order), its distinct style ids and each entry's slot among them (-1 without a style).
    struct StyleSlots
    {
        std::vector<std::pair<QString, QString>> taken;
        /// Where the texts of `taken` lie and their sizes, packed, so that a map given again
        /// is checked without reading `taken` (which keeps those texts alive).
        struct TakenAt
        {
            const QChar *shapeId = nullptr;
            const QChar *styleId = nullptr;
            qsizetype shapeIdSize = 0;
            qsizetype styleIdSize = 0;
        };
        std::vector<TakenAt> takenAt;
        std::vector<QString> styleIds;
        std::vector<int> slotOf;
        bool valid = false;

        /// Whether the map holds the entries taken last, in the same order.
        bool holds(const std::unordered_map<QString, QString> &shapeStyles) const;
        /// Takes the map onto the entries of the lookup.
        void take(const std::unordered_map<QString, QString> &shapeStyles, const Lookup &lookup);
    };

    explicit KvDiagramShapeIndex(QGraphicsScene *scene);
    ~KvDiagramShapeIndex() override;

    /// The scene's index; null when it has none.
    static KvDiagramShapeIndex *of(const QGraphicsScene *scene);
    /// Drops the scene's index, if any.
    static void drop(QGraphicsScene *scene);

    const std::vector<Entry> &entries() const { return m_entries; }
    /// Made on first use, so that a build does not pay for it.
    const Lookup &lookup() const;
    /// The entries of the scene's items as they are now (one sorted walk).
    static std::vector<Entry> collect(const QGraphicsScene *scene);
    static Lookup lookupOf(const std::vector<Entry> &entries);
    /// The union of the items' scene bounding rectangles, as QGraphicsScene::itemsBoundingRect
    /// unites the scene's items.
    static QRectF boundingRect(const std::vector<QGraphicsItem *> &items);
    /// QRectF's union without its call per rectangle: null rectangles add nothing, the others
    /// are taken normalized.
    class BoundsUnion
    {
    public:
        void add(const QRectF &r)
        {
            if (r.isNull())
                return;
            const double x0 = std::min(r.left(), r.right()), x1 = std::max(r.left(), r.right());
            const double y0 = std::min(r.top(), r.bottom()), y1 = std::max(r.top(), r.bottom());
            if (!m_any) {
                m_left = x0, m_right = x1, m_top = y0, m_bottom = y1;
                m_any = true;
            } else {
                m_left = std::min(m_left, x0), m_right = std::max(m_right, x1);
                m_top = std::min(m_top, y0), m_bottom = std::max(m_bottom, y1);
            }
        }
        QRectF rect() const { return m_any ? QRectF(m_left, m_top, m_right - m_left, m_bottom - m_top) : QRectF(); }

    private:
        bool m_any = false;
        double m_left = 0, m_top = 0, m_right = 0, m_bottom = 0;
    };
    /// The style map resolved last onto this index's entries (kept between calls).
    StyleSlots &styleSlots() const { return m_styleSlots; }

    /// A text item's placement as the builder stored it (data 258 to 262 and 264).
    struct TextPlace
    {
        double x = 0;
        double y = 0;
        QString horizontal;
        QString vertical;
        QString orientation;
        int maxLength = -1;
        bool maxLengthKnown = false;

        static TextPlace of(const QGraphicsItem *item);
    };
    /// The placement of the text item at the position: read from the item on first use, then
    /// kept here, so that a new text needs no item data lookups.
    const TextPlace &textPlace(int position) const;

    /// The tooltip a group shows again when one of its shapes shows (its data 265, else the
    /// safe form of its data 263), per group slot: read from the group on first use, then
    /// kept here. Whoever sets a group's data 265 or 263 tells setShownToolTip, with the
    /// group's slot, or -1 when the group has none (all kept tooltips are read again then).
    const QString &shownToolTip(int slot, const QGraphicsItem *group) const;
    void setShownToolTip(int slot, const QString &shown) const;

private:
    void sizeShownToolTips() const;

    std::vector<Entry> m_entries;
    mutable std::unique_ptr<Lookup> m_lookup;
    mutable StyleSlots m_styleSlots;
    mutable std::vector<QString> m_shownToolTips;
    mutable std::vector<char> m_shownKnown;
    mutable std::vector<std::unique_ptr<TextPlace>> m_textPlaces;
};

/// The tooltip a group shows again: the safe form the builder or a text update made (data
/// 265), else the safe form of its raw tooltip (data 263).
QString groupShownToolTip(const QGraphicsItem *group);

/// Location id to the rich-text fragment put in front of the tooltips that name it.
using KvLocationAnnotations = std::map<QString, QString>;
/// Shape ids (the keys) that make their component selectable.
using KvSelectableShapes = std::map<QString, QString>;
using KvLooseShapeCallback = std::function<void(QGraphicsItem *item)>;
using KvComponentCallback =
    std::function<void(QJsonObject &component, QGraphicsItemGroup *group, QList<QString> &resources)>;
using KvWireCallback = std::function<void(QJsonObject &wire, QGraphicsItemGroup *group, QString &effectiveName)>;

/// populateDiagramScene without callbacks.
void buildDiagramScene(const KvJsonDiagram &diagram, QGraphicsScene *scene, const KvLocationAnnotations &annotations,
                       const KvSelectableShapes &selectableShapes);

/// Clears the scene and fills it with one item per shape of the diagram, grouped per
/// component and per wire. The loose-shape callback hears of every shape that no owner
/// claims, right after it is made; the others of each group once it is complete. An
/// empty callback is logged and skipped; nothing throws out of here.
void populateDiagramScene(const KvJsonDiagram &diagram, QGraphicsScene *scene,
                          const KvLocationAnnotations &annotations, const KvSelectableShapes &selectableShapes,
                          const KvLooseShapeCallback &looseShape, const KvComponentCallback &componentMade,
                          const KvWireCallback &wireMade);

/// The shape builders: the new item, already in the scene, or null when the shape
/// makes none.
QGraphicsItem *createEllipseItem(const KvJsonDiagram &diagram, QGraphicsScene *scene, const QJsonObject &shape);
QGraphicsItem *createArcItem(const KvJsonDiagram &diagram, QGraphicsScene *scene, const QJsonObject &shape);
QGraphicsItem *createPolygonItem(const KvJsonDiagram &diagram, QGraphicsScene *scene, const QJsonObject &shape);
QGraphicsItem *createPolylineItem(const KvJsonDiagram &diagram, QGraphicsScene *scene, const QJsonObject &shape);
QGraphicsItem *createTextItem(const KvJsonDiagram &diagram, QGraphicsScene *scene, const QJsonObject &shape);
/// Only ":/" resources and files inside the diagram's image folders, at most 4096 pixels
/// a side; anything else makes no item and logs one warning.
QGraphicsItem *createImageItem(const KvJsonDiagram &diagram, QGraphicsScene *scene, const QJsonObject &shape);

/// Shape id to the id of its owner: the first component, else the first wire, that lists it.
std::unordered_map<QString, QString> collectShapeOwners(const QJsonDocument &document);

/// Where a text item of the unrotated size goes so that the alignments hold around (x, y).
QPointF alignedTextPosition(double x, double y, double width, double height, const QString &horizontal,
                            const QString &vertical, const QString &orientation);

/// A group's tooltip: the caller's annotation markup followed by the back end's text,
/// which is escaped whenever it would otherwise be read as markup.
QString diagramToolTip(const QString &annotation, const QString &text);

} // namespace velden::base_configurator
