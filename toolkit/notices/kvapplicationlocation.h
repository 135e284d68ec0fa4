#pragma once

#include "toolkit/notices/kvlocation.h"

namespace velden::config_toolkit {

/// The application as a whole, for notices that the program adds itself.
class KvApplicationLocation : public KvLocation
{
public:
    KvApplicationLocation() = default;
    ~KvApplicationLocation() override;

    /// The application's name.
    QString displayName() const override;
    /// Empty.
    QStringList path() const override;
    std::unique_ptr<KvLocation> clone() const override;
    /// Equal names and paths.
    bool isEqual(const KvLocation &other) const override;
};

} // namespace velden::config_toolkit
