/*
 * Builds the C text of struct and array variables whose initializer lists can nest to any depth.
 * The file writer creates a top-level struct or array; its add methods append nested structs,
 * arrays, members or elements to children, each under an optional condition, and return a nested
 * aggregate so the caller can keep filling it. On output, sourceText writes the head line and then
 * every child one level deeper, so the nesting of the text follows the nesting of the add calls.
 * headerText writes only an extern declaration, and only for an exported variable.
 */
#include "toolkit/codegen/kvcodewriteraggregates.h"

#include "toolkit/codegen/kvcodewriterelements.h"
#include "toolkit/core/logcategories.h"

namespace velden::config_toolkit::codegen {

namespace {

QString line(const int &level, const QString &text)
{
    return indentedLine(level, text, true);
}

// Only the children's source text is used, one level deeper than the braces of the aggregate
// itself.
QString childrenText(const KvCodeWriterList &children, const int &level)
{
    const int inner = level + 1;
    QString text;
    for (const std::unique_ptr<IKvCodeWriter> &child : children)
        text += child->sourceText(inner);
    return text;
}

/// Nested aggregates have no type and no attribute of their own and are exported.
std::unique_ptr<KvCodeWriterStruct> nestedStruct(QString name, bool elementOfArray)
{
    // The empty attribute writes nothing through attributeSuffix. The qualifiers never show,
    // because a nested entry writes no head line. indexDesignators is false, so members of a
    // nested struct are written as ".key = value,".
    return std::make_unique<KvCodeWriterStruct>(QString(), std::move(name), QString(), false, true, true, false,
                                                elementOfArray);
}

std::unique_ptr<KvCodeWriterArray> nestedArray(QString name, QString arraySize, bool elementOfArray)
{
    return std::make_unique<KvCodeWriterArray>(QString(), std::move(name), QString(), false, true, true,
                                               elementOfArray, std::move(arraySize));
}

} // namespace

KvCodeWriterStruct::KvCodeWriterStruct(QString type, QString name, std::optional<QString> attribute, bool isConst,
                                       bool exported, bool nested, bool indexDesignators, bool elementOfArray)
    : type(std::move(type)),
      name(std::move(name)),
      attribute(std::move(attribute)),
      isConst(isConst),
      exported(exported),
      nested(nested),
      indexDesignators(indexDesignators),
      elementOfArray(elementOfArray)
{
}

KvCodeWriterStruct *KvCodeWriterStruct::addStruct(QString name, QString condition)
{
    // Inside a struct, a nested struct is not an array element, so it is written after its own
    // designator ".name =".
    return insertGuarded(children, condition, nestedStruct(std::move(name), false));
}

void KvCodeWriterStruct::addMember(QString key, QString value, QString condition)
{
    // Members follow the struct's indexDesignators: with it set, key "id" and value "x" give "[id]
    // = x,", otherwise ".id = x,".
    insertGuarded(children, condition,
                  std::make_unique<KvCodeWriterMember>(std::move(key), std::move(value), indexDesignators));
}

KvCodeWriterArray *KvCodeWriterStruct::addArray(QString name, QString arraySize, QString condition)
{
    return insertGuarded(children, condition, nestedArray(std::move(name), std::move(arraySize), false));
}

void KvCodeWriterStruct::addElement(QString, QString) {}

QString KvCodeWriterStruct::headerText(const int &level) const
{
    if (!exported)
        return QString();
    // With indexDesignators the variable is an array filled by index, so its name gets "[]". Type
    // "T", name "tab" and attribute "A" give "extern T tab[] A;", with "const" added for a const
    // one.
    const QString rest =
        name + (indexDesignators ? QLatin1String("[]") : QLatin1String()) + attributeSuffix(attribute);
    return line(level, externDeclaration(isConst, type, rest));
}

QString KvCodeWriterStruct::sourceText(const int &level) const
{
    QString text;
    if (!nested) {
        // The top-level head: a const, non-exported struct of type T named cfg writes "static
        // const T cfg =" before the brace.
        text = line(level, variableQualifiers(exported, isConst) + type + QLatin1Char(' ') + name
                               + (indexDesignators ? QLatin1String("[]") : QLatin1String())
                               + attributeSuffix(attribute) + QLatin1String(" ="));
    } else if (!elementOfArray) {
        // A nested entry inside a struct is designated by name. Inside an array it writes no
        // designator, so its position in the enclosing list decides which element it fills.
        text = line(level, QLatin1Char('.') + name + QLatin1String(" ="));
    }
    text += line(level, QStringLiteral("{"));
    text += childrenText(children, level);
    // Nested entries end with a comma as list items; only the top-level definition ends the
    // statement.
    text += line(level, nested ? QStringLiteral("},") : QStringLiteral("};"));
    return text;
}

KvCodeWriterArray::KvCodeWriterArray(QString type, QString name, std::optional<QString> attribute, bool isConst,
                                     bool exported, bool nested, bool elementOfArray, QString arraySize)
    : type(std::move(type)),
      name(std::move(name)),
      attribute(std::move(attribute)),
      isConst(isConst),
      exported(exported),
      nested(nested),
      elementOfArray(elementOfArray),
      arraySize(std::move(arraySize))
{
}

KvCodeWriterStruct *KvCodeWriterArray::addStruct(QString name, QString condition)
{
    // Structs inside an array are positional entries with no designator.
    return insertGuarded(children, condition, nestedStruct(std::move(name), true));
}

void KvCodeWriterArray::addMember(QString, QString, QString) {}

KvCodeWriterArray *KvCodeWriterArray::addArray(QString name, QString arraySize, QString condition)
{
    return insertGuarded(children, condition, nestedArray(std::move(name), std::move(arraySize), true));
}

void KvCodeWriterArray::addElement(QString value, QString condition)
{
    insertGuarded(children, condition, std::make_unique<KvCodeWriterArrayElement>(std::move(value)));
}

QString KvCodeWriterArray::headerText(const int &level) const
{
    if (!exported)
        return QString();
    // The header repeats every dimension. A const exported array "grid" of size 2 whose children
    // are arrays of size 3 gives "extern const int grid[2][3];" when the type is int.
    return line(level, externDeclaration(isConst, type, name + dimensionText() + attributeSuffix(attribute)));
}

QString KvCodeWriterArray::sourceText(const int &level) const
{
    const bool empty = children.empty();
    if (!nested) {
        const QString head = variableQualifiers(exported, isConst) + type + QLatin1Char(' ') + name
            + dimensionText() + attributeSuffix(attribute);
        // An empty top-level array is still initialized, as "= {0};".
        if (empty)
            return line(level, head + QLatin1String(" = {0};"));
        return line(level, head + QLatin1String(" =")) + line(level, QStringLiteral("{"))
            + childrenText(children, level) + line(level, QStringLiteral("};"));
    }
    if (empty) {
        // An entry of an enclosing array still writes one initializer, so the entries keep
        // their positions.
        return line(level, elementOfArray ? QStringLiteral("{0},") : QString(QLatin1Char('.') + name + QLatin1String(" = {0},")));
    }
    QString text;
    if (!elementOfArray)
        text = line(level, QLatin1Char('.') + name + QLatin1String(" ="));
    return text + line(level, QStringLiteral("{")) + childrenText(children, level) + line(level, QStringLiteral("},"));
}

QString KvCodeWriterArray::dimensionText() const
{
    // The own size is written as given, so an empty arraySize yields "[]" and leaves the count to
    // the initializer.
    const QString result = QLatin1Char('[') + arraySize + QLatin1Char(']');
    if (children.empty())
        return result;
    // Only a given size is checked against the number of children: size "4" with three children
    // logs a warning. Each call logs again, and headerText and sourceText both call this method.
    if (!arraySize.isEmpty()) {
        bool ok = false;
        const qulonglong size = arraySize.toULongLong(&ok, 10);
        if ((ok ? size : 0) != qulonglong(children.size())) {
            qCWarning(lcLocal).noquote() << QStringLiteral("Array %1 has an array size of %2 but %3 children.")
                                                .arg(name, arraySize, QString::number(children.size()));
        }
    }
    std::optional<QString> common;
    // The inner dimensions come from the first child array, computed recursively. An array of size
    // 2 holding arrays of size 3, which hold arrays of size 4, gives "[2][3][4]". Children that
    // are not arrays are skipped. A child array with other dimensions is logged, but its
    // dimensions are not used.
    for (const std::unique_ptr<IKvCodeWriter> &child : children) {
        const auto *array = dynamic_cast<const KvCodeWriterArray *>(child.get());
        if (!array)
            continue;
        const QString dimensions = array->dimensionText();
        if (!common) {
            common = dimensions;
        } else if (dimensions != *common) {
            qCCritical(lcLocal).noquote()
                << QStringLiteral("Array %1 has children with different array sizes (%2 and %3).")
                       .arg(name, *common, dimensions);
        }
    }
    // Without any child array, only the array's own dimension is returned.
    return common ? result + *common : result;
}

} // namespace velden::config_toolkit::codegen
