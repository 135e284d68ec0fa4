#pragma once

#include <QStringList>

#include <memory>

namespace tessaly::zel::zelqueryapi {

class SdkItem;

/// The manifest database of downloadable content, as the environment reaches it.
class ManifestDb
{
public:
    virtual ~ManifestDb() = default;

    /// Builds the filtered group set of the groups the SDK definition lists; empty clears it.
    virtual void applySdkFilter(const std::shared_ptr<SdkItem> &sdk) = 0;
    /// Later group queries use the filtered set when use is true and one exists.
    virtual void useFilteredGroups(bool use) = 0;
    /// The ".git" folders of the groups whose URLs are local folders.
    virtual QStringList localRepositoryGitDirs() const { return {}; }
};

} // namespace tessaly::zel::zelqueryapi
