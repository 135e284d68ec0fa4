#pragma once

#include "toolkit/devicedb/kvdatafileresult.h"

#include <QString>

#include <map>
#include <memory>
#include <optional>

namespace velden::config_toolkit::devicedb {

class KvPinPackage;

namespace viewlodra {
struct KvHwPins;
}
namespace viewstudio {
struct KvHwModulePinPackage;
}

/// The module pin packages of one view by module name, with the module package
/// files they stand on. A file is read once; a failed load is kept under its name,
/// and a module whose inner package the pins data lacks is tried again next time.
class KvModulePackageCache
{
public:
    KvModulePackageCache();
    KvModulePackageCache(const KvModulePackageCache &) = delete;
    KvModulePackageCache &operator=(const KvModulePackageCache &) = delete;
    ~KvModulePackageCache();

    /// The package of the module; path is its module package file, empty when the view
    /// lists no such module. pins, when given, must outlive the cache.
    KvDataFileResult<KvPinPackage> get(const QString &name, const std::optional<QString> &path,
                                       const viewlodra::KvHwPins *pins);

private:
    std::map<QString, KvResultOrError<std::shared_ptr<KvPinPackage>>> outcomes;
    /// Loaded files by path; the packages built over them refer to them.
    std::map<QString, std::shared_ptr<viewstudio::KvHwModulePinPackage>> loadedFiles;
};

} // namespace velden::config_toolkit::devicedb
