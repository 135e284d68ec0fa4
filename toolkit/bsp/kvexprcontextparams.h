#pragma once

#include "toolkit/expressions/ikvexprcontext.h"

#include <QHash>
#include <QString>

namespace velden::config_toolkit {

/// A device's parameter values as string identifiers of expressions. The map is not owned and
/// must outlive the context.
class KvExprContextParams : public expressions::IKvExprContext
{
public:
    explicit KvExprContextParams(const QHash<QString, QString> *parameters);

    std::optional<expressions::KvExprValue> lookupIdentifier(const expressions::KvExprTypeMgr &typeMgr,
                                                             const QString &name) const override;
    /// Answers no function.
    std::optional<expressions::KvExprValue> callFunction(const expressions::KvExprTypeMgr &typeMgr,
                                                         const QString &name,
                                                         const std::vector<expressions::KvExprValue> &args) const override;

private:
    const QHash<QString, QString> *m_parameters;
};

} // namespace velden::config_toolkit
