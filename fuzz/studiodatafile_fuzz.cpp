// The studio data files on arbitrary bytes: MPC locations and module packages, and
// pin-number lists as text. The first byte picks the reader (low bits) and whether
// to validate (bit 7); the rest is the file or the text. Invariants: no crash, a
// failure carries no value, the plain and the packed file give the same result; a
// pin-number list parses to as many numbers as it has items, anything else to none.
#include "fuzz/fuzzloadoutcome.h"
#include "fuzz/fuzzpackedfile.h"
#include "fuzz/fuzzscratchfile.h"
#include "shared/packeddatafile.h"
#include "tests/common/kvlodrahwtext.h"
#include "toolkit/devicedb/kvpinpackage.h"
#include "toolkit/devicedb/viewstudio/kvmodulepackage.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>

using namespace velden::config_toolkit;
using namespace velden::config_toolkit::devicedb;
using namespace velden::config_toolkit::devicedb::viewstudio;

namespace {

QString scratchPath()
{
    return kvfuzz::scratchFolder().filePath(QStringLiteral("data.kvdata"));
}

void writeFile(const QByteArray &bytes)
{
    kvfuzz::writeScratchFile(QStringLiteral("data.kvdata"), reinterpret_cast<const std::uint8_t *>(bytes.constData()),
                             std::size_t(bytes.size()));
}

template <typename T>
QString recordText(const T &record)
{
    return kvtest::recordText(record);
}

template <typename T, KvResultOrError<std::shared_ptr<T>> (*load)(const QString &, bool)>
QString loadOutcome(bool validate)
{
    return kvfuzz::loadOutcome(load(scratchPath(), validate), recordText<T>);
}

void checkFile(const std::function<QString(bool)> &load, bool validate, const QByteArray &plain)
{
    writeFile(plain);
    const QString fromPlain = load(validate);
    // Plain bytes that happen to start with the signature are no plain form of themselves.
    if (!plain.startsWith(tessaly::zel::shared_toolkit::packedDataFileSignature())) {
        writeFile(kvfuzz::packedDataFile(plain));
        if (load(validate) != fromPlain)
            std::abort();
    }
}

void checkPinNumberList(const QByteArray &bytes)
{
    const QString text = QString::fromUtf8(bytes);
    const std::vector<int> numbers = parsePinNumberList(text);
    if (!isPinNumberList(text)) {
        if (!numbers.empty())
            std::abort();
        return;
    }
    if (numbers.size() != size_t(text.count(QLatin1Char(';')) + 1))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const bool validate = (data[0] & 0x80) != 0;
    const QByteArray rest(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    switch ((data[0] & 0x7F) % 3) {
    case 0:
        checkFile(loadOutcome<KvHwMpcLocations, loadMpcLocations>, validate, rest);
        break;
    case 1:
        checkFile(loadOutcome<KvHwModulePinPackage, loadModulePackage>, validate, rest);
        break;
    default:
        checkPinNumberList(rest);
        break;
    }
    return 0;
}
