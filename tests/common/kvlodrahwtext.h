#pragma once

// Text forms of the lodra hardware data-file records, one line per entry in the
// records' own order, for tests and fuzz targets that compare loaded records.

#include "toolkit/devicedb/kvhwamuxbus.h"
#include "toolkit/devicedb/kvhwclocks.h"
#include "toolkit/devicedb/kvhwinterrupts.h"
#include "toolkit/devicedb/kvhwipblocks.h"
#include "toolkit/devicedb/kvhwpldarray.h"
#include "toolkit/devicedb/kvhwtriggers.h"

#include <QString>
#include <QStringList>

#include <algorithm>

namespace kvtest {

using namespace velden::config_toolkit::devicedb;
using namespace velden::config_toolkit::devicedb::viewlodra;

/// "block[inst].signal[wire]" with "#index" when there is a connection index.
inline QString endText(const KvDcSignalAttributes &end)
{
    QString text = QStringLiteral("%1[%2].%3[%4]").arg(end.block).arg(end.inst).arg(end.signal).arg(end.wire);
    if (end.connectionIndex != -1)
        text += QStringLiteral("#%1").arg(end.connectionIndex);
    return text;
}

inline QString recordText(const KvHwClocks &clocks)
{
    QStringList lines;
    for (const auto &[root, ends] : clocks.roots) {
        QStringList targets;
        for (const auto &end : ends)
            targets.append(endText(end));
        lines.append(QStringLiteral("root %1 -> %2").arg(endText(root), targets.join(QLatin1Char(' '))));
    }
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
        lines.append(QStringLiteral("segment %1 bus %2 define %3").arg(segment.name).arg(int(segment.bus)).arg(segment.define));
        for (const auto &[number, name] : segment.pads)
            lines.append(QStringLiteral("  pad %1 %2").arg(number).arg(name));
        for (const auto &[name, end] : segment.connections)
            lines.append(QStringLiteral("  connection %1 %2").arg(name, endText(end)));
    }
    for (const auto &sw : bus.switches) {
        lines.append(QStringLiteral("switch %1 %2 %3/%4 %5/%6 %7/%8 %9/%10")
                         .arg(sw.number)
                         .arg(sw.registerText, sw.leftA, sw.leftAMask, sw.leftB, sw.leftBMask, sw.rightA, sw.rightAMask,
                              sw.rightB, sw.rightBMask));
    }
    return lines.join(QLatin1Char('\n'));
}

inline QString triggerSignalText(const KvHwTriggerSignal &signal)
{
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
            std::sort(values.begin(), values.end());
            lines.append(QStringLiteral("%1[%2] (%3) v%4 %5").arg(type).arg(instance).arg(parameter.type).arg(parameter.version).arg(values.join(QLatin1Char(' '))));
        }
    }
    return lines.join(QLatin1Char('\n'));
}

/// The record's text, or "error <code>: <message>"; with a path given, that path
/// reads "F" in the message.
template <typename T>
QString outcomeText(const velden::config_toolkit::KvResultOrError<std::shared_ptr<T>> &result,
                    const QString &path = QString())
{
    if (!result.hasValue() || !result.value()) {
        QString message = result.error().message();
        if (!path.isEmpty())
            message.replace(path, QStringLiteral("F"));
        return QStringLiteral("error %1: %2").arg(result.error().code()).arg(message);
    }
    return recordText(*result.value());
}

} // namespace kvtest
