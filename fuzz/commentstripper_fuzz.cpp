// The query layer's one comment stripper runs over JSON files of any origin: it must never
// touch a document without comments, and what it returns strips to itself again.
#include "query/core/jsonhelpers.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using tessaly::zel::zelqueryapi::collapseDoubleSlashes;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QByteArray stripped = collapseDoubleSlashes(bytes);
    if (collapseDoubleSlashes(stripped) != stripped)
        std::abort();
    // Valid JSON holds "//" only inside strings: it comes back unchanged.
    QJsonParseError error;
    QJsonDocument::fromJson(bytes, &error);
    const QByteArray canonical = QString::fromUtf8(bytes).toUtf8();
    if (error.error == QJsonParseError::NoError && canonical == bytes && stripped != bytes)
        std::abort();
    return 0;
}
