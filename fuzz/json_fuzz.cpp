// Reads arbitrary bytes as a JSON document through the JSON value readers.
#include "toolkit/core/kvjson.h"
#include "toolkit/core/kvjsonexception.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <cstddef>
#include <cstdint>

using namespace velden::config_toolkit;

namespace {

// Walks an object to at most nine levels (depths 0 to 8), handing every member to each JSON reader
// in turn; each reader runs in its own try block, so one reader refusing a member with
// KvJsonException does not keep the later readers from seeing it.
void readObject(const QJsonObject &object, int depth)
{
    // The depth cap stops deeply nested input from recursing without bound.
    if (depth > 8)
        return;
    for (auto it = object.begin(); it != object.end(); ++it) {
        try {
            readJsonStringList(object, it.key());
        } catch (const KvJsonException &) {
        }
        try {
            expectJsonString(it.value(), it.key());
        } catch (const KvJsonException &) {
        }
        try {
            const QJsonArray array = expectJsonArray(it.value(), it.key());
            // Only elements that are objects recurse; scalars and nested arrays inside the array
            // go no deeper.
            for (const QJsonValue element : array) {
                if (element.isObject())
                    readObject(element.toObject(), depth + 1);
            }
        } catch (const KvJsonException &) {
        }
        if (it.value().isObject())
            readObject(it.value().toObject(), depth + 1);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray document(reinterpret_cast<const char *>(data), qsizetype(size));
    QJsonParseError error;
    const QJsonDocument json = QJsonDocument::fromJson(document, &error);
    // Text that does not parse still exercises the error formatter with the raw bytes and the
    // parse error.
    if (error.error != QJsonParseError::NoError) {
        formatJsonParseError(QStringLiteral("fuzz"), document, error);
        return 0;
    }
    if (json.isObject()) {
        // A non-const copy, because jsonValueOrInsert takes an object it may add the key to.
        QJsonObject object = json.object();
        readObject(object, 0);
        jsonValueOrInsert(object, QStringLiteral("k"), QJsonValue(1));
    }
    return 0;
}
