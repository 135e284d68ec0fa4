#pragma once

#include "toolkit/codegen/ikvcodewriter.h"
#include "toolkit/codegen/kvcodewriterguard.h"

#include <QString>

#include <optional>

namespace velden::config_toolkit::codegen {

/// A struct variable with its initializer list, or (nested) one entry of an enclosing list.
class KvCodeWriterStruct : public IKvCodeWriterVariableComplex, public IKvCodeWriter
{
public:
    KvCodeWriterStruct(QString type, QString name, std::optional<QString> attribute, bool isConst, bool exported,
                       bool nested, bool indexDesignators, bool elementOfArray);

    KvCodeWriterStruct *addStruct(QString name, QString condition) override;
    void addMember(QString key, QString value, QString condition) override;
    KvCodeWriterArray *addArray(QString name, QString arraySize, QString condition) override;
    /// A struct holds no bare elements: does nothing.
    void addElement(QString value, QString condition) override;

    QString headerText(const int &level) const override;
    QString sourceText(const int &level) const override;
    KvCodeWriterKind kind() const override { return KvCodeWriterKind::Variable; }

    QString type;
    QString name;
    std::optional<QString> attribute;
    bool isConst;
    bool exported;
    bool nested;
    bool indexDesignators;
    bool elementOfArray;
    KvCodeWriterList children;
};

/// An array variable with its initializer list, or (nested) one entry of an enclosing list.
class KvCodeWriterArray : public IKvCodeWriterVariableComplex, public IKvCodeWriter
{
public:
    KvCodeWriterArray(QString type, QString name, std::optional<QString> attribute, bool isConst, bool exported,
                      bool nested, bool elementOfArray, QString arraySize);

    KvCodeWriterStruct *addStruct(QString name, QString condition) override;
    /// An array holds no designated members: does nothing.
    void addMember(QString key, QString value, QString condition) override;
    KvCodeWriterArray *addArray(QString name, QString arraySize, QString condition) override;
    void addElement(QString value, QString condition) override;

    QString headerText(const int &level) const override;
    QString sourceText(const int &level) const override;
    KvCodeWriterKind kind() const override { return KvCodeWriterKind::Variable; }

    /// "[size]" followed by the dimensions of the first child array; logs on "LOCAL" when the
    /// size does not match the children or child arrays differ in size.
    QString dimensionText() const;

    QString type;
    QString name;
    std::optional<QString> attribute;
    bool isConst;
    bool exported;
    bool nested;
    bool elementOfArray;
    QString arraySize;
    KvCodeWriterList children;
};

} // namespace velden::config_toolkit::codegen
