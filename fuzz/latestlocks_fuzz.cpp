// The readers of "assetlocks.json" and "locking_commit.log" (the first byte picks the file):
// nothing escapes the lock manager, and what it read comes back unchanged after a save.
#include "query/api/queryapierrorlist.h"
#include "query/core/manifestdb/latestlockmgr.h"
#include "fuzz/fuzzscratchfile.h"

#include <QDir>
#include <QFile>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace tessaly::zel::zelqueryapi;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The first byte is needed to pick the file, so an empty input has nothing to test.
    if (size == 0)
        return 0;
    const QDir folder(kvfuzz::scratchFolder().path());
    // Both files are removed first so the manager reads only the one written for this input, never
    // a leftover from an earlier run.
    QFile::remove(folder.filePath(QStringLiteral("assetlocks.json")));
    QFile::remove(folder.filePath(QStringLiteral("locking_commit.log")));
    // An odd first byte writes the legacy commit log and an even one writes assetlocks.json; the
    // remaining bytes are the file.
    const bool legacy = (data[0] & 1) != 0;
    kvfuzz::writeScratchFile(legacy ? QStringLiteral("locking_commit.log") : QStringLiteral("assetlocks.json"),
                             data + 1, size - 1);
    try {
        QueryAPIErrorList errors;
        const std::shared_ptr<LatestLockMgr> locks = LatestLockMgr::create(folder, nullptr, &errors);
        // Empty commits are never written.
        QMap<QString, QString> kept;
        for (auto lock = locks->locks().cbegin(); lock != locks->locks().cend(); ++lock) {
            if (!lock.value().isEmpty())
                kept.insert(lock.key(), lock.value());
        }
        // Captured before the save so the reread can be compared against it.
        const std::optional<SdkIdentity> identity = locks->sdkIdentity();
        if (!locks->save({}))
            std::abort();

        QueryAPIErrorList again;
        const std::shared_ptr<LatestLockMgr> reread = LatestLockMgr::create(folder, nullptr, &again);
        // The reread must report no errors and give back exactly the kept locks and the same
        // identity.
        if (again.errorCount() != 0 || reread->locks() != kept || reread->sdkIdentity() != identity)
            std::abort();
    } catch (...) {
        // Any exception from create, save or the reread aborts, so the fuzzer reports it as a
        // crash.
        std::abort();
    }
    return 0;
}
