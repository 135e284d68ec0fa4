// A library named by --library is classified from its props.json, which may hold anything:
// every input gives one of the five kinds, and a kind-0 answer always comes with a message.
#include "fuzz/fuzzscratchfile.h"
#include "query/api/queryapierrorlist.h"
#include "query/core/devicepathsoverrider.h"

#include <QFileInfo>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace tessaly::zel::zelqueryapi;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = kvfuzz::writeScratchFile(QStringLiteral("props.json"), data, size);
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
