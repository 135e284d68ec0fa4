/*
 * Renders one C function into the header, source and combined outputs according to its placement.
 * A Global function puts its prototype in the header and its body in the source; without a body it
 * gets an empty static inline stub in the header instead. A HeaderInline function is written whole
 * into the header. A Local function is written only in the source, where its declaration element
 * supplies the forward prototype. The declaration keeps a non-owning pointer and reads the
 * function's placement and children only when rendering, so instructions added later still count.
 */
#include "toolkit/codegen/kvcodewriterfunction.h"

#include "toolkit/codegen/kvcodewriterelements.h"

namespace velden::config_toolkit::codegen {

namespace {

QString line(const int &level, const QString &text)
{
    return indentedLine(level, text, true);
}

/// The head, the body (always the children's source text) in braces, the suffix after the brace.
QString writeFunctionBody(const int &level, const QString &head, const KvCodeWriterList &children,
                          const QString &suffix)
{
    // Children get one level more than the head and braces; a guard child still writes its #if and
    // #endif lines at column zero.
    const int inner = level + 1;
    QString text = line(level, head) + line(level, QStringLiteral("{"));
    for (const std::unique_ptr<IKvCodeWriter> &child : children)
        text += child->sourceText(inner);
    return text + line(level, QLatin1Char('}') + suffix);
}

} // namespace

KvCodeWriterFunction::KvCodeWriterFunction(QString name, std::optional<QString> suffix, QString signature,
                                           int placement, bool omitIfEmpty, QString headerSignature)
    : name(std::move(name)),
      suffix(std::move(suffix)),
      signature(std::move(signature)),
      placement(placement),
      omitIfEmpty(omitIfEmpty),
      headerSignature(std::move(headerSignature))
{
}

void KvCodeWriterFunction::addInstruction(QString text, QString condition)
{
    // Consecutive instructions with the same condition land in one shared #if block through
    // insertGuarded.
    insertGuarded(children, condition, std::make_unique<KvCodeWriterInstruction>(std::move(text), false));
}

QString KvCodeWriterFunction::headerText(const int &level) const
{
    // The header may use a different signature from the definition; the source always uses
    // signature.
    const QString head = headerSignature.isEmpty() ? signature : headerSignature;
    const QString suffixText = attributeSuffix(suffix);
    // An int outside the three placements matches no case and yields an empty header text.
    switch (KvCodeWriterFunctionPlacement(placement)) {
    case KvCodeWriterFunctionPlacement::Global:
        if (!children.empty())
            return line(level, head + suffixText + QLatin1Char(';'));
        // Without omitIfEmpty a body-less Global function still gets a stub, e.g. "static inline
        // void f(void) {}".
        if (omitIfEmpty)
            return QString();
        return line(level, QLatin1String("static inline ") + head + QLatin1String(" {}") + suffixText);
    case KvCodeWriterFunctionPlacement::HeaderInline:
        if (omitIfEmpty && children.empty())
            return QString();
        return writeFunctionBody(level, head, children, suffixText);
    case KvCodeWriterFunctionPlacement::Local:
        break;
    }
    return QString();
}

QString KvCodeWriterFunction::sourceText(const int &level) const
{
    // A HeaderInline function is written entirely by headerText, so returning a body here would
    // duplicate it.
    if (placement == int(KvCodeWriterFunctionPlacement::HeaderInline) || children.empty())
        return QString();
    return writeFunctionBody(level, signature, children, attributeSuffix(suffix));
}

QString KvCodeWriterFunction::combinedText(const int &level) const
{
    // sourceText is empty for HeaderInline, so this is just the inline definition; a Global
    // function without a body yields nothing here.
    if (placement == int(KvCodeWriterFunctionPlacement::HeaderInline))
        return headerText(level) + sourceText(level);
    return sourceText(level);
}

QString KvCodeWriterFunction::functionPrototype() const
{
    return signature + attributeSuffix(suffix) + QLatin1Char(';');
}

KvCodeWriterFunctionDeclaration::KvCodeWriterFunctionDeclaration(const KvCodeWriterFunction *function)
    : function(function)
{
}

QString KvCodeWriterFunctionDeclaration::sourceText(const int &level) const
{
    // Only a Local function with a body needs this; a Global function's prototype already comes
    // from headerText.
    if (!function || function->placement != int(KvCodeWriterFunctionPlacement::Local) || function->children.empty())
        return QString();
    return line(level, function->functionPrototype());
}

QString KvCodeWriterFunctionDeclaration::combinedText(const int &) const
{
    return QString();
}

} // namespace velden::config_toolkit::codegen
