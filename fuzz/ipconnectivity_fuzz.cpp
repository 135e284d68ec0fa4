// The IP connectivity file loader on arbitrary bytes. The first byte says whether
// to validate (bit 0); the rest is the file. Invariants: no crash and no exception,
// a failure carries no value, and the plain and the packed file give the same result.
#include "fuzz/fuzzpackedfile.h"
#include "fuzz/fuzzscratchfile.h"
#include "toolkit/devicedb/viewstudio/kvipconnectivityreader.h"

#include <QByteArray>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace velden::config_toolkit;
using namespace velden::config_toolkit::devicedb::viewstudio;

namespace {

QString text(const KvIpConnectivity &ip)
{
    QStringList parts{ip.type, ip.displayName, ip.displayPath, ip.sasName, QString::number(ip.sasVersion),
                      ip.requiredState, ip.dependentBlocks.join(QLatin1Char(','))};
    for (const KvIpPort &port : ip.ports)
        parts << port.name << port.displayName << QString::number(int(port.type)) << QString::number(int(port.direction))
              << QString::number(port.cost);
    for (const KvIpMux &mux : ip.muxes) {
        parts << mux.name << QString::number(mux.inputs.size()) << QString::number(mux.outputs.size());
        for (const KvIpMuxArm &arm : mux.inputs)
            parts << arm.name << arm.count.value_or(QStringLiteral("<unset>")) << arm.generateCode;
    }
    for (const KvIpSwitch &sw : ip.switches)
        parts << sw.name << QString::number(sw.controls.size()) << QString::number(sw.registers.size());
    for (const KvIpBlock &block : ip.blocks)
        parts << block.type << block.valid << QString::number(block.terms.size());
    for (const KvIpInclude &include : ip.includes)
        parts << include.refName << QString::number(include.refVer) << QString::number(include.connections.size());
    parts << QString::number(ip.registers.size()) << QString::number(ip.wires.size())
          << QString::number(ip.variables.size());
    return parts.join(QLatin1Char('|'));
}

QString outcome(const QString &path, bool validate)
{
    const auto result = loadIpConnectivityFile(path, validate);
    if (result.hasValue() == result.error().isError())
        std::abort();
    if (!result.hasValue())
        return QStringLiteral("error %1: %2").arg(result.error().code()).arg(result.error().message());
    if (!result.value() || result.value()->originTag != 0)
        std::abort();
    return text(*result.value());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const bool validate = (data[0] & 1) != 0;
    const QByteArray plain(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));

    const QString path = kvfuzz::writeScratchFile(QStringLiteral("ip.kvdata"), data + 1, size - 1);
    const QString fromPlain = outcome(path, validate);
    // Plain bytes that happen to start with the signature are no plain form of themselves.
    if (!plain.startsWith(tessaly::zel::shared_toolkit::packedDataFileSignature())) {
        const QByteArray packed = kvfuzz::packedDataFile(plain);
        kvfuzz::writeScratchFile(QStringLiteral("ip.kvdata"), reinterpret_cast<const uint8_t *>(packed.constData()),
                                 size_t(packed.size()));
        if (outcome(path, validate) != fromPlain)
            std::abort();
    }
    return 0;
}
