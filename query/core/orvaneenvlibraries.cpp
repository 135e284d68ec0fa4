// The facade's device library selection and manifest post-processing, over LibrarySelector
// and ManifestPostProcessor.
#include "query/api/assetrequest.h"
#include "query/api/bspinstance.h"
#include "query/api/manifestitems.h"
#include "query/core/libraryselector.h"
#include "query/core/manifestpostprocessor.h"
#include "query/core/orvaneenv.h"

namespace tessaly::zel::zelqueryapi {

AssetPathList OrvaneEnv::libraryPaths(const QString &directory)
{
    // Each forwarder in this file builds a temporary LibrarySelector over this environment and
    // m_devicePathsOverrider. No selector state outlives a call, and a changed overrider takes
    // effect at the next call.
    return LibrarySelector(*this, m_devicePathsOverrider).libraryPaths(directory);
}

std::shared_ptr<ManifestItem> OrvaneEnv::selectDeviceDb()
{
    return LibrarySelector(*this, m_devicePathsOverrider).selectDeviceDb();
}

std::shared_ptr<AssetRequest> OrvaneEnv::findDeviceDbInAssetFiles(QStringList files)
{
    // The file list is taken by value and handed to the selector as is.
    return LibrarySelector(*this, m_devicePathsOverrider).findDeviceDbInAssetFiles(files);
}

QList<std::shared_ptr<AssetRequest>> OrvaneEnv::findDeviceSupportLibrary(QStringList files)
{
    return LibrarySelector(*this, m_devicePathsOverrider).findDeviceSupportLibrary(files);
}

QList<std::shared_ptr<AssetRequest>> OrvaneEnv::findLibraryRequests(const QStringList &files, int libraryType,
                                                                    const QString &roleKey)
{
    return LibrarySelector(*this, m_devicePathsOverrider).findLibraryRequests(files, libraryType, roleKey);
}

void OrvaneEnv::reportFoundLibrary(const QString &file, const AssetRequest &request, int libraryType)
{
    // The found-library report is made by the selector as well. The caller only gives the file,
    // the request and the library type.
    LibrarySelector(*this, m_devicePathsOverrider).reportFoundLibrary(file, request, libraryType);
}

AssetPathList OrvaneEnv::bspLibraryPaths(std::shared_ptr<BspInstance> bsp)
{
    // The current and legacy BSP forms take the same instance and differ only in the selector
    // method they call.
    return LibrarySelector(*this, m_devicePathsOverrider).bspLibraryPaths(bsp);
}

AssetPathList OrvaneEnv::legacyBspLibraryPaths(std::shared_ptr<BspInstance> bsp)
{
    return LibrarySelector(*this, m_devicePathsOverrider).legacyBspLibraryPaths(bsp);
}

void OrvaneEnv::resolvePackLocations(std::shared_ptr<ManifestGroup> group)
{
    // Manifest group work uses a temporary ManifestPostProcessor bound to this environment, in the
    // same way as the selector above.
    ManifestPostProcessor(*this).resolvePackLocations(group);
}

void OrvaneEnv::dropLocalFileItems(std::shared_ptr<ManifestGroup> group)
{
    // The group is passed by shared pointer, so the post-processor works on the caller's group
    // rather than a copy of it.
    ManifestPostProcessor(*this).dropLocalFileItems(group);
}

} // namespace tessaly::zel::zelqueryapi
