#pragma once

#include <QString>

#include <boost/core/noncopyable.hpp>

#include <optional>

namespace velden::config_toolkit::codegen {

class KvCodeWriterArray;
class KvCodeWriterStruct;

/// What an element is; decides where blank lines go between the elements of a file.
enum class KvCodeWriterKind : int {
    Comment = 0,
    Include = 1,
    Define = 2,
    Variable = 3,
    FunctionDeclaration = 4,
    Function = 5,
    Guard = 6,
    Member = 7,
    ArrayElement = 8,
    Instruction = 9,
};

/// Where a function's declaration and definition go.
enum class KvCodeWriterFunctionPlacement : int {
    Global = 0,       ///< declaration in the header, definition in the source
    Local = 1,        ///< forward declaration and definition in the source
    HeaderInline = 2, ///< the whole definition in the header
};

/// One element of a generated C header and source pair. The level is the indentation
/// (four blanks each); an empty text means the element writes nothing there.
class IKvCodeWriter : private boost::noncopyable
{
public:
    virtual ~IKvCodeWriter();
    virtual QString headerText(const int &level) const;
    virtual QString sourceText(const int &level) const;
    /// The text in a single file that is header and source at once.
    virtual QString combinedText(const int &level) const;
    virtual KvCodeWriterKind kind() const = 0;
};

/// An aggregate whose initializer list grows; an empty condition adds unconditionally.
class IKvCodeWriterVariableComplex
{
public:
    virtual KvCodeWriterStruct *addStruct(QString name, QString condition) = 0;
    virtual void addMember(QString key, QString value, QString condition) = 0;
    virtual KvCodeWriterArray *addArray(QString name, QString arraySize, QString condition) = 0;
    virtual void addElement(QString value, QString condition) = 0;

protected:
    // Aggregates are always destroyed through IKvCodeWriter.
    ~IKvCodeWriterVariableComplex() = default;
};

/// Four blanks per level, the text, and a line feed when asked.
QString indentedLine(const int &level, const QString &text, bool newline);
/// " value" when a non-empty value is present, else empty.
QString attributeSuffix(const std::optional<QString> &value);
/// "static " for a variable that is not exported, then "const " for a const one.
QString variableQualifiers(bool exported, bool isConst);
/// "extern [const ]type rest;".
QString externDeclaration(bool isConst, const QString &type, const QString &rest);
/// The text with every "*/" broken as "* /" (also one joined by a line splice), so that it
/// cannot end a C comment early.
QString commentSafeText(const QString &text);

} // namespace velden::config_toolkit::codegen
