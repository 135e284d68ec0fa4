/*
 * Declares the leaf writers that the aggregates and the file writer place into their lists. Each
 * one overrides the text methods of IKvCodeWriter, and its kind decides how the joiner separates
 * it from its neighbours. The fields are public and are read only at output time, so changing a
 * field after adding the element changes the text that gets written.
 */
#pragma once

#include "toolkit/codegen/ikvcodewriter.h"

#include <QString>

#include <optional>

namespace velden::config_toolkit::codegen {

/// A C block comment. "${KvMarkLine}" lines become rulers of lineWidth columns.
class KvCodeWriterComment : public IKvCodeWriter
{
public:
    KvCodeWriterComment(QString text, bool inHeader, int lineWidth);

    QString headerText(const int &level) const override;
    QString sourceText(const int &level) const override;
    QString combinedText(const int &level) const override;
    KvCodeWriterKind kind() const override { return KvCodeWriterKind::Comment; }

    // Builds the comment lines; headerText, sourceText and combinedText only decide whether to
    // return them.
    QString formattedText(const int &level) const;

    QString text;
    // True puts the comment in the header, false in the source; never both.
    bool inHeader;
    // The column a ruler line ends at, indentation included.
    int lineWidth;
};

class KvCodeWriterInclude : public IKvCodeWriter
{
public:
    KvCodeWriterInclude(QString path, bool inHeader);

    QString headerText(const int &level) const override;
    QString sourceText(const int &level) const override;
    // Returns the header text only, so a source-only include is dropped from a combined file.
    QString combinedText(const int &level) const override;
    KvCodeWriterKind kind() const override { return KvCodeWriterKind::Include; }

    QString path;
    bool inHeader;
};

class KvCodeWriterDefine : public IKvCodeWriter
{
public:
    KvCodeWriterDefine(QString name, QString value, bool inHeader, bool ifndefGuarded);

    QString headerText(const int &level) const override;
    QString sourceText(const int &level) const override;
    QString combinedText(const int &level) const override;
    KvCodeWriterKind kind() const override { return KvCodeWriterKind::Define; }

    // A single define line, or the define wrapped in #ifndef/#endif when ifndefGuarded is set.
    QString formattedText(const int &level) const;

    QString name;
    QString value;
    bool inHeader;
    // When set, an existing definition of the name is kept.
    bool ifndefGuarded;
};

/// "extern type name;" in the header or the source.
class KvCodeWriterExtVariable : public IKvCodeWriter
{
public:
    KvCodeWriterExtVariable(QString type, QString name, bool isConst, bool inHeader);

    QString headerText(const int &level) const override;
    QString sourceText(const int &level) const override;
    KvCodeWriterKind kind() const override { return KvCodeWriterKind::Variable; }

    QString type;
    QString name;
    // Adds "const" after "extern".
    bool isConst;
    // Chooses which of header and source holds the declaration.
    bool inHeader;
};

/// A scalar variable: defined in the source, declared in the header when exported.
class KvCodeWriterVariableScalar : public IKvCodeWriter
{
public:
    KvCodeWriterVariableScalar(QString type, QString name, std::optional<QString> attribute,
                               std::optional<QString> initializer, bool isConst, bool exported);

    QString headerText(const int &level) const override;
    QString sourceText(const int &level) const override;
    KvCodeWriterKind kind() const override { return KvCodeWriterKind::Variable; }

    QString type;
    QString name;
    // Absent means no initializer; present but empty still writes " = ".
    std::optional<QString> initializer;
    // Written after the name only when it is present and not empty.
    std::optional<QString> attribute;
    bool isConst;
    // False makes the definition static and drops the header declaration.
    bool exported;
};

/// One designated entry of a struct's initializer list.
class KvCodeWriterMember : public IKvCodeWriter
{
public:
    KvCodeWriterMember(QString key, QString value, bool keyIsIndex);

    QString sourceText(const int &level) const override;
    KvCodeWriterKind kind() const override { return KvCodeWriterKind::Member; }

    QString key;
    QString value;
    // True writes "[key]", false writes ".key".
    bool keyIsIndex;
};

/// One value of an array's initializer list.
class KvCodeWriterArrayElement : public IKvCodeWriter
{
public:
    explicit KvCodeWriterArrayElement(QString value);

    QString sourceText(const int &level) const override;
    KvCodeWriterKind kind() const override { return KvCodeWriterKind::ArrayElement; }

    QString value;
};

/// "extern declaration;" in the header or the source.
class KvCodeWriterExtFunction : public IKvCodeWriter
{
public:
    KvCodeWriterExtFunction(QString declaration, bool inHeader);

    QString headerText(const int &level) const override;
    QString sourceText(const int &level) const override;
    // Counts as a function for the joiner, so a blank line separates it from elements of other
    // kinds.
    KvCodeWriterKind kind() const override { return KvCodeWriterKind::Function; }

    QString declaration;
    bool inHeader;
};

/// One line of code, written as it is.
class KvCodeWriterInstruction : public IKvCodeWriter
{
public:
    KvCodeWriterInstruction(QString text, bool inHeader);

    QString headerText(const int &level) const override;
    QString sourceText(const int &level) const override;
    KvCodeWriterKind kind() const override { return KvCodeWriterKind::Instruction; }

    QString text;
    bool inHeader;
};

} // namespace velden::config_toolkit::codegen
