#pragma once

#include "toolkit/devicedb/kvdcpart.h"

#include <optional>

namespace velden::config_toolkit::devicedb {

namespace viewqspi {
class KvQspiView;
}

/// A QSPI memory part: always available, never deprecated, without alternative.
class KvDcMemory : public KvDcPart
{
public:
    /// The head view is the most specific QSPI view of the part; not owned.
    KvDcMemory(QString partId, const QDir &partFolder, viewqspi::KvQspiView *headView);
    ~KvDcMemory() override;

    bool isAvailable() const override { return true; }
    bool isDeprecated() const override { return false; }
    QString getNextBestAlternative() const override { return QString(); }

    /// The first view.xml along the QSPI views, else empty; found once and kept.
    QString getViewFile() const;

private:
    viewqspi::KvQspiView *view = nullptr;
    mutable std::optional<QString> viewFile;
};

} // namespace velden::config_toolkit::devicedb
