#pragma once

#include <QString>
#include <QStringList>

#include <memory>

namespace velden::config_toolkit {

/// A place in the design the user can be taken to; notices hold one, and the
/// navigation of the windows takes one.
class KvLocation
{
public:
    virtual ~KvLocation();

    /// The text shown for the location.
    virtual QString displayName() const = 0;
    /// The identifying path; for a navigation target element 0 is the device id,
    /// 1 the location id and 3 the parameter id.
    virtual QStringList path() const = 0;
    /// An owning copy of the same dynamic type.
    virtual std::unique_ptr<KvLocation> clone() const = 0;
    /// Equality with a location of the same dynamic type; the base definition
    /// compares the display names, then the paths.
    virtual bool isEqual(const KvLocation &other) const = 0;

    /// False for different dynamic types, else isEqual.
    bool operator==(const KvLocation &other) const;
    bool operator!=(const KvLocation &other) const { return !(*this == other); }

protected:
    KvLocation() = default;
    KvLocation(const KvLocation &) = default;
    KvLocation &operator=(const KvLocation &) = default;
};

} // namespace velden::config_toolkit
