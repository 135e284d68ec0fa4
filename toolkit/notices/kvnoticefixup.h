#pragma once

#include <QString>

#include <memory>

namespace velden::config_toolkit {

class KvLocation;

/// A fix a notice offers; the notice list carries it out with one click.
class KvNoticeFixup
{
public:
    /// Carries the fix out; the location is shown again when the fix is undone or redone.
    virtual void apply(std::unique_ptr<KvLocation> location) = 0;
    /// The text under which the fix is offered.
    virtual QString description() const = 0;
    virtual ~KvNoticeFixup();
    /// Equality with a fix-up of the same dynamic type.
    virtual bool equals(const KvNoticeFixup &other) const = 0;

    /// False for different dynamic types, else equals.
    bool operator==(const KvNoticeFixup &other) const;
    bool operator!=(const KvNoticeFixup &other) const { return !(*this == other); }
};

} // namespace velden::config_toolkit
