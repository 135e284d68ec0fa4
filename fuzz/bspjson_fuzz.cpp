// A BSP's "props.json": loaded, read through every section reader, changed and saved again.
// Nothing throws; a loaded document saves and loads back.
#include "fuzzscratchfile.h"

#include "query/api/queryapierrorlist.h"
#include "query/api/version.h"
#include "query/core/manifests/versionfiles.h"
#include "query/core/projects/bspjson.h"

#include <QJsonObject>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace tessaly::zel::zelqueryapi;

// Any load failure must leave at least one entry in the error list; after a successful load, every
// reader runs and the changed document must save and load back equal, or the process aborts.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = kvfuzz::writeScratchFile(QStringLiteral("props.json"), data, size);

    // The same bytes as version files.
    Version version;
    QString error;
    // Both version readers get the same bytes; their results are discarded, so only a crash
    // matters here.
    readSingleLineFile(path, version, error);
    readXmlFile(path, version, error);

    QueryAPIErrorList errors;
    BspJson json(&errors);
    if (!json.load(path)) {
        if (errors.isEmpty())
            std::abort();
        return 0;
    }
    // Output holders shared by the section readers, whose values are never checked.
    QStringList list;
    QVariantMap map;
    QString text;
    QString other;
    json.capabilities(list);
    json.chips(map);
    json.depsDir(text);
    json.ignoreDirs(list);
    json.templateInfo(text, other);
    json.rejectedTemplate(text, other);
    json.setMinTools(QStringLiteral("3.1"));
    json.setTemplate(QStringLiteral("id"), QStringLiteral("1.0"));
    if (!json.save())
        std::abort();
    // The reload reads the same path, and its document, compared as JSON objects, must equal the
    // in-memory one after the two setters.
    BspJson again(&errors);
    if (!again.load(path))
        std::abort();
    if (QJsonObject::fromVariantMap(again.document()) != QJsonObject::fromVariantMap(json.document()))
        std::abort();
    return 0;
}
