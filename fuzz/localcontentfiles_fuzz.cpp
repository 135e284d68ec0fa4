// The local content storage's "watchlist.json" and an asset's "props.json" may hold anything:
// a watchlist gives strings only and at most one message, never both entries and a message;
// the property reader keeps every top-level member of an object and fails only with a message.
#include "fuzz/fuzzscratchfile.h"
#include "query/api/queryapierrorlist.h"
#include "query/core/content/localcontentwatchlist.h"
#include "query/core/projects/zelassetinstance.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace tessaly::zel::zelqueryapi;

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

void checkWatchlist(const QByteArray &bytes)
{
    QueryAPIErrorList errors;
    const QStringList entries = parseWatchlist(bytes, QStringLiteral("watchlist.json"), errors);
    check(errors.size() <= 1);
    check(entries.isEmpty() || errors.isEmpty());
    for (const QueryAPIError &error : errors)
        check(error.message().startsWith(QLatin1String("watchlist.json: ")));
}

void checkProperties(const QByteArray &bytes, bool readVersion)
{
    QJsonObject properties;
    Version version;
    const QString message =
        readMiddlewarePropertyData(bytes, QStringLiteral("/a/props.json"), readVersion, properties, version);
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (!message.isEmpty())
        check(message.startsWith(QLatin1String("cannot parse middleware property file '/a/props.json' - ")));
    if (!readVersion)
        check(message.isEmpty() == document.isObject());
    if (document.isObject())
        check(properties == document.object());
    else
        check(properties.isEmpty());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 65536)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    checkWatchlist(bytes);
    checkProperties(bytes, false);
    checkProperties(bytes, true);

    // The whole road from the folder: an instance exactly when the file is usable.
    const QString path = kvfuzz::writeScratchFile(QStringLiteral("props.json"), data, size);
    QueryAPIErrorList errors;
    const auto instance = ZelAssetInstance::create(errors, QDir(kvfuzz::scratchFolder().path()));
    check((instance != nullptr) == errors.isEmpty());
    (void)path;
    return 0;
}
