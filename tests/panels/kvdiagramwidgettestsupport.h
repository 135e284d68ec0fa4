/*
 * Shared fixtures for the diagram tests: an in-memory design manager holding one small analog
 * diagram, with its style table and shape data, and a lookup that finds a drawn shape item by the
 * id stored on it. analogManager supplies everything the editor dialog tests open.
 * diagramShapeItem is how both the widget tests and the editor tests reach individual shapes in a
 * scene.
 */
#pragma once

#include "tests/panels/kvmemorydesignmanager.h"
#include "tests/panels/kvpanelstestsupport.h"

#include <QAbstractGraphicsShapeItem>
#include <QGraphicsItemGroup>
#include <QGraphicsScene>

#include <memory>

namespace kvtest {

// A small analog diagram: switch SW1 (body and label) for P0.3, the ADC block for sar[0],
// a wire between them and a loose label.
inline const QByteArray kAnalogDiagram = R"({"shapes":[
    {"id":"sw1_body","shapeType":"polygon","points":[{"x":0,"y":0},{"x":20,"y":0},{"x":20,"y":20}]},
    {"id":"sw1_label","shapeType":"text","text":"SW1","x":0,"y":25},
    {"id":"adc_body","shapeType":"ellipse","x":100,"y":0,"width":30,"height":30},
    {"id":"wire1","shapeType":"polyline","points":[{"x":20,"y":10},{"x":100,"y":10}]},
    {"id":"title","shapeType":"text","text":"Analog","x":0,"y":60}],
  "components":[
    {"id":"SW1","componentType":"switch","bodyID":"sw1_body","shapeID":["sw1_body","sw1_label"],
     "resource":["port[0].pin[3]"],"tooltip":"Switch 1"},
    {"id":"ADC","shapeID":["adc_body"],"resource":["sar[0]"],"tooltip":"ADC"}],
  "wires":[{"id":"W1","shapeID":["wire1"],"effectiveName":"amuxbus_a","tooltip":"bus"}]})";

// Two styles, chosen by id. The shape map below gives sw1_body the style "on" and adc_body the
// style "off", so the editor test expects sw1_body's brush to be 00FF00.
inline const QByteArray kAnalogStyles = R"([
    {"id":"on","styleNormal":{"brush":{"color":"00FF00"}},"styleError":{"brush":{"color":"FF0000"}}},
    {"id":"off","styleNormal":{"brush":{"color":"808080"}},"styleError":{"brush":{"color":"FF0000"}}}])";

/// The device "dev0" with a port (P0.3 locked enabled) and the ADC, and the analog diagram
/// under the type "analog" with its tables.
inline std::unique_ptr<MemoryDesignManager> analogManager()
{
    using velden::config_toolkit::KvDeviceInfo;
    using velden::config_toolkit::KvDiagramShapeData;
    auto manager = std::make_unique<MemoryDesignManager>(KvDeviceInfo(
        QStringLiteral("MX10"), QStringLiteral("dev0"), QStringLiteral("MX10"), QStringLiteral("MCU")));
    // One port holding pin P0.3, plus sar[0]. These are the resources named by the diagram's SW1
    // and ADC components.
    manager->locations = {
        record(QStringLiteral("port[0]"), QStringLiteral("Port 0"), QStringLiteral("Pins/Port 0"), 0, 0, {}, 0,
               {record(QStringLiteral("port[0].pin[3]"), QStringLiteral("P0.3"), QStringLiteral("Pins/Port 0/P0.3"))}),
        record(QStringLiteral("sar[0]"), QStringLiteral("ADC 0"), QStringLiteral("Analog/ADC 0"))};
    manager->lockReasons.insert(QStringLiteral("port[0].pin[3]"), {{1, {QStringLiteral("Debug pin.")}}});
    // The diagram, its styles and its shape data are all keyed by the type "analog", which is the
    // type the editor tests pass when they open the dialog.
    manager->diagrams.insert(QStringLiteral("analog"), kAnalogDiagram);
    manager->diagramStyles.insert(QStringLiteral("analog"), kAnalogStyles);
    auto data = std::make_shared<KvDiagramShapeData>();
    // The shape map sets styles by shape id. The text map replaces sw1_label's text, the tooltip
    // map sets adc_body's tooltip, and "title" is listed as hidden.
    data->shapeMap = {{QStringLiteral("sw1_body"), QStringLiteral("on")},
                      {QStringLiteral("adc_body"), QStringLiteral("off")}};
    data->textMap = {{QStringLiteral("sw1_label"), QStringLiteral("SW1 closed")}};
    data->tooltipMap = {{QStringLiteral("adc_body"), QStringLiteral("ADC 0 block")}};
    data->hiddenShapes = {QStringLiteral("title")};
    // Ties the switch body to the pin location its component uses as resource.
    data->parameterMap = {{QStringLiteral("sw1_body"), QStringLiteral("port[0].pin[3]")}};
    manager->shapeData.insert(QStringLiteral("analog"), data);
    return manager;
}

/// The shape item of the id in the scene, or null.
inline QAbstractGraphicsShapeItem *diagramShapeItem(const QGraphicsScene *scene, const QString &id)
{
    // Walks every item in the scene, groups included, and returns the first shape item whose role
    // 256 data (Qt::UserRole) equals id. The cast rejects groups. When ids repeat, the order of
    // scene->items() decides which item is found.
    for (QGraphicsItem *item : scene->items()) {
        auto *shape = dynamic_cast<QAbstractGraphicsShapeItem *>(item);
        if (shape && item->data(256).toString() == id)
            return shape;
    }
    return nullptr;
}

} // namespace kvtest
