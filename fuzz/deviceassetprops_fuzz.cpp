// A library folder's "props.json" may hold anything: the check answers a name and version or
// one of its fixed messages about the folder, and never throws. The first byte decides whether
// the folder also holds a "version.xml".
#include "fuzz/fuzzscratchfile.h"
#include "toolkit/core/kvlibraryassetinfo.h"

#include <QDir>
#include <QFile>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace velden::config_toolkit;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const bool withVersion = (data[0] & 1) != 0;
    kvfuzz::writeScratchFile(QStringLiteral("props.json"), data + 1, size - 1);
    const QDir folder(kvfuzz::scratchFolder().path());
    const QString versionFile = folder.filePath(QStringLiteral("version.xml"));
    if (withVersion) {
        static const char version[] = "<version>1.2.3</version>";
        kvfuzz::writeScratchFile(QStringLiteral("version.xml"), reinterpret_cast<const uint8_t *>(version),
                                 sizeof(version) - 1);
    } else {
        QFile::remove(versionFile);
    }

    const KvResultOrError<KvLibraryAssetInfo> result = validateDeviceSupportAsset(folder);
    if (result.hasValue()) {
        if (!withVersion || result.value().version != KvVersion(1, 2, 3))
            std::abort();
        return 0;
    }
    const QString message = result.error().message();
    const bool known =
        message.startsWith(QStringLiteral("Illegal asset. 'props.json' does not include required core/name property. "))
        || (!withVersion && message.startsWith(QStringLiteral("Illegal asset. Found 'props.json' but missing "
                                                              "'version.xml' file. ")));
    if (result.error().code() != -1 || !known || !message.endsWith(folder.absolutePath()))
        std::abort();
    return 0;
}
