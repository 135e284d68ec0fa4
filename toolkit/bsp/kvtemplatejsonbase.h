#pragma once

#include "toolkit/bsp/kvtemplatereading.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <boost/core/noncopyable.hpp>

#include <memory>
#include <vector>

namespace velden::config_toolkit {

/// What both template engines hold and read alike: the template folder, the decision tree of
/// their node type and the dependency, component and define sets. The engines add their own
/// sections, their file-list reader and their instantiation.
template <typename Node>
class KvTemplateJsonBase : private boost::noncopyable
{
public:
    using DataNode = Node;
    using Option = KvTemplateOption;
    using OptionSet = KvTemplateOptionSet;

protected:
    explicit KvTemplateJsonBase(const QString &path) : dir(QFileInfo(path).dir()) {}
    virtual ~KvTemplateJsonBase() = default;

    /// The file lists of an option, read while the document loads.
    virtual QHash<QString, QString> readOptionFiles(const QStringList &fileListNames) const = 0;

    /// "TemplateData" (required) and the sets, the engine's own sections read after the
    /// dependency sets.
    void readTemplateSections(const QJsonObject &templateObject, const std::vector<kvtemplate::Section> &ownSections)
    {
        std::vector<kvtemplate::Section> sections = {
            {QStringLiteral("TemplateData"), [this](const QJsonObject &section) { root = readDataNode(section); }},
            {QStringLiteral("dependency_sets"),
             [this](const QJsonObject &section) { dependencySets = readDependencySets(section); }},
        };
        sections.insert(sections.end(), ownSections.begin(), ownSections.end());
        sections.emplace_back(QStringLiteral("component_sets"), [this](const QJsonObject &section) {
            componentSets = readOptionSets(section, true);
        });
        sections.emplace_back(QStringLiteral("define_sets"), [this](const QJsonObject &section) {
            defineSets = readOptionSets(section, false);
        });
        kvtemplate::readSections(templateObject, sections);
    }

    std::shared_ptr<Node> readDataNode(const QJsonObject &nodeObject)
    {
        return kvtemplate::readDataNode(nodeObject, kvtemplate::leafListsOf<Node>());
    }

    QHash<QString, QStringList> readDependencySets(const QJsonObject &object)
    {
        return kvtemplate::readDependencySets(object);
    }

    QHash<QString, QList<OptionSet>> readOptionSets(const QJsonObject &object, bool isComponentSet)
    {
        return kvtemplate::readOptionSets(object, isComponentSet,
                                          [this](const QStringList &names) { return readOptionFiles(names); });
    }

    /// The leaf's files, initial files, dependencies and option sets (copies, as loaded).
    template <typename Result, typename ReadFileList>
    void gatherLeaf(const Node &leaf, Result &result, const ReadFileList &readFileList) const
    {
        result.files = readFileList(leaf.files);
        result.filesInit = readFileList(leaf.filesInit);
        result.deps = kvtemplate::concatenatedSets(leaf.deps, dependencySets);
        result.components = kvtemplate::setsOfGroups(leaf.components, componentSets);
        result.defines = kvtemplate::setsOfGroups(leaf.defines, defineSets);
    }

    QDir dir;
    std::shared_ptr<Node> root;
    QHash<QString, QStringList> dependencySets;
    QHash<QString, QList<OptionSet>> componentSets;
    QHash<QString, QList<OptionSet>> defineSets;
};

} // namespace velden::config_toolkit
