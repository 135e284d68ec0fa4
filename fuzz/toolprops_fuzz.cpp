// A tool's props.json may hold anything: the scan never throws, and a rejected file adds no tool.
#include "fuzz/fuzzscratchfile.h"
#include "query/api/queryapierrorlist.h"
#include "query/core/logger.h"
#include "query/core/tooldb.h"
#include "query/core/toolsscanner.h"

#include <QDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace tessaly::zel::zelqueryapi;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Each run writes the input over tools/t/props.json, so the tools folder holds exactly one
    // candidate tool.
    const QDir tools(kvfuzz::scratchFolder().filePath(QStringLiteral("tools")));
    QDir().mkpath(tools.filePath(QStringLiteral("t")));
    kvfuzz::writeScratchFile(QStringLiteral("tools/t/props.json"), data, size);

    static Logger logger;
    QueryAPIErrorList errors;
    auto db = std::make_shared<ToolDb>();
    ToolsScanner scanner(logger, errors, db);
    // A fresh ToolDb is used each run, so an accepted scan must leave exactly one tool in it and a
    // rejected one none.
    const bool accepted = scanner.scan(tools, ToolSource(), true, ToolsScanner::BaseToolsMode);
    if (accepted != (db->toolCount() == 1) || db->toolCount() > 1)
        std::abort();
    // A rejection must report at least one error.
    if (!accepted && errors.isEmpty())
        std::abort();
    return 0;
}
