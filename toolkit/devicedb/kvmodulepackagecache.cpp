/*
 * Hands out module pin packages by module name and remembers each answer. A module package file is
 * read once per path and never validated. A failed load is kept as the name's outcome. When pins
 * is null or lacks the inner package, nothing is kept, so the next call tries again without
 * rereading the file.
 */
#include "toolkit/devicedb/kvmodulepackagecache.h"

#include "toolkit/devicedb/kvhwmodulepinpackage.h"
#include "toolkit/devicedb/kvhwpinpackage.h"
#include "toolkit/devicedb/kvpinpackage.h"
#include "toolkit/devicedb/viewstudio/kvmodulepackage.h"

namespace velden::config_toolkit::devicedb {

KvModulePackageCache::KvModulePackageCache() = default;
KvModulePackageCache::~KvModulePackageCache() = default;

KvDataFileResult<KvPinPackage> KvModulePackageCache::get(const QString &name, const std::optional<QString> &path,
                                                         const viewlodra::KvHwPins *pins)
{
    // A stored outcome, success or error, is returned as is; path and pins are not looked at again
    // for that name.
    auto outcome = outcomes.find(name);
    if (outcome == outcomes.end() && path) {
        std::shared_ptr<viewstudio::KvHwModulePinPackage> file;
        if (const auto loadedFile = loadedFiles.find(*path); loadedFile != loadedFiles.end()) {
            file = loadedFile->second;
        } else {
            // Module packages are never validated.
            KvResultOrError<std::shared_ptr<viewstudio::KvHwModulePinPackage>> loaded =
                viewstudio::loadModulePackage(*path, false);
            if (loaded.isError() || !loaded.hasValue())
                outcome = outcomes.emplace(name, loaded.error()).first;
            else
                file = loadedFiles.emplace(*path, std::move(loaded).value()).first->second;
        }
        if (file && pins) {
            const auto inner = pins->packages.find(file->innerPackage);
            if (inner != pins->packages.end()) {
                // The package holds a raw pointer to the file; loadedFiles keeps the shared
                // pointer, so the file lives as long as the cache.
                std::shared_ptr<KvPinPackage> package =
                    std::make_shared<KvModulePinPackage>(inner->second, pins->pads, file.get());
                outcome = outcomes.emplace(name, std::move(package)).first;
            }
        }
    }

    KvDataFileResult<KvPinPackage> answer;
    // With no outcome, named stays false, both when the view lists no such module and while the
    // inner package is still missing.
    if (outcome == outcomes.end())
        return answer;
    answer.named = true;
    answer.error = outcome->second.error();
    if (outcome->second.hasValue())
        answer.data = outcome->second.optionalValue()->get();
    return answer;
}

} // namespace velden::config_toolkit::devicedb
