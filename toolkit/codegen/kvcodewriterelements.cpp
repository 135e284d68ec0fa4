/*
 * Writes the leaf elements of generated C files: comments, includes, defines, extern declarations,
 * scalar variables, initializer entries and raw lines. Most elements carry an inHeader flag and
 * write their text into exactly one of header and source, returning empty text for the other. The
 * joiner in the file writer treats that empty text as nothing written. Every text is made of whole
 * lines, indented four blanks per level and ending in a line feed.
 */
#include "toolkit/codegen/kvcodewriterelements.h"

#include "shared/texthelpers.h"

#include <QStringList>

namespace velden::config_toolkit::codegen {

namespace {

QString line(const int &level, const QString &text)
{
    return indentedLine(level, text, true);
}

} // namespace

KvCodeWriterComment::KvCodeWriterComment(QString text, bool inHeader, int lineWidth)
    : text(std::move(text)), inHeader(inHeader), lineWidth(lineWidth)
{
}

QString KvCodeWriterComment::headerText(const int &level) const
{
    return inHeader ? formattedText(level) : QString();
}

QString KvCodeWriterComment::sourceText(const int &level) const
{
    return inHeader ? QString() : formattedText(level);
}

// Header text plus source text is the formatted comment exactly once, whatever inHeader says.
QString KvCodeWriterComment::combinedText(const int &level) const
{
    return headerText(level) + sourceText(level);
}

QString KvCodeWriterComment::formattedText(const int &level) const
{
    const int prefixLength = int(indentedLine(level, QStringLiteral("* "), false).size());
    const int rulerLength = lineWidth - prefixLength;
    // When the indentation leaves no room, the ruler is empty, and empty lines then count as ruler
    // lines.
    const QString ruler = rulerLength > 0 ? QString(rulerLength, QLatin1Char('*')) : QString();

    QString copy = text;
    // The "Line" mark is replaced before splitting, so a mark standing on a line of its own
    // becomes a part that the loop below recognizes by comparing it with the ruler.
    tessaly::zel::shared_toolkit::replaceMarker("Line", ruler, copy);
    // After the rulers are in: a text right before a mark line cannot make a "*/" with it.
    copy = commentSafeText(copy);
    const QStringList parts = copy.split(QLatin1Char('\n'), Qt::KeepEmptyParts);
    if (parts.size() == 1)
        return line(level, QLatin1String("/* ") + parts.front() + QLatin1String(" */"));

    QString result;
    const qsizetype last = parts.size() - 1;
    for (qsizetype i = 0; i <= last; ++i) {
        const QString &part = parts.at(i);
        const bool isRuler = part == ruler;
        QString body;
        if (i == 0) {
            body = (isRuler ? QLatin1String("/*") : QLatin1String("/* ")) + part;
        } else if (i == last) {
            // An empty ruler closes with " */" as an empty part does: " /" would leave the comment open.
            if (isRuler && !ruler.isEmpty())
                body = QLatin1Char(' ') + part + QLatin1Char('/');
            else if (part.isEmpty())
                body = QStringLiteral(" */");
            else
                body = QLatin1String(" * ") + part + QLatin1String("*/");
        } else {
            // Middle lines get " * " before the text. trimmed drops the trailing blank, so an
            // empty line becomes " *" and a ruler line becomes " *" followed by the stars.
            body = QLatin1Char(' ') + ((isRuler ? QLatin1String("*") : QLatin1String("* ")) + part).trimmed();
        }
        result += line(level, body);
    }
    return result;
}

KvCodeWriterInclude::KvCodeWriterInclude(QString path, bool inHeader) : path(std::move(path)), inHeader(inHeader) {}

QString KvCodeWriterInclude::headerText(const int &level) const
{
    return inHeader ? line(level, QLatin1String("#include \"") + path + QLatin1Char('"')) : QString();
}

QString KvCodeWriterInclude::sourceText(const int &level) const
{
    return inHeader ? QString() : line(level, QLatin1String("#include \"") + path + QLatin1Char('"'));
}

QString KvCodeWriterInclude::combinedText(const int &level) const
{
    // Only header includes appear in a combined file. The own-header include, which the file
    // writer adds with inHeader false, is therefore left out.
    return headerText(level);
}

KvCodeWriterDefine::KvCodeWriterDefine(QString name, QString value, bool inHeader, bool ifndefGuarded)
    : name(std::move(name)), value(std::move(value)), inHeader(inHeader), ifndefGuarded(ifndefGuarded)
{
}

QString KvCodeWriterDefine::headerText(const int &level) const
{
    return inHeader ? formattedText(level) : QString();
}

QString KvCodeWriterDefine::sourceText(const int &level) const
{
    return inHeader ? QString() : formattedText(level);
}

QString KvCodeWriterDefine::combinedText(const int &level) const
{
    return headerText(level) + sourceText(level);
}

QString KvCodeWriterDefine::formattedText(const int &level) const
{
    const QString define = QLatin1String("#define ") + name + QLatin1Char(' ') + value;
    if (!ifndefGuarded)
        return line(level, define);
    // With ifndefGuarded, name N and value 1 give "#ifndef N", an indented "#define N 1" and
    // "#endif", so an earlier definition of N takes precedence.
    return line(level, QLatin1String("#ifndef ") + name) + line(level + 1, define)
        + line(level, QStringLiteral("#endif"));
}

KvCodeWriterExtVariable::KvCodeWriterExtVariable(QString type, QString name, bool isConst, bool inHeader)
    : type(std::move(type)), name(std::move(name)), isConst(isConst), inHeader(inHeader)
{
}

QString KvCodeWriterExtVariable::headerText(const int &level) const
{
    return inHeader ? line(level, externDeclaration(isConst, type, name)) : QString();
}

QString KvCodeWriterExtVariable::sourceText(const int &level) const
{
    return inHeader ? QString() : line(level, externDeclaration(isConst, type, name));
}

KvCodeWriterVariableScalar::KvCodeWriterVariableScalar(QString type, QString name, std::optional<QString> attribute,
                                                       std::optional<QString> initializer, bool isConst,
                                                       bool exported)
    : type(std::move(type)),
      name(std::move(name)),
      initializer(std::move(initializer)),
      attribute(std::move(attribute)),
      isConst(isConst),
      exported(exported)
{
}

QString KvCodeWriterVariableScalar::headerText(const int &level) const
{
    // Only an exported variable gets a declaration; a non-exported one is static in the source.
    if (!exported)
        return QString();
    return line(level, externDeclaration(isConst, type, name + attributeSuffix(attribute)));
}

QString KvCodeWriterVariableScalar::sourceText(const int &level) const
{
    // An exported const int n with initializer "3" writes "const int n = 3;"; a non-exported one
    // writes "static const int n = 3;".
    QString definition = variableQualifiers(exported, isConst) + type + QLatin1Char(' ') + name
        + attributeSuffix(attribute);
    // A present initializer is written even when empty.
    if (initializer)
        definition += QLatin1String(" = ") + *initializer;
    return line(level, definition + QLatin1Char(';'));
}

KvCodeWriterMember::KvCodeWriterMember(QString key, QString value, bool keyIsIndex)
    : key(std::move(key)), value(std::move(value)), keyIsIndex(keyIsIndex)
{
}

QString KvCodeWriterMember::sourceText(const int &level) const
{
    // keyIsIndex chooses an index designator "[key]" over a member designator ".key".
    const QString designator =
        keyIsIndex ? QLatin1Char('[') + key + QLatin1Char(']') : QLatin1Char('.') + key;
    return line(level, designator + QLatin1String(" = ") + value + QLatin1Char(','));
}

KvCodeWriterArrayElement::KvCodeWriterArrayElement(QString value) : value(std::move(value)) {}

QString KvCodeWriterArrayElement::sourceText(const int &level) const
{
    // Each element ends with a comma and a blank, one element per line.
    return line(level, value + QLatin1String(", "));
}

KvCodeWriterExtFunction::KvCodeWriterExtFunction(QString declaration, bool inHeader)
    : declaration(std::move(declaration)), inHeader(inHeader)
{
}

QString KvCodeWriterExtFunction::headerText(const int &level) const
{
    // The declaration is taken whole, so "int f(void)" becomes "extern int f(void);".
    return inHeader ? line(level, QLatin1String("extern ") + declaration + QLatin1Char(';')) : QString();
}

QString KvCodeWriterExtFunction::sourceText(const int &level) const
{
    return inHeader ? QString() : line(level, QLatin1String("extern ") + declaration + QLatin1Char(';'));
}

KvCodeWriterInstruction::KvCodeWriterInstruction(QString text, bool inHeader)
    : text(std::move(text)), inHeader(inHeader)
{
}

QString KvCodeWriterInstruction::headerText(const int &level) const
{
    // The text is written as given, with no terminator added.
    return inHeader ? line(level, text) : QString();
}

QString KvCodeWriterInstruction::sourceText(const int &level) const
{
    return inHeader ? QString() : line(level, text);
}

} // namespace velden::config_toolkit::codegen
