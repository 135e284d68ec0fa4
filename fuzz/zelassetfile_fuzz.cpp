// Asset files and location texts: the first byte picks the road. Odd: the rest is an asset
// file (bit 1: one that came with downloaded content). Even: the rest is URL, commit and
// location separated by NUL bytes. Nothing throws, and every accepted request's target path
// lies strictly inside its root (downloaded files never name an absolute place).
#include "fuzzscratchfile.h"

#include "query/api/queryapierrorlist.h"
#include "query/core/manifestdb/manifestdbmaker.h"
#include "query/core/projects/zelassetrequest.h"

#include <QDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace tessaly::zel::zelqueryapi;

namespace {

void checkContained(const ZelAssetRequest &request, bool downloaded)
{
    const QDir project(QStringLiteral("/r/project"));
    const QDir local(QStringLiteral("/r/local"));
    const QDir shared(QStringLiteral("/r/shared"));
    const QDir global(QStringLiteral("/r/global"));
    const QString target = request.targetPath(project, local, shared, global, nullptr);
    static const std::shared_ptr<ManifestDb> db = std::make_shared<ManifestDbMaker>(Version(3, 2));
    (void)request.toZelLine(db);
    (void)request.derive(QString(), QStringLiteral("release-v1.0.0"));
    (void)request.withLocationKind(ZelAssetRequest::Shared);
    if (request.locationKind() == ZelAssetRequest::Absolute) {
        if (downloaded)
            std::abort();
        return;
    }
    if (target.isEmpty())
        return;
    const QString cleaned = QDir::cleanPath(target);
    if (!cleaned.startsWith(QStringLiteral("/r/")) || cleaned.count(QLatin1Char('/')) < 3)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    if (data[0] & 1) {
        const bool downloaded = data[0] & 2;
        const QString path = kvfuzz::writeScratchFile(downloaded ? QStringLiteral("a.zelx") : QStringLiteral("a.zel"),
                                                      data + 1, size - 1);
        QueryAPIErrorList errors;
        const auto request = ZelAssetRequest::fromZelFile(path, true, errors, downloaded);
        if (!request) {
            if (errors.size() != 1)
                std::abort();
            return 0;
        }
        if (!errors.isEmpty())
            std::abort();
        checkContained(*request, downloaded);
        return 0;
    }
    const QList<QByteArray> parts = QByteArray(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1)).split('\0');
    if (parts.size() != 3)
        return 0;
    const auto request = ZelAssetRequest::create(QString::fromUtf8(parts[0]), QString::fromUtf8(parts[1]),
                                                 QString::fromUtf8(parts[2]), false);
    if (request && request->isContained())
        checkContained(*request, false);
    return 0;
}
