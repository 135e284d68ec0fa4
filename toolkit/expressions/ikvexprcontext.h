#pragma once

#include "toolkit/expressions/kvexprvalue.h"

#include <QString>

#include <boost/core/noncopyable.hpp>

#include <optional>
#include <vector>

namespace velden::config_toolkit::expressions {

class KvExprTypeMgr;

/// Supplies the identifiers and functions of an evaluation. An empty answer means the name
/// is not this context's; a present value, an error value included, is the answer. Names
/// are compared exactly. A known function with bad arguments answers an error value or
/// throws KvExprException.
class IKvExprContext : private boost::noncopyable
{
public:
    virtual ~IKvExprContext() = default;

    virtual std::optional<KvExprValue> lookupIdentifier(const KvExprTypeMgr &typeMgr, const QString &name) const = 0;
    virtual std::optional<KvExprValue> callFunction(const KvExprTypeMgr &typeMgr, const QString &name,
                                                    const std::vector<KvExprValue> &args) const = 0;
};

} // namespace velden::config_toolkit::expressions
