#pragma once

#include "toolkit/codegen/ikvcodewriter.h"
#include "toolkit/codegen/kvcodewriterguard.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace velden::config_toolkit::codegen {

class KvCodeWriterArray;
class KvCodeWriterComment;
class KvCodeWriterDefine;
class KvCodeWriterExtFunction;
class KvCodeWriterExtVariable;
class KvCodeWriterFunction;
class KvCodeWriterInclude;
class KvCodeWriterInstruction;
class KvCodeWriterStruct;
class KvCodeWriterVariableScalar;

/// One generated C header and source pair as a tree of elements. The file owns every element;
/// the builders return pointers that stay valid while the file lives. A condition is a
/// preprocessor condition, empty for an unconditional element.
class KvCodeWriterFile : private boost::noncopyable
{
public:
    /// Builds the file comments of both files (description and info lines go only there) and
    /// the source's include of its own header. An empty extension gives the bare base name.
    KvCodeWriterFile(QString baseName, const QString &licenseText, const QString &description,
                     const QStringList &infoLines, const QString &headerExtension, const QString &sourceExtension);
    ~KvCodeWriterFile();

    /// Null when the same include (path and inHeader) is already there unconditionally or under
    /// the same condition.
    KvCodeWriterInclude *addInclude(const QString &path, bool inHeader, const QString &condition);
    KvCodeWriterComment *addComment(const QString &text, bool inHeader, const QString &condition);
    /// With keepWithPrevious the define joins the list of the element added before it.
    KvCodeWriterDefine *addDefine(const QString &name, const QString &value, bool inHeader, bool ifndefGuarded,
                                  bool keepWithPrevious, const QString &condition);
    KvCodeWriterExtVariable *addExtVariable(const QString &type, const QString &name, bool isConst,
                                            const QString &condition, bool inHeader);
    KvCodeWriterVariableScalar *addVariable(const QString &type, const QString &name,
                                            const std::optional<QString> &attribute,
                                            const std::optional<QString> &initializer, bool isConst, bool exported,
                                            const QString &condition);
    KvCodeWriterStruct *addStruct(const QString &type, const QString &name, const std::optional<QString> &attribute,
                                  bool isConst, bool exported, bool indexDesignators, const QString &condition);
    KvCodeWriterArray *addArray(const QString &type, const QString &name, const std::optional<QString> &attribute,
                                bool isConst, bool exported, QString arraySize, const QString &condition);
    KvCodeWriterExtFunction *addExtFunction(const QString &declaration, const QString &condition, bool inHeader);
    /// Adds the function to the body and its forward declaration, under the same condition.
    KvCodeWriterFunction *addFunction(const QString &name, const QString &signature, int placement,
                                      bool omitIfEmpty, const QString &condition, QString headerSignature,
                                      std::optional<QString> suffix);
    KvCodeWriterInstruction *addInstruction(const QString &text, bool inHeader, const QString &condition);
    /// Replaces the comment of the combined file.
    KvCodeWriterComment *setCombinedComment(const QString &text);

    /// The header with its include guard and C-linkage block.
    QString headerFileText() const;
    /// The source; empty when it would define nothing.
    QString sourceFileText() const;
    /// Header and source as one file, without include guard and C-linkage block.
    QString combinedFileText() const;

    QString baseName;
    QString licenseText;
    std::unique_ptr<KvCodeWriterComment> headerComment;
    std::unique_ptr<KvCodeWriterComment> sourceComment;
    std::unique_ptr<KvCodeWriterComment> combinedComment;
    std::vector<std::unique_ptr<KvCodeWriterInclude>> includes;
    std::vector<std::unique_ptr<KvCodeWriterGuard<KvCodeWriterInclude>>> guardedIncludes;
    KvCodeWriterList defines;
    KvCodeWriterList variables;
    KvCodeWriterList functionDeclarations;
    KvCodeWriterList body;
    KvCodeWriterInclude *ownHeaderInclude = nullptr;
    int lastKind = int(KvCodeWriterKind::Function);
};

/// The middle of a file comment: file name, wrapped description, the generated-file notice
/// and the info text, ending with an empty line.
QString fileCommentBody(const QString &fileName, const QString &description, const QString &infoText);
/// The boxed comment that heads a generated file, the licence text after its second ruler.
std::unique_ptr<KvCodeWriterComment> makeFileComment(const QString &fileName, const QString &description,
                                                     const QString &infoText, bool inHeader,
                                                     const QString &licenseText);

/// Joins the element texts of one whole file: one blank line where the kind changes, none
/// after a comment, always one after a conditional block.
class KvCodeWriterJoiner
{
public:
    QString piece(const IKvCodeWriter *element, const QString &text);
    QString headerPiece(const IKvCodeWriter *element);
    QString sourcePiece(const IKvCodeWriter *element);
    QString combinedPiece(const IKvCodeWriter *element);

    bool blankLinePending = false;
    const IKvCodeWriter *previous = nullptr;
    int indent = 0;
};

} // namespace velden::config_toolkit::codegen
