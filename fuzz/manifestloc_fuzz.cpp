// "manifest.loc" reading: every line that is not empty and does not begin with "#" gives one
// entry, in order; a valid URL is a web address or an absolute local file. Nothing throws.
#include "query/core/manifests/manifestloader.h"

#include <QBuffer>
#include <QDir>
#include <QUrl>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace tessaly::zel::zelqueryapi;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray text(reinterpret_cast<const char *>(data), qsizetype(size));
    QBuffer buffer(&text);
    if (!buffer.open(QIODevice::ReadOnly))
        std::abort();
    const QList<ManifestLocEntry> entries = readManifestLocEntries(buffer, QDir(QStringLiteral("/base/folder")));
    if (entries.size() > text.count('\n') + 1)
        std::abort();
    for (const ManifestLocEntry &entry : entries) {
        if (entry.line.isEmpty() || entry.line.startsWith(QLatin1Char('#')))
            std::abort();
        if (!entry.url.isValid() || entry.line.startsWith(QLatin1String("file:")))
            continue;
        const QString scheme = entry.url.scheme();
        const bool web = scheme == QLatin1String("http") || scheme == QLatin1String("https");
        if (!web && !(entry.url.isLocalFile() && QDir::isAbsolutePath(entry.url.toLocalFile())))
            std::abort();
    }
    return 0;
}
