#pragma once

namespace tessaly::zel::zelqueryapi {

/// The creator of new applications, as the environment hands it out.
class IApplicationCreator
{
public:
    virtual ~IApplicationCreator() = default;
};

} // namespace tessaly::zel::zelqueryapi
