#pragma once

#include <QDir>

namespace tessaly::zel::zelqueryapi {

/// A board-support-package instance of a project, as the query layer reads it.
class BspInstance
{
public:
    virtual ~BspInstance() = default;

    /// The instance's folder.
    virtual QDir directory() const = 0;
};

} // namespace tessaly::zel::zelqueryapi
