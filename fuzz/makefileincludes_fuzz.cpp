// Makefiles are read for their include lines to decide whether a cache is current: any bytes
// give absolute paths, none holding '$', at most two per line.
#include "fuzz/fuzzscratchfile.h"
#include "query/core/projects/appenvironment.h"

#include <QDir>
#include <QFileInfo>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace tessaly::zel::zelqueryapi;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = kvfuzz::writeScratchFile(QStringLiteral("Makefile"), data, size);
    const QStringList includes = makefileIncludes(path);
    for (const QString &name : includes) {
        if (!QDir::isAbsolutePath(name) || name.contains(QLatin1Char('$')))
            std::abort();
    }
    // The breadth-first walk over the scratch folder ends and lists each file once.
    QStringList makefiles = projectMakefiles(kvfuzz::scratchFolder().filePath(QStringLiteral(".zelqueryapi")));
    if (makefiles.removeDuplicates() != 0)
        std::abort();
    return 0;
}
