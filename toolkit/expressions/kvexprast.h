#pragma once

#include "toolkit/expressions/kvexprvalue.h"

#include <QString>

#include <boost/core/noncopyable.hpp>

#include <iosfwd>
#include <memory>
#include <vector>

namespace velden::config_toolkit::expressions {

class IKvExprContext;
class KvExprTypeMgr;

/// A node of a parsed expression. A node owns its children and never changes after
/// construction; evaluation asks the context for identifiers and functions.
class IKvExprAstNode : private boost::noncopyable
{
public:
    virtual ~IKvExprAstNode() = default;
    /// The node's value. Problems found on the way are error values; typing faults throw
    /// KvExprException.
    virtual KvExprValue evaluate(const IKvExprContext &context, const KvExprTypeMgr &typeMgr) const = 0;
    /// The node as an S-expression, in UTF-8.
    virtual std::ostream &print(std::ostream &out) const = 0;
};

using KvExprAstPtr = std::unique_ptr<IKvExprAstNode>;

/// The print name of a binary (unary) operator code; std::out_of_range for a code outside the table.
const char *binaryOpName(int op);
const char *unaryOpName(int op);

/// left op right (a KvExprBinaryOp code); && and || skip right when left decides.
class KvExprAstBinaryOp : public IKvExprAstNode
{
public:
    KvExprAstBinaryOp(int op, KvExprAstPtr left, KvExprAstPtr right);
    KvExprValue evaluate(const IKvExprContext &context, const KvExprTypeMgr &typeMgr) const override;
    std::ostream &print(std::ostream &out) const override;

    int op() const { return m_op; }

private:
    int m_op;
    KvExprAstPtr m_left;
    KvExprAstPtr m_right;
};

/// op operand (a KvExprUnaryOp code).
class KvExprAstUnaryOp : public IKvExprAstNode
{
public:
    KvExprAstUnaryOp(int op, KvExprAstPtr operand);
    KvExprValue evaluate(const IKvExprContext &context, const KvExprTypeMgr &typeMgr) const override;
    std::ostream &print(std::ostream &out) const override;

    int op() const { return m_op; }

private:
    int m_op;
    KvExprAstPtr m_operand;
};

/// condition ? thenBranch : elseBranch; only one branch is evaluated.
class KvExprAstTernaryOp : public IKvExprAstNode
{
public:
    KvExprAstTernaryOp(KvExprAstPtr condition, KvExprAstPtr thenBranch, KvExprAstPtr elseBranch);
    KvExprValue evaluate(const IKvExprContext &context, const KvExprTypeMgr &typeMgr) const override;
    std::ostream &print(std::ostream &out) const override;

private:
    KvExprAstPtr m_condition;
    KvExprAstPtr m_thenBranch;
    KvExprAstPtr m_elseBranch;
};

/// name(args...), answered by the context; error arguments are passed on, not stopped.
class KvExprAstFunctionCall : public IKvExprAstNode
{
public:
    KvExprAstFunctionCall(QString name, std::vector<KvExprAstPtr> args);
    KvExprValue evaluate(const IKvExprContext &context, const KvExprTypeMgr &typeMgr) const override;
    std::ostream &print(std::ostream &out) const override;

    const QString &name() const { return m_name; }

private:
    QString m_name;
    std::vector<KvExprAstPtr> m_args;
};

/// A name answered by the context.
class KvExprAstIdentifier : public IKvExprAstNode
{
public:
    explicit KvExprAstIdentifier(QString name);
    KvExprValue evaluate(const IKvExprContext &context, const KvExprTypeMgr &typeMgr) const override;
    std::ostream &print(std::ostream &out) const override;

    const QString &name() const { return m_name; }

private:
    QString m_name;
};

/// A value written in the text.
class KvExprAstLiteral : public IKvExprAstNode
{
public:
    explicit KvExprAstLiteral(KvExprValue value);
    KvExprValue evaluate(const IKvExprContext &context, const KvExprTypeMgr &typeMgr) const override;
    std::ostream &print(std::ostream &out) const override;

    const KvExprValue &value() const { return m_value; }

private:
    KvExprValue m_value;
};

/// cast(typeName, operand); the type is looked up before the operand is evaluated.
class KvExprAstTypeCast : public IKvExprAstNode
{
public:
    KvExprAstTypeCast(QString typeName, KvExprAstPtr operand);
    KvExprValue evaluate(const IKvExprContext &context, const KvExprTypeMgr &typeMgr) const override;
    std::ostream &print(std::ostream &out) const override;

private:
    QString m_typeName;
    KvExprAstPtr m_operand;
};

/// An error kept inside a hand-built tree; evaluating it throws KvExprException.
class KvExprAstError : public IKvExprAstNode
{
public:
    explicit KvExprAstError(QString message);
    KvExprValue evaluate(const IKvExprContext &context, const KvExprTypeMgr &typeMgr) const override;
    std::ostream &print(std::ostream &out) const override;

private:
    QString m_message;
};

} // namespace velden::config_toolkit::expressions
