#pragma once

#include <QString>
#include <QStringList>

namespace kvtest {

/// How large the generated hardware data files are.
struct LargeHwFilesOptions
{
    int rootClocks = 16;
    int clockGroups = 24;       // per peripheral-clock instance, 4 instances
    int interrupts = 200;
    int amuxSegments = 24;
    int triggerGroups = 40;     // with 16 inputs and 8 outputs each
    int dsis = 64;
    int ipBlockTypes = 30;      // with 10 instances each
    int pins = 2000;            // one pad each, in one package, 8 to a port
};

/// The files written, under the names the large lodra view gives them.
struct LargeHwFiles
{
    QString clocks;
    QString interrupts;
    QString amuxBus;
    QString triggers;
    QString dsis;
    QString ipBlocks;
    QString pins;

    QStringList all() const { return {clocks, interrupts, amuxBus, triggers, dsis, ipBlocks, pins}; }
};

/// Writes valid clocks (version 3), interrupts, analog mux bus, triggers (version 2),
/// DSI, IP blocks and pins (version 2) data files into the view folder, plain XML. The same options
/// always give the same bytes.
LargeHwFiles writeLargeHwFiles(const QString &viewFolder, const LargeHwFilesOptions &options = LargeHwFilesOptions());

} // namespace kvtest
