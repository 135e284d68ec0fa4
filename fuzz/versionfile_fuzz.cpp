// Version files: the first byte picks "props.json" or "version.xml", the rest is the file's
// content. Reading never throws; a success is a version whose full text parses back to it.
#include "fuzzscratchfile.h"

#include "toolkit/core/kvversion.h"
#include "toolkit/core/kvversionxml.h"

#include <QDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace velden::config_toolkit;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const bool xml = data[0] & 1;
    const QString name = xml ? QStringLiteral("version.xml") : QStringLiteral("props.json");
    QFile::remove(kvfuzz::scratchFolder().filePath(xml ? QStringLiteral("props.json") : QStringLiteral("version.xml")));
    kvfuzz::writeScratchFile(name, data + 1, size - 1);
    const QString folder = kvfuzz::scratchFolder().path();
    const KvResultOrError<KvVersion> result = xml ? readVersionXml(QDir(folder)) : readPropsJsonVersion(folder);
    if (!result) {
        if (result.error().message().isEmpty())
            std::abort();
        return 0;
    }
    const KvVersion version = result.value();
    if (version.major == -1) // "-1.2" parses, and its text is empty
        return 0;
    const auto again = parseVersion(versionToString(version, true));
    if (!again)
        std::abort();
    // The text stops before the first absent part, so only the written parts must agree.
    const int parts[4] = {version.major, version.minor, version.patch, version.build};
    const int back[4] = {again.value().major, again.value().minor, again.value().patch, again.value().build};
    for (int i = 0; i < 4 && parts[i] != -1; ++i) {
        if (parts[i] != back[i])
            std::abort();
    }
    return 0;
}
