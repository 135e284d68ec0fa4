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

    QStringList all() const { return {clocks, interrupts, amuxBus, triggers, dsis, ipBlocks}; }
};

/// Writes valid clocks (version 3), interrupts, analog mux bus, triggers (version 2),
/// DSI and IP blocks data files into the view folder, plain XML. The same options
/// always give the same bytes.
LargeHwFiles writeLargeHwFiles(const QString &viewFolder, const LargeHwFilesOptions &options = LargeHwFilesOptions());

} // namespace kvtest
