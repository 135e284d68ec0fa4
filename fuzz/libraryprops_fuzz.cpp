// A library named by --library is classified from its props.json, which may hold anything:
// every input gives one of the five kinds, and a kind-0 answer always comes with a message.
#include "query/api/queryapierrorlist.h"
#include "query/core/devicepathsoverrider.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace tessaly::zel::zelqueryapi;

namespace {
const QTemporaryDir &folder()
{
    static const QTemporaryDir *dir = new QTemporaryDir;
    return *dir;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = folder().filePath(QStringLiteral("props.json"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    DevicePathsOverrider overrider;
    QueryAPIErrorList errors;
    const int kind = overrider.classifyLibraryFile(QFileInfo(path), errors);
    if (kind < 0 || kind > 4)
        std::abort();
    if (kind == DevicePathsOverrider::NotALibrary && errors.isEmpty())
        std::abort();
    if (kind != DevicePathsOverrider::NotALibrary && errors.size() > 1)
        std::abort();
    return 0;
}
