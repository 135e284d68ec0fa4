#pragma once

#include "query/api/documentationlink.h"
#include "query/api/platformdatamap.h"
#include "query/api/version.h"

#include <QDir>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace tessaly::zel::zelqueryapi {

class IOrvaneEnv;
class Program;
class ProjectInfo;

/// Where a tool was found.
enum ToolSourceKind : int { BaseTools = 0, Pack = 1, EarlyAccessPack = 2, ExternalDirectory = 3 };

/// The origin that a scan copies into every tool it creates.
struct ToolSource
{
    /// The pack's title; empty for the base tools and external directories.
    QString sourceName;
    Version sourceVersion;
    /// The pack's guid; empty for the base tools and external directories.
    QString sourceId;
    int sourceKind = BaseTools;
};

/// A tool of the suite: a folder with a properties file and the programs it offers.
/// Always owned through a shared pointer, so that its programs can refer back to it.
class Tool : public std::enable_shared_from_this<Tool>
{
public:
    Tool(const ToolSource &source, QString id, QString name, const Version &version, const QDir &directory);
    /// A base tool of no particular version.
    Tool(QString id, QString name, const QDir &directory);
    virtual ~Tool();

    const QString &sourceName() const { return m_source.sourceName; }
    const Version &sourceVersion() const { return m_source.sourceVersion; }
    const QString &sourceId() const { return m_source.sourceId; }
    int sourceKind() const { return m_source.sourceKind; }
    const QString &id() const { return m_id; }
    const QString &name() const { return m_name; }
    const Version &version() const { return m_version; }
    /// The absolute folder holding the tool's properties file.
    const QDir &directory() const { return m_directory; }
    const PlatformDataMap<QJsonValue> &props() const { return m_props; }
    const PlatformDataMap<QString> &makeVars() const { return m_makeVars; }
    const QList<std::shared_ptr<const Program>> &programs() const { return m_programs; }
    /// The tool's documentation links, in the order of its properties file.
    const QList<DocumentationLink> &documentation() const { return m_documentation; }

    void setDocumentation(const QList<DocumentationLink> &links) { m_documentation = links; }
    void setProp(const QString &key, const QJsonValue &value) { m_props.setCommon(key, value); }
    void setProp(const QString &key, const QJsonValue &value, const QString &platform)
    {
        m_props.setForPlatform(key, value, platform);
    }
    void setMakeVar(const QString &key, const QString &value) { m_makeVars.setCommon(key, value); }
    void setMakeVar(const QString &key, const QString &value, const QString &platform)
    {
        m_makeVars.setForPlatform(key, value, platform);
    }

    /// Stores a shared copy of the program at the end of the tool's programs.
    void addProgram(const Program &program);
    /// The first program whose short name equals the text exactly; empty when none.
    std::shared_ptr<const Program> findProgram(const QString &shortName) const;
    bool hasProgram(const QString &shortName) const { return findProgram(shortName) != nullptr; }
    bool hasProgramWithId(const QString &id) const;
    QList<std::shared_ptr<const Program>> programsWithIcon() const;

    /// "KV_TOOL_<name>=<value>" for the tool's make variables of this platform and its programs'
    /// ones, then with a project "KV_OPEN_<id>_<key>=<value>" of the programs' compat templates;
    /// every value expanded in the tool's context, a failed expansion left out.
    QStringList makeVariables(IOrvaneEnv *environment, const std::shared_ptr<const ProjectInfo> &project) const;

private:
    ToolSource m_source;
    QString m_id;
    QString m_name;
    Version m_version;
    QDir m_directory;
    PlatformDataMap<QJsonValue> m_props;
    PlatformDataMap<QString> m_makeVars;
    QList<std::shared_ptr<const Program>> m_programs;
    QList<DocumentationLink> m_documentation;
};

} // namespace tessaly::zel::zelqueryapi
