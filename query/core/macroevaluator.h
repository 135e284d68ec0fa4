#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>

QT_BEGIN_NAMESPACE
class QFileInfo;
QT_END_NAMESPACE

namespace tessaly::zel::zelqueryapi {

class IOrvaneEnv;
class ProjectInfo;
class QueryAPIErrorList;
class Tool;

/// Expands the pseudo-variables of a tool's template ("$$NAME$$", "$$NAME:arg:arg$$") in the
/// context of the environment, an optional project and an optional tool. What a sequence
/// expands to is never scanned again. Nothing throws: failures come back as a status with
/// one message.
class MacroEvaluator
{
public:
    enum EvalStatus : int { Ok = 0, Ignore = 1, Error = 2 };

    /// What one sequence expands to: a text, or for the option-building names several
    /// arguments, which the text form joins.
    struct Expansion
    {
        QString text;
        QStringList arguments;
        bool isArgumentList = false;

        void setText(const QString &value);
        void setArguments(const QStringList &values, const QString &separator);
        void clear() { *this = Expansion(); }
    };

    using Handler = EvalStatus (MacroEvaluator::*)(const std::shared_ptr<const Tool> &tool, const QStringList &parts,
                                                   Expansion &result, QString &error) const;

    /// Neither the environment nor the project is owned; both must outlive the evaluator.
    MacroEvaluator(IOrvaneEnv *environment, const ProjectInfo *project);
    MacroEvaluator(const MacroEvaluator &other) = default;
    MacroEvaluator &operator=(const MacroEvaluator &other) = default;
    virtual ~MacroEvaluator();

    /// Fixed expansions by name; a name found here expands to its value without any handler.
    QMap<QString, QString> predefinedValues;

    /// Appends the expansion of input to output and at most one message (with a line feed)
    /// to errors; neither is cleared. On failure output keeps what came before the failing
    /// sequence.
    EvalStatus evaluate(const std::shared_ptr<const Tool> &tool, const QString &input, QString &output,
                        QString &errors) const;
    /// The argument-list form for command templates: the input is split at blanks first and
    /// each part expanded on its own into one argument, so values with blanks stay whole;
    /// option-building names give their options and values as separate arguments. The
    /// arguments are appended only when everything expanded.
    EvalStatus evaluateArguments(const std::shared_ptr<const Tool> &tool, const QString &input,
                                 QStringList &arguments, QString &errors) const;

    /// The registered names, in name order.
    QStringList registeredNames() const { return handlers.keys(); }

    // Shared argument checks: each appends at most one message.
    static bool checkArgumentCount(const QString &name, int given, const QStringList &expected,
                                   QStringList &messages);
    bool checkContext(const QString &name, int context, const std::shared_ptr<const Tool> &tool,
                      QStringList &messages) const;
    static bool checkRegularExpression(const QString &name, const QString &pattern, QStringList &messages);
    static bool checkSearchScope(const QString &name, const QString &value, QStringList &messages);
    static bool checkReturnType(const QString &name, const QString &value, QStringList &messages);
    static bool checkToolReturnType(const QString &name, const QString &value, QStringList &messages);
    static bool checkFailType(const QString &name, const QString &value, QStringList &messages);

    enum Context : int { ProjectContext, ApplicationContext, ToolContext };

    // The handlers, one per registered name or pair of aliases.
    EvalStatus evalFindFile(const std::shared_ptr<const Tool> &tool, const QStringList &parts, Expansion &result,
                            QString &error) const;
    EvalStatus evalFindDir(const std::shared_ptr<const Tool> &tool, const QStringList &parts, Expansion &result,
                           QString &error) const;
    EvalStatus evalDeviceSupportLib(const std::shared_ptr<const Tool> &tool, const QStringList &parts,
                                    Expansion &result, QString &error) const;
    EvalStatus evalDeviceSupportLibOpt(const std::shared_ptr<const Tool> &tool, const QStringList &parts,
                                       Expansion &result, QString &error) const;
    EvalStatus evalMpnListOpt(const std::shared_ptr<const Tool> &tool, const QStringList &parts, Expansion &result,
                              QString &error) const;
    EvalStatus evalProjectDir(const std::shared_ptr<const Tool> &tool, const QStringList &parts, Expansion &result,
                              QString &error) const;
    EvalStatus evalDevice(const std::shared_ptr<const Tool> &tool, const QStringList &parts, Expansion &result,
                          QString &error) const;
    EvalStatus evalAdditionalDevices(const std::shared_ptr<const Tool> &tool, const QStringList &parts,
                                     Expansion &result, QString &error) const;
    EvalStatus evalToolPath(const std::shared_ptr<const Tool> &tool, const QStringList &parts, Expansion &result,
                            QString &error) const;
    EvalStatus evalToolDir(const std::shared_ptr<const Tool> &tool, const QStringList &parts, Expansion &result,
                           QString &error) const;
    EvalStatus evalAppDir(const std::shared_ptr<const Tool> &tool, const QStringList &parts, Expansion &result,
                          QString &error) const;
    EvalStatus evalBspDir(const std::shared_ptr<const Tool> &tool, const QStringList &parts, Expansion &result,
                          QString &error) const;
    EvalStatus evalCfgArgs(const std::shared_ptr<const Tool> &tool, const QStringList &parts, Expansion &result,
                           QString &error) const;
    EvalStatus evalAppInfo(const std::shared_ptr<const Tool> &tool, const QStringList &parts, Expansion &result,
                           QString &error) const;

private:
    class Sink;
    class TextSink;
    class ArgumentSink;

    EvalStatus scan(const std::shared_ptr<const Tool> &tool, const QString &input, Sink &sink,
                    QString &errors) const;
    EvalStatus dispatch(const std::shared_ptr<const Tool> &tool, const QString &content, Expansion &result,
                        QString &error) const;

    /// The argument count and the project context, both checked; false with the messages.
    bool validInProject(const QString &name, const QStringList &parts, const QStringList &expected,
                        const std::shared_ptr<const Tool> &tool, QString &error) const;
    bool applicationLoaded() const;
    QString toolsDirectory() const;
    /// Project context, pattern and scope of a search, all checked.
    void checkSearchArguments(const QString &name, const QString &pattern, const QString &scope,
                              const std::shared_ptr<const Tool> &tool, QStringList &messages) const;
    /// The search of FINDFILE and FINDDIR (pattern and scope the first two arguments); false
    /// with the listed problems when it met errors.
    bool searchReportingProblems(const QStringList &parts, const QString &what, QList<QFileInfo> &matches,
                                 QString &error) const;
    /// The files of the scope's search; problems go into the list.
    QList<QFileInfo> searchScope(const QString &scope, const QString &pattern,
                                 QueryAPIErrorList &errors) const;

    IOrvaneEnv *environment = nullptr;
    int applicationKind = 0;
    const ProjectInfo *project = nullptr;
    QMap<QString, Handler> handlers;
};

/// Installs this evaluator behind the query API's expansion functions.
void installMacroEvaluator();

} // namespace tessaly::zel::zelqueryapi
