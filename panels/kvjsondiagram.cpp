/*
 * Reads a JSON diagram and its style list for drawing. The constructor parses the diagram text
 * and, only if that succeeds, the style text, filing each style by its "id" and keeping the last
 * parse error text. A style holds one pen and brush per state, and forState picks one of them. A
 * scene item gets a style name by looking up the shape id stored in its data in a map the caller
 * supplies, but only for path, ellipse, polygon and simple-text items.
 */
#include "panels/kvjsondiagram.h"

#include <QGraphicsItem>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonParseError>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace velden::base_configurator {

namespace {

// Equal to Qt::UserRole; the item data under it holds the shape id.
constexpr int kShapeIdRole = 256;
// Wider pens read as missing: a cosmetic pen.
constexpr double kPenWidthLimit = 1000;

// A missing "brush" or "pen" object leaves the default QBrush or QPen.
KvDiagramPenBrush readPenBrush(const QJsonObject &pair)
{
    KvDiagramPenBrush result;
    const QJsonValue brush = pair.value(QLatin1String("brush"));
    if (brush.isObject())
        result.brush = QBrush(parseDiagramColor(brush.toObject().value(QLatin1String("color")).toString()),
                              Qt::SolidPattern);
    const QJsonValue pen = pair.value(QLatin1String("pen"));
    if (pen.isObject()) {
        const QJsonObject penObject = pen.toObject();
        result.pen = QPen(parseDiagramColor(penObject.value(QLatin1String("color")).toString()));
        // A negative width is raised to 0, so a width of -2 draws as a cosmetic pen too.
        result.pen.setWidthF(std::max(0.0, diagramNumber(penObject, QLatin1String("width"), kPenWidthLimit)));
        result.pen.setJoinStyle(Qt::RoundJoin);
    }
    return result;
}

KvDiagramPenBrush readState(const QJsonObject &style, QLatin1String key)
{
    const QJsonValue value = style.value(key);
    // A state that is missing or not an object gets a default pen and brush.
    return value.isObject() ? readPenBrush(value.toObject()) : KvDiagramPenBrush();
}

KvDiagramStyle readStyle(const QJsonObject &object)
{
    KvDiagramStyle style;
    // A missing id gives an empty string, which is still used as a key.
    style.id = object.value(QLatin1String("id")).toString();
    style.error = readState(object, QLatin1String("styleError"));
    style.normal = readState(object, QLatin1String("styleNormal"));
    style.selected = readState(object, QLatin1String("styleSelected"));
    style.selectable = readState(object, QLatin1String("styleSelectable"));
    return style;
}

} // namespace

// Any unknown state falls back to the normal pen and brush.
const KvDiagramPenBrush &KvDiagramStyle::forState(int state) const
{
    switch (state) {
    case Error:
        return error;
    case Selected:
        return selected;
    case Selectable:
        return selectable;
    default:
        return normal;
    }
}

KvJsonDiagram::KvJsonDiagram(bool selectable, const QByteArray &diagramJson, const QByteArray &styleJson)
    : selectable(selectable)
{
    QJsonParseError error;
    document = QJsonDocument::fromJson(diagramJson, &error);
    // The error text is kept even when parsing succeeds.
    m_errorString = error.errorString();
    if (error.error != QJsonParseError::NoError)
        return;
    // The same error object is reused, so m_errorString ends with the style parse's text.
    const QJsonDocument styleDocument = QJsonDocument::fromJson(styleJson, &error);
    m_errorString = error.errorString();
    // Set for style text that is unparsable or empty; anything but an array then leaves no styles.
    styleDocumentNull = styleDocument.isNull();
    if (!styleDocument.isArray())
        return;
    const QJsonArray array = styleDocument.array();
    for (const QJsonValue &element : array) {
        KvDiagramStyle style = readStyle(element.toObject());
        const QString id = style.id;
        // A later style with the same id replaces an earlier one.
        styles[id] = std::move(style);
    }
}

QString KvJsonDiagram::styleNameForItem(QGraphicsItem *item, const KvShapeStyleMap &shapeStyles) const
{
    // A null item has no style name.
    return item ? styleNameFor(item->type(), item->data(kShapeIdRole).toString(), shapeStyles) : QString();
}

QString KvJsonDiagram::styleNameFor(int itemType, const QString &shapeId, const KvShapeStyleMap &shapeStyles)
{
    if (!takesStyle(itemType))
        return QString();
    const auto found = shapeStyles.find(shapeId);
    return found == shapeStyles.end() ? QString() : found->second;
}

bool KvJsonDiagram::takesStyle(int itemType)
{
    switch (itemType) {
    case QGraphicsPathItem::Type:
    case QGraphicsEllipseItem::Type:
    case QGraphicsPolygonItem::Type:
    case QGraphicsSimpleTextItem::Type:
        return true;
    default:
        return false;
    }
}

QStringList KvJsonDiagram::resources() const
{
    QStringList result;
    QSet<QString> seen;
    // Resource names are kept once each, in the order of first appearance; non-string entries are
    // skipped.
    const QJsonArray components = document.object().value(QLatin1String("components")).toArray();
    for (const QJsonValue &component : components) {
        const QJsonArray resources = component.toObject().value(QLatin1String("resource")).toArray();
        for (const QJsonValue &resource : resources) {
            if (!resource.isString())
                continue;
            const QString name = resource.toString();
            if (!seen.contains(name)) {
                seen.insert(name);
                result.append(name);
            }
        }
    }
    return result;
}

QColor parseDiagramColor(const QString &text)
{
    bool ok = false;
    // The text is read as hexadecimal, and text that is not hex becomes 0, which is opaque black.
    quint32 argb = text.toUInt(&ok, 16);
    if (!ok)
        argb = 0;
    // A value of at most six hex digits gets full alpha: "FF0000" is opaque red, while "80FF0000"
    // keeps its alpha of 0x80.
    if (argb <= 0xFFFFFFu)
        argb |= 0xFF000000u;
    return QColor::fromRgba(argb);
}

double diagramNumber(const QJsonObject &object, QLatin1String key, double limit)
{
    const QJsonValue value = object.value(key);
    if (!value.isDouble())
        return 0;
    const double number = value.toDouble();
    // A non-number, a non-finite value or one beyond the limit in either direction reads as 0.
    return std::isfinite(number) && std::fabs(number) <= limit ? number : 0;
}

} // namespace velden::base_configurator
