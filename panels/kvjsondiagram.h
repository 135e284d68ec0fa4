#pragma once

#include <QBrush>
#include <QByteArray>
#include <QHash> // std::hash of QString
#include <QJsonDocument>
#include <QPen>
#include <QString>
#include <QStringList>

#include <unordered_map>

class QGraphicsItem;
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

/// Shape id to style id.
using KvShapeStyleMap = std::unordered_map<QString, QString>;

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

    /// The strings of every component's "resource" array in document order, each once.
    QStringList resources() const;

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

/// A colour of the style JSON: hexadecimal ARGB; values up to FFFFFF are opaque; text
/// that is no hexadecimal number gives opaque black.
QColor parseDiagramColor(const QString &text);

/// Above this magnitude a coordinate or size of the diagram JSON reads as missing.
constexpr double kDiagramCoordinateLimit = 1e6;

/// The number under the key; 0 when missing, not a number, not finite or beyond the limit.
double diagramNumber(const QJsonObject &object, QLatin1String key, double limit = kDiagramCoordinateLimit);

} // namespace velden::base_configurator
