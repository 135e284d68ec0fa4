// A design file may hold anything: the library hints of its root element come back as
// absolute paths, at most one per non-empty ";" part, and nothing is thrown.
#include "fuzz/fuzzscratchfile.h"
#include "toolkit/environment/kvlibraryinfo.h"

#include <QDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = kvfuzz::writeScratchFile(QStringLiteral("design.velden"), data, size);
    const QStringList hints = velden::config_toolkit::readLibraryHintPaths(path);
    const qsizetype parts = QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)).count(';') + 1;
    if (hints.size() > parts)
        std::abort();
    for (const QString &hint : hints) {
        if (hint.isEmpty() || !QDir::isAbsolutePath(hint))
            std::abort();
    }
    return 0;
}
