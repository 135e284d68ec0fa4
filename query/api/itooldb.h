#pragma once

#include <QString>

#include <memory>

namespace tessaly::zel::zelqueryapi {

class Tool;

/// The tools database of the query environment.
class IToolDb
{
public:
    virtual ~IToolDb() = default;

    /// The first tool whose name equals the text exactly (case-sensitive); empty when none.
    virtual std::shared_ptr<Tool> findToolByName(const QString &name) const = 0;
};

} // namespace tessaly::zel::zelqueryapi
