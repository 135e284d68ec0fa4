#pragma once

#include "query/api/itooldb.h"

#include <QHash>

namespace tessaly::zel::zelqueryapi {

/// The tools found by a load of tool data, in a list walked by every lookup but the one by id.
class ToolDb : public IToolDb
{
public:
    ToolDb();
    ~ToolDb() override;

    int toolCount() const override;
    std::shared_ptr<Tool> findToolById(const QString &id) const override;
    std::shared_ptr<Tool> findToolByName(const QString &name) const override;
    QList<std::shared_ptr<const Program>> allPrograms() const override;
    QList<std::shared_ptr<const Program>> programsWithIcon() const override;
    std::shared_ptr<const Program> findProgram(const QString &shortName) const override;
    QList<std::shared_ptr<const Program>> programsForExtension(const QString &extension,
                                                               bool &isPriority) const override;
    const QList<std::shared_ptr<Tool>> &tools() const override;
    QList<DocumentationLink> documentation() const override;
    std::shared_ptr<const Program> programById(const QString &id) const override;

    /// Adds the tool, or settles which of two tools with its id stays: an early-access pack's
    /// tool beats any other kind; within one class a higher version wins and an equal one keeps
    /// the first. A replacement goes to the end of the list.
    void addTool(std::shared_ptr<Tool> tool);

private:
    QList<std::shared_ptr<Tool>> m_tools;
    QHash<QString, std::shared_ptr<Tool>> m_toolsById; // the same tools, ids being unique
};

} // namespace tessaly::zel::zelqueryapi
