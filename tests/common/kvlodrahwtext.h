/*
 * Each recordText overload flattens one hardware record into newline-joined lines, and uses
 * endText for every signal endpoint so connections always read the same way. Nested containers are
 * walked in their own iteration order, except that IP parameters, MPC locations and module pins
 * are sorted, so their text does not depend on container order. outcomeText picks between a
 * record's text and an error line, so a test compares one string whether loading succeeded or
 * failed.
 */
#pragma once

// Text forms of the lodra hardware data-file records, one line per entry in the
// records' own order, for tests and fuzz targets that compare loaded records.

#include "toolkit/devicedb/kvhwamuxbus.h"
#include "toolkit/devicedb/kvhwclocks.h"
#include "toolkit/devicedb/kvhwconnections.h"
#include "toolkit/devicedb/kvhwfeatures.h"
#include "toolkit/devicedb/kvhwinterrupts.h"
#include "toolkit/devicedb/kvhwipblocks.h"
#include "toolkit/devicedb/kvhwmodulepinpackage.h"
#include "toolkit/devicedb/kvhwpinpackage.h"
#include "toolkit/devicedb/kvhwpldarray.h"
#include "toolkit/devicedb/kvhwtriggers.h"
#include "toolkit/devicedb/viewstudio/kvhwmpclocations.h"

#include <QString>
#include <QStringList>

#include <algorithm>

namespace kvtest {

using namespace velden::config_toolkit::devicedb;
using namespace velden::config_toolkit::devicedb::viewlodra;

/// "block[inst].signal[wire]" with "#index" when there is a connection index.
inline QString endText(const KvDcSignalAttributes &end)
{
    // For example, block "tcpwm", inst 0, signal "line", wire 3 gives "tcpwm[0].line[3]"; a
    // connectionIndex of 2 appends "#2", and -1 appends nothing.
    QString text = QStringLiteral("%1[%2].%3[%4]").arg(end.block).arg(end.inst).arg(end.signal).arg(end.wire);
    if (end.connectionIndex != -1)
        text += QStringLiteral("#%1").arg(end.connectionIndex);
    return text;
}

inline QString recordText(const KvHwClocks &clocks)
{
    QStringList lines;
    // Each root gets one line listing its target ends separated by spaces; an empty ends list
    // leaves a trailing space after the arrow.
    for (const auto &[root, ends] : clocks.roots) {
        QStringList targets;
        for (const auto &end : ends)
            targets.append(endText(end));
        lines.append(QStringLiteral("root %1 -> %2").arg(endText(root), targets.join(QLatin1Char(' '))));
    }
    // Divider lines are keyed by peripheral instance and group number, and each divider type reads
    // intSize/fractSize/count, for example 16/5/2.
    for (const auto &[instance, groups] : clocks.dividers) {
        for (const auto &[number, types] : groups) {
            QStringList dividers;
            for (const auto &type : types)
                dividers.append(QStringLiteral("%1/%2/%3").arg(type.intSize).arg(type.fractSize).arg(type.count));
            lines.append(QStringLiteral("peri %1 group %2 dividers %3").arg(instance).arg(number).arg(dividers.join(QLatin1Char(' '))));
        }
    }
    for (const auto &[instance, groups] : clocks.outputs) {
        for (const auto &[number, outputs] : groups) {
            for (const auto &[output, end] : outputs)
                lines.append(QStringLiteral("peri %1 group %2 output %3 %4").arg(instance).arg(number).arg(output).arg(endText(end)));
        }
    }
    return lines.join(QLatin1Char('\n'));
}

inline QString recordText(const KvHwFeatures &features)
{
    QStringList lines;
    for (const auto &[name, types] : features.features)
        lines.append(QStringLiteral("feature %1 types %2").arg(name, types.join(QLatin1Char('|'))));
    return lines.join(QLatin1Char('\n'));
}

inline QString recordText(const KvHwInterrupts &interrupts)
{
    QStringList lines;
    for (const auto &[number, interrupt] : interrupts.interrupts)
        lines.append(QStringLiteral("%1 %2%3").arg(number).arg(endText(interrupt.signal), interrupt.deepSleep ? QStringLiteral(" deep") : QString()));
    return lines.join(QLatin1Char('\n'));
}

inline QString recordText(const KvHwAmuxBus &bus)
{
    QStringList lines;
    for (const auto &segment : bus.segments) {
        // The bus enum prints as its integer; pads and connections follow on lines indented by two
        // spaces under their segment.
        lines.append(QStringLiteral("segment %1 bus %2 define %3").arg(segment.name).arg(int(segment.bus)).arg(segment.define));
        for (const auto &[number, name] : segment.pads)
            lines.append(QStringLiteral("  pad %1 %2").arg(number).arg(name));
        for (const auto &[name, end] : segment.connections)
            lines.append(QStringLiteral("  connection %1 %2").arg(name, endText(end)));
    }
    for (const auto &sw : bus.switches) {
        // number fills %1, then the nine strings fill %2 to %10 in order, pairing each wire with
        // its mask as value/mask.
        lines.append(QStringLiteral("switch %1 %2 %3/%4 %5/%6 %7/%8 %9/%10")
                         .arg(sw.number)
                         .arg(sw.registerText, sw.leftA, sw.leftAMask, sw.leftB, sw.leftBMask, sw.rightA, sw.rightAMask,
                              sw.rightB, sw.rightBMask));
    }
    return lines.join(QLatin1Char('\n'));
}

inline QString triggerSignalText(const KvHwTriggerSignal &signal)
{
    // Builds a signal-attributes value from the trigger's fields by brace initialisation, so it
    // depends on that type's member order being block, inst, signal, wire, connectionIndex.
    return QStringLiteral("%1 %2 on %3 define %4")
        .arg(signal.number)
        .arg(endText({signal.block, signal.inst, signal.signal, signal.wire, signal.connectionIndex}))
        .arg(int(signal.triggerOn))
        .arg(signal.define);
}

inline QString recordText(const KvHwTriggers &triggers)
{
    QStringList lines;
    for (const auto &group : triggers.groups) {
        lines.append(QStringLiteral("group %1 %2 type %3 peri %4").arg(group.number).arg(group.name).arg(int(group.type)).arg(group.periInst));
        for (const auto &input : group.inputs)
            lines.append(QStringLiteral("  input ") + triggerSignalText(input));
        // Each output is a list of targets printed as a bare "output" line followed by its
        // targets, so an output with no targets still shows.
        for (const auto &targets : group.outputs) {
            lines.append(QStringLiteral("  output"));
            for (const auto &target : targets)
                lines.append(QStringLiteral("    target ") + triggerSignalText(target));
        }
    }
    return lines.join(QLatin1Char('\n'));
}

inline QString recordText(const KvHwPldArray &array)
{
    QStringList lines;
    for (const auto &[number, dsi] : array.dsis) {
        lines.append(QStringLiteral("dsi %1 (%2)").arg(number).arg(dsi.number));
        for (const auto &[key, ends] : dsi.connections) {
            QStringList targets;
            for (const auto &end : ends)
                targets.append(endText(end));
            // The key pair prints as its first member cast to int, then the second member; for
            // example, "1/4".
            lines.append(QStringLiteral("  %1/%2 %3").arg(int(key.first)).arg(key.second).arg(targets.join(QLatin1Char(' '))));
        }
    }
    return lines.join(QLatin1Char('\n'));
}

inline QString recordText(const KvHwIpBlocks &blocks)
{
    QStringList lines;
    for (const auto &[type, instances] : blocks.blocks) {
        for (const auto &[instance, parameter] : instances) {
            QStringList values;
            for (const auto &[name, value] : parameter.parameters)
                values.append(QStringLiteral("%1=%2").arg(name).arg(value));
            // Parameters are sorted as whole "name=value" strings, so their order in the record
            // does not change the line.
            std::sort(values.begin(), values.end());
            lines.append(QStringLiteral("%1[%2] (%3) v%4 %5").arg(type).arg(instance).arg(parameter.type).arg(parameter.version).arg(values.join(QLatin1Char(' '))));
        }
    }
    return lines.join(QLatin1Char('\n'));
}

inline QString joinedTexts(const std::vector<QString> &texts)
{
    // Joined with commas and no spaces; an empty vector gives an empty string.
    return QStringList(texts.begin(), texts.end()).join(QLatin1Char(','));
}

inline QString recordText(const KvHwPins &pins)
{
    QStringList lines;
    for (const auto &[name, pad] : pins.pads) {
        // Numbers go through QString::number so that all six placeholders are filled by one
        // multi-string call.
        lines.append(QStringLiteral("pad %1 number %2 port %3 pin %4 type %5 supply %6")
                         .arg(name, QString::number(pad.number), QString::number(pad.port), QString::number(pad.portPin),
                              pad.type, pad.ioSupply));
        for (const KvHwPadFunction &function : pad.functions) {
            lines.append(QStringLiteral("  function %1 sel %2 define %3 %4")
                             .arg(function.type, QString::number(function.sel), function.define, endText(function.signal)));
        }
    }
    for (const auto &[name, package] : pins.packages) {
        lines.append(QStringLiteral("package %1 layout %2 x %3 y %4")
                         .arg(name, QString::number(int(package.layout)), QString::number(package.x),
                              QString::number(package.y)));
        for (const KvHwPackagePin &pin : package.pins) {
            lines.append(QStringLiteral("  pin %1 %2 pads %3 display %4")
                             .arg(pin.position, pin.name, joinedTexts(pin.pads),
                                  pin.displayPosition.isNull() ? QStringLiteral("null") : pin.displayPosition));
        }
    }
    return lines.join(QLatin1Char('\n'));
}

inline QString recordText(const KvHwConnections &connections)
{
    QStringList lines;
    for (const auto &connection : connections.connections) {
        QStringList ends;
        for (const KvDcSignalAttributes &end : connection)
            ends.append(endText(end));
        lines.append(QStringLiteral("connection ") + ends.join(QLatin1Char(' ')));
    }
    return lines.join(QLatin1Char('\n'));
}

inline QString recordText(const viewstudio::KvHwMpcLocations &record)
{
    QStringList lines;
    for (auto it = record.locations.constBegin(); it != record.locations.constEnd(); ++it)
        lines.append(QStringLiteral("mpc %1 %2").arg(it.key(), it.value().locationText()));
    // Sorted by whole line text, so the output does not depend on how the locations container
    // iterates.
    std::sort(lines.begin(), lines.end());
    return lines.join(QLatin1Char('\n'));
}

inline QString recordText(const viewstudio::KvHwModulePinPackage &package)
{
    QStringList lines{QStringLiteral("module %1 inner %2 layout %3 x %4 y %5")
                          .arg(package.name, package.innerPackage, QString::number(package.layout),
                               QString::number(package.x), QString::number(package.y))};
    QStringList externals;
    for (const auto &[position, pin] : package.externalPins) {
        externals.append(QStringLiteral("  external %1 %2 display %3 connection %4 inner %5")
                             .arg(position, pin.name, pin.displayPosition,
                                  pin.hasModuleConnection ? pin.moduleConnection : QStringLiteral("-"),
                                  joinedTexts(pin.innerPins)));
    }
    // External and internal lines are sorted separately and appended after the module line, so the
    // module line always comes first.
    std::sort(externals.begin(), externals.end());
    QStringList internals;
    for (auto it = package.internalPins.constBegin(); it != package.internalPins.constEnd(); ++it)
        internals.append(QStringLiteral("  internal %1 inner %2").arg(it.key(), joinedTexts(it.value())));
    std::sort(internals.begin(), internals.end());
    return (lines + externals + internals).join(QLatin1Char('\n'));
}

/// The record's text, or "error <code>: <message>"; with a path given, that path
/// reads "F" in the message.
template <typename T>
QString outcomeText(const velden::config_toolkit::KvResultOrError<std::shared_ptr<T>> &result,
                    const QString &path = QString())
{
    // A result with no value and a result holding a null pointer both take the error branch.
    if (!result.hasValue() || !result.value()) {
        QString message = result.error().message();
        // Replacing the path keeps the error text independent of the folder; for example, "cannot
        // open /tmp/x/a.xml" with that path becomes "cannot open F".
        if (!path.isEmpty())
            message.replace(path, QStringLiteral("F"));
        return QStringLiteral("error %1: %2").arg(result.error().code()).arg(message);
    }
    // Overload resolution on T picks the matching recordText.
    return recordText(*result.value());
}

} // namespace kvtest
