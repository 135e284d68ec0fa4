#pragma once

#include <QString>
#include <QStringList>

#include <memory>

namespace tessaly::zel::zelqueryapi {

class Tool;
class ProgramRunner;

/// One program of a tool: an executable in the tool's folder that the suite can start.
class Program : public std::enable_shared_from_this<Program>
{
public:
    Program(const std::shared_ptr<Tool> &tool, QString id, QString displayName, QString exe, QString type);
    /// Copies every field; the copy's self-reference is its own.
    Program(const Program &other);
    Program &operator=(const Program &other) = delete;
    virtual ~Program();

    std::weak_ptr<Tool> tool() const { return m_tool; }
    const QString &id() const { return m_id; }
    const QString &type() const { return m_type; }
    /// The executable's file name, relative to the tool's folder.
    const QString &exe() const { return m_exe; }
    const QString &displayName() const { return m_displayName; }
    const QString &shortName() const { return m_shortName; }
    void setShortName(const QString &shortName) { m_shortName = shortName; }

    /// A runner for this program with exactly these arguments.
    /// Throws std::bad_weak_ptr when the program is not owned by a shared pointer.
    std::shared_ptr<ProgramRunner> createRunner(const QStringList &arguments) const;

private:
    std::weak_ptr<Tool> m_tool;
    QString m_id;
    QString m_type;
    QString m_exe;
    QString m_displayName;
    QString m_shortName;
};

} // namespace tessaly::zel::zelqueryapi
