// Ignore files: the input is a ".kvignore" of a project whose asset "lib" lies in libs/lib.
// Nothing throws; every path taken exists, and every message is one of the reader's two.
#include "fuzzscratchfile.h"

#include "query/api/queryapierrorlist.h"
#include "query/core/projects/zelprojectinfo.h"

#include <QDir>
#include <QFileInfo>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace tessaly::zel::zelqueryapi;

namespace {

void quietMessages(QtMsgType, const QMessageLogContext &, const QString &) {}

// Builds the project once per process: silences Qt messages, creates the folder tree, writes the
// one deps file for "lib" and scans assets. Any setup failure, or an asset request count other
// than one, aborts, because every run depends on this state. The object is never deleted, so it
// lives for the whole process.
ZelProjectInfo &project()
{
    static ZelProjectInfo *info = [] {
        qInstallMessageHandler(&quietMessages);
        const QDir root(kvfuzz::scratchFolder().path());
        for (const char *folder : {"proj/deps", "proj/libs/lib/docs", "proj/build", "proj/a/x"})
            root.mkpath(QLatin1String(folder));
        QFile zel(root.filePath(QStringLiteral("proj/deps/lib.zel")));
        if (!zel.open(QIODevice::WriteOnly) || zel.write("https://git.example/lib.git#c1#$$LOCAL$$/lib\n") < 0)
            std::abort();
        zel.close();
        auto *made = new ZelProjectInfo(nullptr, QDir(root.filePath(QStringLiteral("proj"))), 1, true);
        made->setDepsDir(QDir(root.filePath(QStringLiteral("proj/deps"))));
        made->setLibsDir(QDir(root.filePath(QStringLiteral("proj/libs"))));
        QueryAPIErrorList errors;
        if (!made->scanAssets(errors, {}, {}) || made->zelAssetRequests().size() != 1)
            std::abort();
        return made;
    }();
    return *info;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ZelProjectInfo &info = project();
    // Each run overwrites the same proj/.kvignore, so runs share the project object but never the
    // ignore text.
    const QString path = kvfuzz::writeScratchFile(QStringLiteral("proj/.kvignore"), data, size);
    FileInfoSet ignored;
    QueryAPIErrorList errors;
    info.readIgnoreFile(path, ignored, errors);
    // Every entry the reader adds to the ignored set must name a path that exists on disk.
    for (const QFileInfo &entry : ignored.entries()) {
        if (!QFileInfo::exists(entry.absoluteFilePath()))
            std::abort();
    }
    // Each reported error must have severity 4 and start with this prefix built for this path; any
    // other message aborts.
    const QString invalid = QStringLiteral("the kvignore file '%1' contains a line '").arg(path);
    for (const QueryAPIError &error : errors) {
        if (error.severity() != 4 || !error.message().startsWith(invalid))
            std::abort();
    }
    // The raw bytes also go to expandSearchReference; its result is discarded, so only a crash or
    // a hang there counts.
    QString expanded;
    (void)info.expandSearchReference(QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size)),
                                     expanded);
    return 0;
}
