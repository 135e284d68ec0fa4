#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>

namespace tessaly::zel::zelqueryapi {

class IOrvaneEnv;
class ProgramRunner;
class ProjectInfo;
class QueryAPIErrorList;
class Tool;

/// Which template a program's argument list is built from; any other value builds an empty
/// list and succeeds.
enum class ProgramProfile : int {
    CodeGenerator = 0, ///< the args of one of the program's code generators
    New = 1,           ///< newFile
    Open = 2,          ///< openFile
    ExportMemory = 3,  ///< exportMemory
};

/// One program of a tool: an executable in the tool's folder, or a make target, that the suite
/// can start, open or create files with, export memory with or run as a code generator.
class Program : public std::enable_shared_from_this<Program>
{
public:
    /// One code generator of a program.
    struct CodeGenerator
    {
        QString name;
        QStringList sources;
        QStringList outputs;
        /// The argument template of this generator.
        QString args;
        QStringList passes;
    };

    Program(const std::shared_ptr<Tool> &tool, QString id, QString displayName, QString exe, QString type);
    /// Copies every field (code generators shared); the copy's self-reference is its own.
    Program(const Program &other);
    Program &operator=(const Program &other) = delete;
    virtual ~Program();

    std::weak_ptr<Tool> tool() const { return m_tool; }
    const QString &id() const { return m_id; }
    /// "bsp", "project", "all" or "none".
    const QString &type() const { return m_type; }
    /// The executable's file name, relative to the tool's folder (or absolute).
    const QString &exe() const { return m_exe; }
    /// The icon file, relative to the tool's folder; empty without one.
    const QString &icon() const { return m_icon; }
    const QString &displayName() const { return m_displayName; }
    /// Extensions without a leading ".", no duplicates.
    const QStringList &priorityExtensions() const { return m_priorityExtensions; }
    const QStringList &extensions() const { return m_extensions; }
    const QStringList &fileNames() const { return m_fileNames; }
    const QStringList &platforms() const { return m_platforms; }
    const QString &cmdMakeTarget() const { return m_cmdMakeTarget; }
    const QString &openFile() const { return m_openFile; }
    const QString &newFile() const { return m_newFile; }
    const QString &exportMemory() const { return m_exportMemory; }
    const QList<std::shared_ptr<CodeGenerator>> &codeGenerators() const { return m_codeGenerators; }
    const QStringList &prjMakeTargets() const { return m_prjMakeTargets; }
    const QStringList &appMakeTargets() const { return m_appMakeTargets; }
    const QMap<QString, QString> &makeVars() const { return m_makeVars; }
    const QString &shortName() const { return m_shortName; }
    const QMap<QString, QString> &compatOpen() const { return m_compatOpen; }

    bool hasIcon() const { return !m_icon.isEmpty(); }

    void setShortName(const QString &shortName) { m_shortName = shortName; }
    void setIcon(const QString &icon) { m_icon = icon; }
    void setPlatforms(const QStringList &platforms) { m_platforms = platforms; }
    /// Appends each text unless already held.
    void addPriorityExtensions(const QStringList &extensions);
    void addExtensions(const QStringList &extensions);
    void addFileNames(const QStringList &fileNames);
    void setCmdMakeTarget(const QString &target) { m_cmdMakeTarget = target; }
    void setOpenFile(const QString &argumentTemplate) { m_openFile = argumentTemplate; }
    void setNewFile(const QString &argumentTemplate) { m_newFile = argumentTemplate; }
    void setExportMemory(const QString &argumentTemplate) { m_exportMemory = argumentTemplate; }
    void addCodeGenerator(const CodeGenerator &generator);
    void setPrjMakeTargets(const QStringList &targets) { m_prjMakeTargets = targets; }
    void setAppMakeTargets(const QStringList &targets) { m_appMakeTargets = targets; }
    void setMakeVar(const QString &name, const QString &value) { m_makeVars.insert(name, value); }
    void setCompatOpen(const QString &key, const QString &commandTemplate) { m_compatOpen.insert(key, commandTemplate); }

    /// A runner for this program with exactly these arguments.
    /// Throws std::bad_weak_ptr when the program is not owned by a shared pointer.
    std::shared_ptr<ProgramRunner> createRunner(const QStringList &arguments) const;

    /// A runner with the arguments of the profile, or empty when they could not be built (the
    /// reasons are in errors). generator names the code generator of the CodeGenerator profile.
    /// Throws std::bad_weak_ptr when the program is not owned by a shared pointer.
    std::shared_ptr<ProgramRunner> createProfileRunner(ProgramProfile profile, IOrvaneEnv *environment,
                                                       const QMap<QString, QString> &variables,
                                                       QueryAPIErrorList &errors,
                                                       const std::shared_ptr<CodeGenerator> &generator = {}) const;
    /// createProfileRunner() with the project given to the evaluation.
    std::shared_ptr<ProgramRunner> createCodeGeneratorRunner(ProgramProfile profile, IOrvaneEnv *environment,
                                                             const ProjectInfo *project,
                                                             const QMap<QString, QString> &variables,
                                                             QueryAPIErrorList &errors,
                                                             const std::shared_ptr<CodeGenerator> &generator) const;
    /// Appends the profile's arguments. The template is cut at its own blanks first and each
    /// part expanded on its own, so a caller's value with blanks or "$$" stays one argument;
    /// empty arguments are dropped. False with an ERROR in errors when the program lacks the
    /// profile, does not own the generator, or the expansion failed.
    bool buildProfileArguments(ProgramProfile profile, IOrvaneEnv *environment, const ProjectInfo *project,
                               QStringList &arguments, const QMap<QString, QString> &variables,
                               QueryAPIErrorList &errors, const std::shared_ptr<CodeGenerator> &generator) const;
    /// The names of the "$$...$$" sequences of the New, Open or ExportMemory template, in
    /// order and with repeats (each up to its first ":").
    QStringList profileVariableNames(ProgramProfile profile) const;

private:
    std::weak_ptr<Tool> m_tool;
    QString m_id;
    QString m_type;
    QString m_exe;
    QString m_icon;
    QString m_displayName;
    QStringList m_priorityExtensions;
    QStringList m_extensions;
    QStringList m_fileNames;
    QStringList m_platforms;
    QString m_cmdMakeTarget;
    QString m_openFile;
    QString m_newFile;
    QString m_exportMemory;
    QList<std::shared_ptr<CodeGenerator>> m_codeGenerators;
    QStringList m_prjMakeTargets;
    QStringList m_appMakeTargets;
    QMap<QString, QString> m_makeVars;
    QString m_shortName;
    QMap<QString, QString> m_compatOpen;
};

} // namespace tessaly::zel::zelqueryapi
