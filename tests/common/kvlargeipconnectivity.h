#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace kvtest {

/// How large the generated IP connectivity folder is.
struct LargeIpConnectivityOptions
{
    int files = 100;
    int portsPerFile = 24;
    int muxesPerFile = 24;
    int inputsPerMux = 96;
    /// Every this many files is stored packed (0: none).
    int packedEvery = 4;
};

/// Where the generated folder lies.
struct LargeIpConnectivity
{
    QString folder;
    QStringList files; // in the order written
    int elements = 0;  // elements of all files together
};

/// One valid IP connectivity file (plain XML) of the newest schema version: ports,
/// wires, muxes with many inputs, a switch, a block and an include. The same index
/// and options always give the same bytes; the IP is "ip_<index>" in version 1 + index % 5.
QByteArray largeIpConnectivityDocument(int index, const LargeIpConnectivityOptions &options, int *elements = nullptr);

/// Writes the files into "<folder>/ipconnectivity", every tenth in a subfolder.
LargeIpConnectivity writeLargeIpConnectivity(const QString &folder,
                                             const LargeIpConnectivityOptions &options = LargeIpConnectivityOptions());

} // namespace kvtest
