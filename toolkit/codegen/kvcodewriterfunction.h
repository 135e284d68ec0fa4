#pragma once

#include "toolkit/codegen/ikvcodewriter.h"
#include "toolkit/codegen/kvcodewriterguard.h"

#include <QString>

#include <optional>

namespace velden::config_toolkit::codegen {

/// A C function with its body of instructions; placement decides where it goes.
class KvCodeWriterFunction : public IKvCodeWriter
{
public:
    KvCodeWriterFunction(QString name, std::optional<QString> suffix, QString signature, int placement,
                         bool omitIfEmpty, QString headerSignature);

    /// Adds one line to the body (under the condition when it is not empty).
    void addInstruction(QString text, QString condition);

    QString headerText(const int &level) const override;
    QString sourceText(const int &level) const override;
    QString combinedText(const int &level) const override;
    KvCodeWriterKind kind() const override { return KvCodeWriterKind::Function; }

    /// "signature suffix;".
    QString functionPrototype() const;

    QString name;
    std::optional<QString> suffix;
    QString signature;
    int placement;
    bool omitIfEmpty;
    KvCodeWriterList children;
    QString headerSignature;
};

/// The forward declaration in the source of a Local function with a body.
class KvCodeWriterFunctionDeclaration : public IKvCodeWriter
{
public:
    explicit KvCodeWriterFunctionDeclaration(const KvCodeWriterFunction *function);

    QString sourceText(const int &level) const override;
    QString combinedText(const int &level) const override;
    KvCodeWriterKind kind() const override { return KvCodeWriterKind::FunctionDeclaration; }

    const KvCodeWriterFunction *function;
};

} // namespace velden::config_toolkit::codegen
