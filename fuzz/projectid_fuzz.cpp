// Project id files: the input is "project_info.json" of a project. Nothing throws; the id is
// empty or the file's non-empty "project-id" text.
#include "fuzzscratchfile.h"

#include "query/core/projects/zelprojectinfo.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace tessaly::zel::zelqueryapi;

namespace {

void quietMessages(QtMsgType, const QMessageLogContext &, const QString &) {}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool quiet = (qInstallMessageHandler(&quietMessages), true);
    (void)quiet;
    kvfuzz::writeScratchFile(QStringLiteral("project_info.json"), data, size);
    const ZelProjectInfo info(nullptr, QDir(kvfuzz::scratchFolder().path()), 1, true);
    const QString id = info.projectId();
    if (id.isEmpty())
        return 0;
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (document.object().value(QStringLiteral("project-id")).toString() != id)
        std::abort();
    return 0;
}
