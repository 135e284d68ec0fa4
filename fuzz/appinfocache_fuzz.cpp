// Make-variable cache files are plain "name=value" lines that anything may have written: the
// reader takes arbitrary bytes, keeps only known names, and what it keeps writes back to a
// cache that reads to the same set.
#include "fuzz/fuzzscratchfile.h"
#include "query/core/appprojectdataset.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using tessaly::zel::zelqueryapi::AppProjectDataSet;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = kvfuzz::writeScratchFile(QStringLiteral("app.cache"), data, size);
    AppProjectDataSet set;
    set.readCacheFile(path);
    const QStringList &known = AppProjectDataSet::projectVariables();
    for (auto it = set.variables().cbegin(); it != set.variables().cend(); ++it) {
        if (!known.contains(it.key()) && !AppProjectDataSet::optionalVariables().contains(it.key())
            && !AppProjectDataSet::applicationVariables().contains(it.key()))
            std::abort();
    }
    int number = 0;
    set.intValue(QStringLiteral("ZEL_FLOW_VERSION"), number);
    set.typeIsKnown();
    set.toolsMakeIsFalse();

    // Values holding line breaks cannot round-trip; the make output never has them.
    for (const QString &value : set.variables()) {
        if (value.contains(QLatin1Char('\n')) || value.contains(QLatin1Char('\r')))
            return 0;
    }
    const QString again = kvfuzz::scratchFolder().filePath(QStringLiteral("again.cache"));
    if (!set.writeCacheFile(again))
        std::abort();
    AppProjectDataSet reread;
    if (!reread.readCacheFile(again) || reread.variables() != set.variables())
        std::abort();
    return 0;
}
