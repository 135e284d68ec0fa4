/*
 * Holds the tools found by a load of tool data in an ordered list, with a hash from id to the same
 * tool objects, and answers queries over both. Every lookup except the one by id walks the list in
 * order, so the first match in list order wins. Program queries flatten each tool's programs
 * through programsWhere. addTool is the only writer and keeps the list and the hash in step when
 * it resolves two tools with one id.
 */
#include "query/core/tooldb.h"

#include "query/api/program.h"
#include "query/api/tool.h"

namespace tessaly::zel::zelqueryapi {

namespace {

using ProgramList = QList<std::shared_ptr<const Program>>;

// Collects programs tool by tool in list order, and in each tool's own order, keeping those the
// predicate accepts. An empty tool list gives an empty result.
template<typename Keep>
ProgramList programsWhere(const QList<std::shared_ptr<Tool>> &tools, Keep keep)
{
    ProgramList result;
    for (const auto &tool : tools) {
        for (const auto &program : tool->programs()) {
            if (keep(*program))
                result.append(program);
        }
    }
    return result;
}

} // namespace

ToolDb::ToolDb() = default;
ToolDb::~ToolDb() = default;

int ToolDb::toolCount() const
{
    return int(m_tools.size());
}

std::shared_ptr<Tool> ToolDb::findToolById(const QString &id) const
{
    return m_toolsById.value(id);
}

// Names are not keyed, so the first tool in list order with the name is returned. A replaced tool
// moves to the end, which can change which tool this finds.
std::shared_ptr<Tool> ToolDb::findToolByName(const QString &name) const
{
    for (const auto &tool : m_tools) {
        if (tool->name() == name)
            return tool;
    }
    return {};
}

QList<std::shared_ptr<const Program>> ToolDb::allPrograms() const
{
    return programsWhere(m_tools, [](const Program &) { return true; });
}

QList<std::shared_ptr<const Program>> ToolDb::programsWithIcon() const
{
    return programsWhere(m_tools, [](const Program &program) { return program.hasIcon(); });
}

// Each tool resolves the short name itself, and the first tool in list order that finds it wins.
std::shared_ptr<const Program> ToolDb::findProgram(const QString &shortName) const
{
    for (const auto &tool : m_tools) {
        if (auto program = tool->findProgram(shortName))
            return program;
    }
    return {};
}

std::shared_ptr<const Program> ToolDb::programById(const QString &id) const
{
    for (const auto &tool : m_tools) {
        for (const auto &program : tool->programs()) {
            if (program->id() == id)
                return program;
        }
    }
    return {};
}

QList<std::shared_ptr<const Program>> ToolDb::programsForExtension(const QString &extension, bool &isPriority) const
{
    // One leading dot is dropped, so ".c" and "c" both match "c", while "..c" becomes ".c".
    const QString text = extension.startsWith(QLatin1Char('.')) ? extension.mid(1) : extension;
    // Programs listing the extension as a priority come first, then those listing it as an
    // ordinary one. A program that has it in both lists appears twice. Programs without an icon
    // are skipped in both passes.
    ProgramList result = programsWhere(m_tools, [&text](const Program &program) {
        return program.hasIcon() && program.priorityExtensions().contains(text);
    });
    isPriority = !result.isEmpty();
    result += programsWhere(m_tools, [&text](const Program &program) {
        return program.hasIcon() && program.extensions().contains(text);
    });
    return result;
}

const QList<std::shared_ptr<Tool>> &ToolDb::tools() const
{
    return m_tools;
}

QList<DocumentationLink> ToolDb::documentation() const
{
    QList<DocumentationLink> result;
    for (const auto &tool : m_tools)
        result += tool->documentation();
    return result;
}

void ToolDb::addTool(std::shared_ptr<Tool> tool)
{
    if (!tool)
        return;
    const std::shared_ptr<Tool> existing = findToolById(tool->id());
    if (!existing) {
        m_toolsById.insert(tool->id(), tool);
        m_tools.append(std::move(tool));
        return;
    }
    // Example: an existing regular 1.2 and a regular 1.3 newcomer have equal kinds and compare <
    // 0, so the newcomer replaces it. A regular newcomer against an early-access tool is refused
    // whatever its version. Two equal versions keep the first.
    const bool newcomerEarly = tool->sourceKind() == EarlyAccessPack;
    const bool existingEarly = existing->sourceKind() == EarlyAccessPack;
    const bool replaces = (newcomerEarly && !existingEarly)
                          || (newcomerEarly == existingEarly && existing->version().compare(tool->version()) < 0);
    if (!replaces)
        return;
    // Insert overwrites the hash entry under the same id, so the list and the hash still hold the
    // same single tool for that id.
    m_tools.removeOne(existing);
    m_toolsById.insert(tool->id(), tool);
    m_tools.append(std::move(tool));
}

} // namespace tessaly::zel::zelqueryapi
