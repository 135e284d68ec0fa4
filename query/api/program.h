#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>

namespace tessaly::zel::zelqueryapi {

class Tool;
class ProgramRunner;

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
