#pragma once

#include <QHash>
#include <QString>

#include <boost/core/noncopyable.hpp>

#include <map>
#include <memory>

namespace velden::config_toolkit::expressions {

class KvExprType;

/// The value types of one expression environment: the six standard types and any
/// enumeration types added later. Values point at these types; none may outlive the manager.
class KvExprTypeMgr : private boost::noncopyable
{
public:
    KvExprTypeMgr();
    virtual ~KvExprTypeMgr();

    const KvExprType *boolType() const { return m_boolType; }
    const KvExprType *errorType() const { return m_errorType; }
    const KvExprType *floatType() const { return m_floatType; }
    const KvExprType *int64Type() const { return m_int64Type; }
    const KvExprType *uint64Type() const { return m_uint64Type; }
    const KvExprType *stringType() const { return m_stringType; }

    /// The type registered under the exact name, or null.
    const KvExprType *findType(const QString &name) const;
    /// Registers an enumeration type; std::runtime_error when the name is taken.
    void addEnumType(const QString &name, const std::map<QString, int> &values);

private:
    const KvExprType *m_boolType = nullptr;
    const KvExprType *m_errorType = nullptr;
    const KvExprType *m_floatType = nullptr;
    const KvExprType *m_int64Type = nullptr;
    const KvExprType *m_uint64Type = nullptr;
    const KvExprType *m_stringType = nullptr;
    QHash<QString, std::shared_ptr<KvExprType>> m_types;
};

} // namespace velden::config_toolkit::expressions
