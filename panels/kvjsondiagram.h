#pragma once

#include <QBrush>
#include <QByteArray>
#include <QHash> // std::hash of QString
#include <QJsonDocument>
#include <QPen>
#include <QString>
#include <QStringList>

#include <set>
#include <unordered_map>

class QAbstractGraphicsShapeItem;
class QGraphicsItem;
class QGraphicsScene;
class QGraphicsView;
class QJsonObject;

namespace velden::base_configurator {

/// The look of one state: the fill and the outline. By default it draws nothing.
struct KvDiagramPenBrush
{
    QBrush brush{Qt::NoBrush};
    QPen pen{Qt::NoPen};
};

/// One named style of the style JSON with its four state looks.
struct KvDiagramStyle
{
    /// The state indices of the four looks.
    enum State { Error = 0, Normal = 1, Selected = 2, Selectable = 3 };

    QString id;
    KvDiagramPenBrush error;
    KvDiagramPenBrush normal;
    KvDiagramPenBrush selected;
    KvDiagramPenBrush selectable;

    /// The look of a state index; indices outside 0 to 3 give the normal look.
    const KvDiagramPenBrush &forState(int state) const;
};

class KvLocationInfoModel;

/// Shape id to style id.
using KvShapeStyleMap = std::unordered_map<QString, QString>;
/// Shape id to a text or tooltip of the back end.
using KvDiagramTextMap = std::unordered_map<QString, QString>;

/// One diagram from the back end: the diagram JSON and the style JSON as parsed, the
/// style table and the parse error text. Bad input never throws; it shows in isNull.
struct KvJsonDiagram
{
    KvJsonDiagram(bool selectable, const QByteArray &diagramJson, const QByteArray &styleJson);

    /// A null document unless both texts parsed.
    bool isNull() const { return document.isNull() || styleDocumentNull; }
    QString errorString() const { return m_errorString; }

    /// The style id of a path, ellipse (or arc), polygon or simple text item: its shape
    /// id (data 256) looked up in the map; empty for other items and unknown ids.
    QString styleNameForItem(QGraphicsItem *item, const KvShapeStyleMap &shapeStyles) const;
    /// The same for an item of that type with that shape id.
    static QString styleNameFor(int itemType, const QString &shapeId, const KvShapeStyleMap &shapeStyles);
    /// Whether items of the type take a style (path, ellipse, polygon, simple text).
    static bool takesStyle(int itemType);

    /// The strings of every component's "resource" array in document order, each once.
    QStringList resources() const;

    /// Paints every styled shape with the normal look of its style, or the error look when
    /// a location of its group has an error notice; `locations` may be null (no errors).
    void applyStyles(QGraphicsScene *scene, const KvLocationInfoModel *locations,
                     const KvShapeStyleMap &shapeStyles) const;
    /// Paints one item with a look of the style; an unknown style id changes nothing.
    void applyStyle(QAbstractGraphicsShapeItem *item, const QString &styleId, bool hasError) const;
    /// Hides the shapes whose ids are in the set and shows all others; a group with a
    /// hidden shape loses its tooltip, one with a shown shape gets it back.
    void applyHiddenShapes(QGraphicsView *view, const std::set<QString> &hiddenShapes) const;
    /// Replaces the texts of text items and the tooltips of groups, keyed by shape id.
    static void updateDiagramTexts(QGraphicsScene *scene, const KvDiagramTextMap &texts,
                                   const KvDiagramTextMap &tooltips);
    /// applyHiddenShapes, updateDiagramTexts and applyStyles in that order, with one walk over
    /// the items for their visibility, looks and bounds: a scene rectangle taken here is the
    /// union of the items' bounds under their new looks.
    void applyState(QGraphicsView *view, const std::set<QString> &hiddenShapes, const KvDiagramTextMap &texts,
                    const KvDiagramTextMap &tooltips, const KvLocationInfoModel *locations,
                    const KvShapeStyleMap &shapeStyles) const;
    /// The item's search texts (data 257).
    static QStringList itemTexts(const QGraphicsItem *item);
    /// Makes sure one item of the location is selected and in view; false when no visible
    /// item carries it (the selection is then empty).
    static bool selectLocation(QGraphicsView *view, const QString &locationId);

    QJsonDocument document;
    bool styleDocumentNull = true;
    std::unordered_map<QString, KvDiagramStyle> styles;
    bool selectable = false;
    /// Folders whose image files image shapes may show (resources are always allowed);
    /// the holder sets the design's device-support library folders.
    QStringList imageFolders;

private:
    QString m_errorString;
};

/// Clears the selection and selects the first visible item (descending stacking order)
/// whose data 256 holds the location id; false when there is none.
bool selectLocationItem(QGraphicsView *view, const QString &locationId);
/// selectLocationItem, then, when exactly one item is selected, scrolls it into view with
/// margins of 50; true only then.
bool selectAndShowLocationItem(QGraphicsView *view, const QString &locationId);

/// Gives a shape item the pen; a diagram shape whose width changes announces its new bounds.
void setDiagramShapePen(QAbstractGraphicsShapeItem *item, const QPen &pen);
/// What setDiagramShapePen calls for the item, to be found once and kept with it.
using KvShapePenSetter = void (*)(QAbstractGraphicsShapeItem *item, const QPen &pen);
KvShapePenSetter diagramShapePenSetter(QAbstractGraphicsShapeItem *item);

/// A colour of the style JSON: hexadecimal ARGB; values up to FFFFFF are opaque; text
/// that is no hexadecimal number gives opaque black.
QColor parseDiagramColor(const QString &text);

/// Above this magnitude a coordinate or size of the diagram JSON reads as missing.
constexpr double kDiagramCoordinateLimit = 1e6;

/// The number under the key; 0 when missing, not a number, not finite or beyond the limit.
double diagramNumber(const QJsonObject &object, QLatin1String key, double limit = kDiagramCoordinateLimit);

} // namespace velden::base_configurator
