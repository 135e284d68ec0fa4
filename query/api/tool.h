#pragma once

#include "query/api/documentationlink.h"

#include <QDir>
#include <QList>
#include <QString>

#include <memory>

namespace tessaly::zel::zelqueryapi {

class Program;

/// A tool of the suite: a folder with a properties file and the programs it offers.
/// Always owned through a shared pointer, so that its programs can refer back to it.
class Tool : public std::enable_shared_from_this<Tool>
{
public:
    Tool(QString id, QString name, const QDir &directory);
    virtual ~Tool();

    const QString &id() const { return m_id; }
    const QString &name() const { return m_name; }
    /// The absolute folder holding the tool's properties file.
    const QDir &directory() const { return m_directory; }
    const QList<std::shared_ptr<const Program>> &programs() const { return m_programs; }
    /// The tool's documentation links, in the order of its properties file.
    const QList<DocumentationLink> &documentationLinks() const { return m_documentationLinks; }
    void setDocumentationLinks(const QList<DocumentationLink> &links) { m_documentationLinks = links; }

    /// Stores a shared copy of the program at the end of the tool's programs.
    void addProgram(const Program &program);
    /// The first program whose short name equals the text exactly; empty when none.
    std::shared_ptr<const Program> findProgram(const QString &shortName) const;

private:
    QString m_id;
    QString m_name;
    QDir m_directory;
    QList<std::shared_ptr<const Program>> m_programs;
    QList<DocumentationLink> m_documentationLinks;
};

} // namespace tessaly::zel::zelqueryapi
