/*
 * Helpers shared by the expression tests. `Spec` and its short builders let a table name a value
 * before any `KvExprTypeMgr` exists, and `make` resolves a `Spec` against a manager when the row
 * is checked. `Outcome` with `expectOutcome` checks that a computation either gives a kind and
 * payload text or throws `KvExprException` with a given message. `RecordingContext` answers
 * identifier lookups and function calls from two maps and appends each question to a log.
 */
#pragma once

#include "toolkit/expressions/ikvexprcontext.h"
#include "toolkit/expressions/kvexprast.h"
#include "toolkit/expressions/kvexprexception.h"
#include "toolkit/expressions/kvexprtype.h"
#include "toolkit/expressions/kvexprtypemgr.h"
#include "toolkit/expressions/kvexprvalue.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace kvexprtest {

using namespace velden::config_toolkit::expressions;

/// A value written in a table before a manager exists: a kind (or an enum type's name) and a payload.
struct Spec
{
    // Names the standard type to use; for ENUM, `typeName` is looked up instead.
    KvExprKind kind;
    QVariant payload;
    // Read only when `kind` is ENUM; empty otherwise.
    QString typeName;
};

inline Spec B(bool b) { return {KvExprKind::BOOL, b, {}}; }
inline Spec I(qint64 n) { return {KvExprKind::INT64, n, {}}; }
inline Spec U(quint64 n) { return {KvExprKind::UINT64, n, {}}; }
inline Spec F(double x) { return {KvExprKind::FLOAT, x, {}}; }
inline Spec S(const char *text) { return {KvExprKind::STRING, QString::fromUtf8(text), {}}; }
// An error value whose payload is its message.
inline Spec Err(const char *message) { return {KvExprKind::ERROR, QString::fromUtf8(message), {}}; }
// An enum value given by its number; the type is found by name in the manager at `make` time.
inline Spec E(const char *typeName, int n) { return {KvExprKind::ENUM, n, QString::fromUtf8(typeName)}; }

inline const double kNaN = std::numeric_limits<double>::quiet_NaN();
inline const double kInf = std::numeric_limits<double>::infinity();
constexpr qint64 kInt64Min = std::numeric_limits<qint64>::min();
constexpr qint64 kInt64Max = std::numeric_limits<qint64>::max();
constexpr quint64 kUint64Max = std::numeric_limits<quint64>::max();

// Maps each non-enum kind to the manager's shared type object. ENUM falls through to nullptr
// because enum types are named per manager and `make` resolves them with `findType`.
inline const KvExprType *standardType(const KvExprTypeMgr &mgr, KvExprKind kind)
{
    switch (kind) {
    case KvExprKind::BOOL:
        return mgr.boolType();
    case KvExprKind::ERROR:
        return mgr.errorType();
    case KvExprKind::FLOAT:
        return mgr.floatType();
    case KvExprKind::INT64:
        return mgr.int64Type();
    case KvExprKind::UINT64:
        return mgr.uint64Type();
    case KvExprKind::STRING:
        return mgr.stringType();
    case KvExprKind::ENUM:
        break;
    }
    return nullptr;
}

inline KvExprValue make(const KvExprTypeMgr &mgr, const Spec &spec)
{
    const KvExprType *type = spec.kind == KvExprKind::ENUM ? mgr.findType(spec.typeName) : standardType(mgr, spec.kind);
    return KvExprValue(type, spec.payload);
}

/// What a table row expects: a value of a kind with its payload text, or a thrown message.
struct Outcome
{
    // When true, `text` is the expected exception message and `kind` is not checked.
    bool throws;
    KvExprKind kind;
    QString text;
};

inline Outcome Gives(KvExprKind kind, const char *text) { return {false, kind, QString::fromUtf8(text)}; }
inline Outcome Throws(const char *message) { return {true, KvExprKind::ERROR, QString::fromUtf8(message)}; }

// Renders through `operator<<`, for example `"(int64) 42"`, for use in failure messages and
// traces.
inline std::string describe(const KvExprValue &v)
{
    std::ostringstream out;
    out << v;
    return out.str();
}

/// Checks a computed value (or the message it threw) against the row.
inline void expectOutcome(const std::function<KvExprValue()> &compute, const Outcome &expected)
{
    // A value where a throw was expected ends the check at the ASSERT. Otherwise the kind and
    // `value().toString()` are compared; only `KvExprException` is caught, so other exceptions
    // leave this function.
    try {
        const KvExprValue v = compute();
        ASSERT_FALSE(expected.throws) << "gave " << describe(v) << " instead of throwing "
                                      << expected.text.toStdString();
        EXPECT_EQ(v.type()->kind(), expected.kind) << describe(v);
        EXPECT_EQ(v.value().toString().toStdString(), expected.text.toStdString());
    } catch (const KvExprException &e) {
        ASSERT_TRUE(expected.throws) << "threw " << e.what();
        EXPECT_EQ(std::string(e.what()), expected.text.toStdString());
    }
}

/// A context of fixed identifiers and functions that logs every question it is asked.
class RecordingContext : public IKvExprContext
{
public:
    using Function = std::function<std::optional<KvExprValue>(const KvExprTypeMgr &, const std::vector<KvExprValue> &)>;

    std::map<QString, Spec> identifiers;
    std::map<QString, Function> functions;
    // Mutable because the context's methods are const but still append to the log.
    mutable QStringList log;

    // Logs `"lookup <name>"` and returns nullopt for a name not in the map, otherwise the resolved
    // `Spec`.
    std::optional<KvExprValue> lookupIdentifier(const KvExprTypeMgr &typeMgr, const QString &name) const override
    {
        log.append(QStringLiteral("lookup ") + name);
        const auto it = identifiers.find(name);
        if (it == identifiers.end())
            return std::nullopt;
        return make(typeMgr, it->second);
    }

    // Logs the call with its argument type names, such as `"call f(int64,string)"`. An unknown
    // name gives nullopt; otherwise the stored function runs, and anything it throws reaches the
    // caller.
    std::optional<KvExprValue> callFunction(const KvExprTypeMgr &typeMgr, const QString &name,
                                            const std::vector<KvExprValue> &args) const override
    {
        QStringList kinds;
        for (const KvExprValue &arg : args)
            kinds.append(arg.type()->name());
        log.append(QStringLiteral("call %1(%2)").arg(name, kinds.join(QLatin1Char(','))));
        const auto it = functions.find(name);
        if (it == functions.end())
            return std::nullopt;
        return it->second(typeMgr, args);
    }
};

/// The S-expression of a tree.
inline std::string printed(const IKvExprAstNode &node)
{
    std::ostringstream out;
    node.print(out);
    return out.str();
}

} // namespace kvexprtest
