#pragma once

namespace tessaly::zel::zelqueryapi {

/// The local copies of asset repositories, as the environment hands them out.
class ILocalContentStorage
{
public:
    virtual ~ILocalContentStorage() = default;
};

} // namespace tessaly::zel::zelqueryapi
