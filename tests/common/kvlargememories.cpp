/*
 * Builds a large memories XML document from a shape. It holds physical memories of varying size,
 * erase size and capabilities, external memories grouped into reservations, and memory views whose
 * windows map to either a physical memory or a reservation. It also holds one bus-master core per
 * view. Every attribute is derived from loop indices by modular patterns, so the same shape gives
 * the same bytes. writeLargeMemoriesFile saves the document as memories.kvdata and returns an
 * empty path on failure.
 */
#include "tests/common/kvlargememories.h"

#include <QDir>
#include <QFile>

namespace kvtest {

namespace {

// Upper-case hex with a 0x prefix; for example, 4096 gives "0x1000" and 0 gives "0x0".
QByteArray hex(quint64 value)
{
    return "0x" + QByteArray::number(value, 16).toUpper();
}

QByteArray num(int value)
{
    return QByteArray::number(value);
}

// Indexed by c in the capability loop, whose bound of 7 matches this table's length.
const char *const kCapabilities[] = {"Executable", "Writable", "Readable", "Programmable",
                                     "Nonvolatile", "Secure", "ICache"};

} // namespace

QByteArray largeMemoriesDocument(const LargeMemoriesShape &shape)
{
    // At least one physical memory is needed because window targets take a modulo by physical; a
    // negative external count is clamped to zero, so none are written.
    const int physical = qMax(1, shape.physicalMemories);
    const int external = qMax(0, shape.externalMemories);
    // Four external memories share each reservation.
    const int reservations = (external + 3) / 4;
    QByteArray out;
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<Memories xmlns=\"http://schemas.tessaly.example/xsd/kvdatamemories_v1\" xml_version=\"1\">\n"
           "  <PhysicalMemories>\n"
           "    <Description>Generated device with " + num(physical) + " memories and " + num(shape.views)
           + " views</Description>\n";
    for (int i = 0; i < physical; ++i) {
        // Sizes double from 0x1000 to 0x80000 over each run of eight memories; for example, memory
        // 3 is 0x8000.
        const quint64 size = quint64(0x1000) << (i % 8);
        // Every fifth memory (0, 5, ...) gets an empty displayName and every third memory (0, 3,
        // ...) has no eraseSize. The erase size cycles from 1 to 512; for example, memory 4 gets
        // 16.
        out += "    <PhysicalMemory memoryId=\"mem" + num(i) + "\" displayName=\""
               + (i % 5 == 0 ? QByteArray() : "Memory " + num(i)) + "\" description=\"Bank " + num(i)
               + "\" size=\"" + hex(size) + "\"" + (i % 3 == 0 ? QByteArray() : " eraseSize=\"" + num(1 << (i % 10)) + "\"")
               + ">\n      <Capabilities>\n";
        for (int c = 0; c < 7; ++c) {
            // Capability c is dropped when i + c is a multiple of three; so memory 0 lacks
            // Executable, Programmable and ICache and keeps the other four.
            if ((i + c) % 3 != 0)
                out += QByteArray("        <Capability>") + kCapabilities[c] + "</Capability>\n";
        }
        out += "      </Capabilities>\n    </PhysicalMemory>\n";
    }
    // The reservation count rounds up: 64 externals give 16 reservations, 5 give 2, and 0 give
    // none.
    for (int r = 0; r < reservations; ++r)
        out += "    <ExternalReservation reservationId=\"res" + num(r) + "\" size=\"0x4000000\"/>\n";
    for (int e = 0; e < external; ++e) {
        // External e sits in reservation e / 4 at offset (e % 4) * 16 MiB, so four 16 MiB memories
        // fill one 64 MiB reservation; for example, ext5 is in res1 at 0x1000000.
        out += "    <ExternalMemory memoryId=\"ext" + num(e) + "\" displayName=\"External " + num(e)
               + "\" description=\"Serial memory\" size=\"0x1000000\" reservationId=\"res" + num(e / 4)
               + "\" offset=\"" + hex(quint64(e % 4) * 0x1000000) + "\"/>\n";
    }
    out += "  </PhysicalMemories>\n  <MemoryViews>\n";

    for (int v = 0; v < shape.views; ++v) {
        out += "    <MemoryView viewId=\"view" + num(v) + "\">\n";
        for (int w = 0; w < shape.windowsPerView; ++w) {
            // Windows lie 64 MiB apart within a view, and each view shifts them by 0x100; for
            // example, view 2 window 1 is at 0x14000200.
            const quint64 address = 0x10000000ULL + quint64(w) * 0x4000000ULL + quint64(v) * 0x100ULL;
            // Windows 5, 11, ... target a reservation when any exist. All other windows target
            // mem((v * 7 + w) % physical); for example, view 1 window 2 maps to mem9 with 256
            // memories.
            const bool toReservation = reservations > 0 && w % 6 == 5;
            const QByteArray target = toReservation ? "reservationId=\"res" + num((v + w) % reservations) + "\""
                                                    : "memoryId=\"mem" + num((v * 7 + w) % physical) + "\"";
            // Odd windows get offset 0x100 and suffix "_s"; even windows get offset 0x0 and an
            // empty suffix.
            out += "      <Map mapId=\"w" + num(w) + "\" " + target + " offset=\"" + hex(quint64(w % 2) * 0x100)
                   + "\" address=\"" + hex(address) + "\" size=\"0x800\" suffix=\"" + (w % 2 ? "_s" : "") + "\"";
            // Windows with w % 4 == 1 carry capability add and remove children, and the remove
            // list is a single pipe-joined value.
            if (w % 4 == 1) {
                out += ">\n        <CapabilitiesAdd>\n          <Capability>Secure</Capability>\n        </CapabilitiesAdd>\n"
                       "        <CapabilitiesRemove>\n          <Capability>Executable|Writable</Capability>\n"
                       "        </CapabilitiesRemove>\n      </Map>\n";
            } else {
                out += "/>\n";
            }
        }
        out += "    </MemoryView>\n";
    }
    out += "  </MemoryViews>\n  <BusMasters>\n";
    for (int v = 0; v < shape.views; ++v) {
        // Views alternate CortexM33 and CortexM0p, and v / 2 gives each type consecutive indices;
        // for example, view 3 is CortexM0p index 1.
        out += "    <Core type=\"" + QByteArray(v % 2 ? "CortexM0p" : "CortexM33") + "\" index=\"" + num(v / 2)
               + "\" viewId=\"view" + num(v) + "\"/>\n";
    }
    out += "  </BusMasters>\n</Memories>\n";
    return out;
}

QString writeLargeMemoriesFile(const QString &folder, const LargeMemoriesShape &shape)
{
    // The folder is not created here and must already exist; a failed open or a short write
    // returns an empty string instead of throwing.
    const QString path = QDir(folder).filePath(QStringLiteral("memories.kvdata"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    const QByteArray bytes = largeMemoriesDocument(shape);
    if (file.write(bytes) != bytes.size())
        return QString();
    return path;
}

} // namespace kvtest
