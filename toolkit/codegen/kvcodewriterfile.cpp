/*
 * Assembles a generated C header and source, or a single combined file, from writer elements. The
 * add methods sort elements into separate lists, no matter in which order they are called:
 * unconditional includes, per-condition include blocks, defines, variables, function declarations
 * and a body. Each element is wrapped under its condition when one is given and returned so the
 * caller can fill it. headerFileText, sourceFileText and combinedFileText walk these lists in a
 * fixed order through a KvCodeWriterJoiner, which asks each element for its text and places blank
 * lines between groups. lastKind, set by most add calls, decides where a define kept with the
 * previous element goes.
 */
#include "toolkit/codegen/kvcodewriterfile.h"

#include "shared/texthelpers.h"
#include "toolkit/codegen/kvcodewriteraggregates.h"
#include "toolkit/codegen/kvcodewriterelements.h"
#include "toolkit/codegen/kvcodewriterfunction.h"
#include "toolkit/codegen/kvcodewritertexthelpers.h"

namespace velden::config_toolkit::codegen {

namespace {

// Width of the rulers in file-level comments, in columns.
constexpr int kFileCommentWidth = 80;

QString fileName(const QString &baseName, const QString &extension)
{
    // An empty extension leaves the base name alone: "cfg" with "h" gives "cfg.h", and with ""
    // just "cfg".
    return extension.isEmpty() ? baseName : baseName + QLatin1Char('.') + extension;
}

bool sameInclude(const KvCodeWriterInclude &include, const QString &path, bool inHeader)
{
    // Path and side must both match, so the same path in header and source counts as two includes.
    return include.path == path && include.inHeader == inHeader;
}

template <typename List>
bool holdsInclude(const List &list, const QString &path, bool inHeader)
{
    for (const auto &include : list) {
        if (sameInclude(*include, path, inHeader))
            return true;
    }
    return false;
}

using Piece = QString (KvCodeWriterJoiner::*)(const IKvCodeWriter *);

// Applies one joiner method to each element in list order, so the joiner's memory of the previous
// element carries across lists.
template <typename List>
void appendPieces(QString &text, KvCodeWriterJoiner &joiner, Piece piece, const List &list)
{
    for (const auto &element : list)
        text += (joiner.*piece)(element.get());
}

} // namespace

KvCodeWriterFile::KvCodeWriterFile(QString baseName, const QString &licenseText, const QString &description,
                                   const QStringList &infoLines, const QString &headerExtension,
                                   const QString &sourceExtension)
    : baseName(std::move(baseName)), licenseText(licenseText)
{
    // The member is used because the baseName parameter has already been moved from.
    const QString headerName = fileName(this->baseName, headerExtension);
    const QString sourceName = fileName(this->baseName, sourceExtension);
    const QString infoText = prefixLines(infoLines, QString());
    headerComment = makeFileComment(headerName, description, infoText, true, this->licenseText);
    sourceComment = makeFileComment(sourceName, description, infoText, false, this->licenseText);
    // Each source includes its own header. includes is still empty here, so this call always adds
    // it.
    ownHeaderInclude = addInclude(headerName, false, QString());
}

KvCodeWriterFile::~KvCodeWriterFile() = default;

KvCodeWriterInclude *KvCodeWriterFile::addInclude(const QString &path, bool inHeader, const QString &condition)
{
    // An include already there unconditionally is never added again, not even under a condition.
    if (holdsInclude(includes, path, inHeader))
        return nullptr;
    auto include = std::make_unique<KvCodeWriterInclude>(path, inHeader);
    KvCodeWriterInclude *added = include.get();
    // An unconditional include goes to the flat list, which is written before every guarded block.
    if (condition.isEmpty()) {
        includes.push_back(std::move(include));
        return added;
    }
    // Includes share one block per condition wherever they were added.
    for (const auto &guard : guardedIncludes) {
        if (guard->condition != condition)
            continue;
        // Within one condition a repeated include is dropped and nullptr is returned, as for an
        // unconditional repeat.
        if (holdsInclude(guard->children, path, inHeader))
            return nullptr;
        guard->children.push_back(std::move(include));
        return added;
    }
    // A new condition starts a new block at the end of the guarded includes.
    auto guard = std::make_unique<KvCodeWriterGuard<KvCodeWriterInclude>>(condition);
    guard->children.push_back(std::move(include));
    guardedIncludes.push_back(std::move(guard));
    return added;
}

KvCodeWriterComment *KvCodeWriterFile::addComment(const QString &text, bool inHeader, const QString &condition)
{
    // Comments go into the body in call order.
    lastKind = int(KvCodeWriterKind::Comment);
    return insertGuarded(body, condition, std::make_unique<KvCodeWriterComment>(text, inHeader, kFileCommentWidth));
}

KvCodeWriterDefine *KvCodeWriterFile::addDefine(const QString &name, const QString &value, bool inHeader,
                                                bool ifndefGuarded, bool keepWithPrevious, const QString &condition)
{
    KvCodeWriterList *list = &defines;
    // A define kept with the previous element goes into that element's list, so it is written
    // right after it. After a define it stays in defines; after a variable, member or array
    // element it goes into variables; after anything else it goes into body. lastKind is left
    // unchanged, so several kept defines in a row all follow the same element.
    if (keepWithPrevious) {
        switch (lastKind) {
        case int(KvCodeWriterKind::Define):
            break;
        case int(KvCodeWriterKind::Variable):
        case int(KvCodeWriterKind::Member):
        case int(KvCodeWriterKind::ArrayElement):
            list = &variables;
            break;
        default:
            list = &body;
            break;
        }
    } else {
        // An ordinary define starts or continues the define group.
        lastKind = int(KvCodeWriterKind::Define);
    }
    return insertGuarded(*list, condition, std::make_unique<KvCodeWriterDefine>(name, value, inHeader, ifndefGuarded));
}

KvCodeWriterExtVariable *KvCodeWriterFile::addExtVariable(const QString &type, const QString &name, bool isConst,
                                                          const QString &condition, bool inHeader)
{
    lastKind = int(KvCodeWriterKind::Variable);
    return insertGuarded(variables, condition, std::make_unique<KvCodeWriterExtVariable>(type, name, isConst, inHeader));
}

KvCodeWriterVariableScalar *KvCodeWriterFile::addVariable(const QString &type, const QString &name,
                                                          const std::optional<QString> &attribute,
                                                          const std::optional<QString> &initializer, bool isConst,
                                                          bool exported, const QString &condition)
{
    lastKind = int(KvCodeWriterKind::Variable);
    // Scalars, structs, arrays and extern variables share the variables list in call order.
    return insertGuarded(variables, condition,
                         std::make_unique<KvCodeWriterVariableScalar>(type, name, attribute, initializer, isConst,
                                                                      exported));
}

KvCodeWriterStruct *KvCodeWriterFile::addStruct(const QString &type, const QString &name,
                                                const std::optional<QString> &attribute, bool isConst, bool exported,
                                                bool indexDesignators, const QString &condition)
{
    lastKind = int(KvCodeWriterKind::Variable);
    // The false for nested makes this a top-level definition that writes its own head line and
    // ends with "};".
    return insertGuarded(variables, condition,
                         std::make_unique<KvCodeWriterStruct>(type, name, attribute, isConst, exported, false,
                                                              indexDesignators, false));
}

KvCodeWriterArray *KvCodeWriterFile::addArray(const QString &type, const QString &name,
                                              const std::optional<QString> &attribute, bool isConst, bool exported,
                                              QString arraySize, const QString &condition)
{
    lastKind = int(KvCodeWriterKind::Variable);
    // Neither nested nor an array element: a top-level array definition.
    return insertGuarded(variables, condition,
                         std::make_unique<KvCodeWriterArray>(type, name, attribute, isConst, exported, false, false,
                                                             std::move(arraySize)));
}

KvCodeWriterExtFunction *KvCodeWriterFile::addExtFunction(const QString &declaration, const QString &condition,
                                                          bool inHeader)
{
    lastKind = int(KvCodeWriterKind::Function);
    return insertGuarded(body, condition, std::make_unique<KvCodeWriterExtFunction>(declaration, inHeader));
}

KvCodeWriterFunction *KvCodeWriterFile::addFunction(const QString &name, const QString &signature, int placement,
                                                    bool omitIfEmpty, const QString &condition,
                                                    QString headerSignature, std::optional<QString> suffix)
{
    lastKind = int(KvCodeWriterKind::Function);
    KvCodeWriterFunction *function =
        insertGuarded(body, condition,
                      std::make_unique<KvCodeWriterFunction>(name, std::move(suffix), signature, placement,
                                                             omitIfEmpty, std::move(headerSignature)));
    // The declaration refers to the function just added and sits in its own list under the same
    // condition, so all prototypes are written before any function body.
    insertGuarded(functionDeclarations, condition, std::make_unique<KvCodeWriterFunctionDeclaration>(function));
    return function;
}

KvCodeWriterInstruction *KvCodeWriterFile::addInstruction(const QString &text, bool inHeader,
                                                          const QString &condition)
{
    lastKind = int(KvCodeWriterKind::Instruction);
    return insertGuarded(body, condition, std::make_unique<KvCodeWriterInstruction>(text, inHeader));
}

KvCodeWriterComment *KvCodeWriterFile::setCombinedComment(const QString &text)
{
    // Replaces any earlier combined comment.
    combinedComment = std::make_unique<KvCodeWriterComment>(text, true, kFileCommentWidth);
    return combinedComment.get();
}

QString KvCodeWriterFile::headerFileText() const
{
    KvCodeWriterJoiner joiner;
    QString text;
    if (headerComment)
        text += joiner.headerPiece(headerComment.get());
    // After a comment the joiner never adds a blank line on its own, so the blank line between the
    // file comment and the include guard is forced.
    joiner.blankLinePending = true;

    // The include guard is the C identifier made from the base name, upper-cased, with "_H"
    // appended.
    const QString guardName =
        tessaly::zel::shared_toolkit::toCIdentifier(baseName).toUpper() + QLatin1String("_H");
    // The transient elements live to the end of the call: the joiner remembers the last one.
    const KvCodeWriterInstruction guardIf(QLatin1String("#if !defined(") + guardName + QLatin1Char(')'), true);
    const KvCodeWriterInstruction guardDefine(QLatin1String("#define ") + guardName, true);
    text += joiner.headerPiece(&guardIf);
    text += joiner.headerPiece(&guardDefine);
    appendPieces(text, joiner, &KvCodeWriterJoiner::headerPiece, includes);
    // Guarded include blocks follow all unconditional includes.
    appendPieces(text, joiner, &KvCodeWriterJoiner::headerPiece, guardedIncludes);

    const QString cplusplus = QStringLiteral("defined(__cplusplus)");
    // The extern "C" opening sits under the condition defined(__cplusplus); the forced blank line
    // separates it from the includes.
    KvCodeWriterGuard<KvCodeWriterInstruction> linkageOpen(cplusplus);
    linkageOpen.children.push_back(std::make_unique<KvCodeWriterInstruction>(QStringLiteral("extern \"C\" {"), true));
    joiner.blankLinePending = true;
    text += joiner.headerPiece(&linkageOpen);

    // Contents come in a fixed order, whatever the order of the add calls: defines, variables,
    // function prototypes, then the body.
    for (const KvCodeWriterList *list : {&defines, &variables, &functionDeclarations, &body})
        appendPieces(text, joiner, &KvCodeWriterJoiner::headerPiece, *list);

    KvCodeWriterGuard<KvCodeWriterInstruction> linkageClose(cplusplus);
    linkageClose.children.push_back(std::make_unique<KvCodeWriterInstruction>(QStringLiteral("}"), true));
    joiner.blankLinePending = true;
    text += joiner.headerPiece(&linkageClose);

    // The closing #endif names the guard in a comment.
    const KvCodeWriterInstruction guardEnd(QLatin1String("#endif /* ") + guardName + QLatin1String(" */"), true);
    text += joiner.headerPiece(&guardEnd);
    return text;
}

QString KvCodeWriterFile::sourceFileText() const
{
    KvCodeWriterJoiner joiner;
    QString head;
    if (sourceComment) {
        head += joiner.sourcePiece(sourceComment.get());
        // The blank line is forced only when there is a comment; otherwise the first include opens
        // the file.
        joiner.blankLinePending = true;
    }
    appendPieces(head, joiner, &KvCodeWriterJoiner::sourcePiece, includes);
    appendPieces(head, joiner, &KvCodeWriterJoiner::sourcePiece, guardedIncludes);

    QString definitions;
    // The same joiner runs on from the head into the definitions, so blank lines are placed as if
    // the text were written in one pass.
    for (const KvCodeWriterList *list : {&defines, &variables, &functionDeclarations, &body})
        appendPieces(definitions, joiner, &KvCodeWriterJoiner::sourcePiece, *list);
    // A source that defines nothing is not produced at all.
    if (definitions.trimmed().isEmpty())
        return QString();
    return head + definitions;
}

// A combined file has no include guard and no extern "C" block. Each element gives its
// combinedText, so includes meant only for the source are absent.
QString KvCodeWriterFile::combinedFileText() const
{
    KvCodeWriterJoiner joiner;
    QString text;
    if (combinedComment) {
        text += joiner.combinedPiece(combinedComment.get());
        joiner.blankLinePending = true;
    }
    appendPieces(text, joiner, &KvCodeWriterJoiner::combinedPiece, includes);
    appendPieces(text, joiner, &KvCodeWriterJoiner::combinedPiece, guardedIncludes);
    for (const KvCodeWriterList *list : {&defines, &variables, &functionDeclarations, &body})
        appendPieces(text, joiner, &KvCodeWriterJoiner::combinedPiece, *list);
    return text;
}

// The text between the first two rulers of a file comment. It ends with a line feed, so the mark
// after it starts a line of its own.
QString fileCommentBody(const QString &fileName, const QString &description, const QString &infoText)
{
    // One pass: placeholder-like text inside a value stays as it is.
    return QStringLiteral("File Name: %1\n\nDescription: \n%2\nThis file was automatically generated and should "
                          "not be modified.\n%3\n")
        .arg(fileName, wrapText(description, 75, QStringLiteral("\n")), infoText);
}

std::unique_ptr<KvCodeWriterComment> makeFileComment(const QString &fileName, const QString &description,
                                                     const QString &infoText, bool inHeader,
                                                     const QString &licenseText)
{
    // The first and last marks become the opening and closing ruler lines, and the middle one
    // separates the body from the license. The last mark stands on a line of its own only when
    // licenseText is empty or ends with a line feed.
    const QString mark = QStringLiteral("${KvMarkLine}");
    const QString text = mark + QLatin1Char('\n') + fileCommentBody(fileName, description, infoText) + mark
        + QLatin1Char('\n') + licenseText + mark;
    return std::make_unique<KvCodeWriterComment>(text, inHeader, kFileCommentWidth);
}

QString KvCodeWriterJoiner::piece(const IKvCodeWriter *element, const QString &text)
{
    // Empty text leaves previous and the pending blank line untouched, so an element that writes
    // nothing in this file neither splits nor separates groups.
    if (text.isEmpty())
        return QString();
    if (previous) {
        // A blank line goes between elements of different kinds and after any element of kind
        // Guard, but never after a comment, so a comment stays attached to what follows. A
        // variable followed by a function gets a blank line; two variables in a row do not.
        const KvCodeWriterKind before = previous->kind();
        if (before != KvCodeWriterKind::Comment
            && (before != element->kind() || before == KvCodeWriterKind::Guard)) {
            blankLinePending = true;
        }
    }
    // previous points at the caller's element, which must stay alive until the next piece call
    // reads its kind.
    previous = element;
    QString result = blankLinePending ? QStringLiteral("\n") + text : text;
    blankLinePending = false;
    return result;
}

QString KvCodeWriterJoiner::headerPiece(const IKvCodeWriter *element)
{
    // Every element is asked for its text at the joiner's indent level.
    return piece(element, element->headerText(indent));
}

QString KvCodeWriterJoiner::sourcePiece(const IKvCodeWriter *element)
{
    return piece(element, element->sourceText(indent));
}

QString KvCodeWriterJoiner::combinedPiece(const IKvCodeWriter *element)
{
    return piece(element, element->combinedText(indent));
}

} // namespace velden::config_toolkit::codegen
