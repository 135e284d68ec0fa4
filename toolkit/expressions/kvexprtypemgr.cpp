/*
 * Builds the registry of value types. The constructor registers the six standard types under their
 * names and keeps direct pointers for the fixed accessors, and enum types are added later by name.
 * Each type gets the manager's address, which its conversions use to reach the other types.
 */
#include "toolkit/expressions/kvexprtypemgr.h"

#include "toolkit/expressions/kvexprstandardtypes.h"
#include "toolkit/expressions/kvexprtypeenum.h"

#include <QObject>

#include <stdexcept>

namespace velden::config_toolkit::expressions {

KvExprTypeMgr::KvExprTypeMgr()
{
    const auto add = [this](std::shared_ptr<KvExprType> type) {
        // The raw pointer is taken before the move, which empties the shared pointer; the map
        // keeps ownership.
        const KvExprType *standard = type.get();
        m_types.insert(standard->name(), std::move(type));
        return standard;
    };
    m_boolType = add(std::make_shared<KvExprTypeBool>(this));
    m_errorType = add(std::make_shared<KvExprTypeError>(this));
    m_floatType = add(std::make_shared<KvExprTypeFloat>(this));
    m_int64Type = add(std::make_shared<KvExprTypeInt64>(this));
    m_uint64Type = add(std::make_shared<KvExprTypeUint64>(this));
    m_stringType = add(std::make_shared<KvExprTypeString>(this));
}

KvExprTypeMgr::~KvExprTypeMgr() = default;

const KvExprType *KvExprTypeMgr::findType(const QString &name) const
{
    const auto it = m_types.constFind(name);
    return it == m_types.cend() ? nullptr : it->get();
}

void KvExprTypeMgr::addEnumType(const QString &name, const std::map<QString, int> &values)
{
    // Any name already taken is refused, standard ones such as "bool" included, so an enum never
    // replaces a registered type.
    if (m_types.contains(name))
        throw std::runtime_error(QObject::tr("Cannot add duplicate type \"%1\"").arg(name).toStdString());
    m_types.insert(name, std::make_shared<KvExprTypeEnum>(this, name, values));
}

} // namespace velden::config_toolkit::expressions
