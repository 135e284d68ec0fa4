// An external directory's zelprops.json may hold anything: the scan never throws, an index that
// lists no files adds no tool, and only the listed file beside it can be a tool.
#include "fuzz/fuzzscratchfile.h"
#include "query/api/queryapierrorlist.h"
#include "query/core/logger.h"
#include "query/core/tooldb.h"
#include "query/core/toolsscanner.h"

#include <QDir>
#include <QFile>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace tessaly::zel::zelqueryapi;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QDir external(kvfuzz::scratchFolder().filePath(QStringLiteral("external")));
    static const bool prepared = [&external] {
        QDir().mkpath(external.filePath(QStringLiteral("a")));
        QFile file(external.filePath(QStringLiteral("a/props.json")));
        return file.open(QIODevice::WriteOnly)
               && file.write(R"({"core": {"id": "a", "name": "a", "version": "1"}})") > 0;
    }();
    if (!prepared)
        std::abort();
    const QString index = kvfuzz::writeScratchFile(QStringLiteral("external/zelprops.json"), data, size);

    static Logger logger;
    QueryAPIErrorList errors;
    auto db = std::make_shared<ToolDb>();
    ToolsScanner scanner(logger, errors, db);
    QueryAPIErrorList indexErrors;
    ToolsScanner indexReader(logger, indexErrors, std::make_shared<ToolDb>());
    const QStringList files = indexReader.readPropFiles(index);

    scanner.scan(external, ToolSource(), true, ToolsScanner::ExternalDirectoryMode);
    if (files.isEmpty() && db->toolCount() != 0)
        std::abort();
    if (db->toolCount() > 1)
        std::abort();
    return 0;
}
