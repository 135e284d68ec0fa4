#include "toolkit/bsp/querytemplatejson.h"

#include <QFileInfo>

namespace tessaly::zel::zelqueryapi {

namespace kvtemplate = velden::config_toolkit::kvtemplate;

namespace {

const kvtemplate::LeafLists<TemplateJson::DataNode> &leafLists()
{
    using Node = TemplateJson::DataNode;
    static const kvtemplate::LeafLists<Node> lists = {
        {QStringLiteral("files"), &Node::files},
        {QStringLiteral("files_init"), &Node::filesInit},
        {QStringLiteral("deps"), &Node::deps},
        {QStringLiteral("components"), &Node::components},
        {QStringLiteral("defines"), &Node::defines},
    };
    return lists;
}

} // namespace

TemplateJson::TemplateJson(const QString &path) : dir(QFileInfo(path).dir())
{
    readTemplateData(kvtemplate::readTemplateObject(path));
}

TemplateJson::~TemplateJson() = default;

void TemplateJson::readTemplateData(const QJsonObject &templateObject)
{
    kvtemplate::readSections(templateObject, {
        {QStringLiteral("TemplateData"), [this](const QJsonObject &section) { root = readDataNode(section); }},
        {QStringLiteral("dependency_sets"),
         [this](const QJsonObject &section) { dependencySets = readDependencySets(section); }},
        {QStringLiteral("component_sets"),
         [this](const QJsonObject &section) { componentSets = readOptionSets(section, true); }},
        {QStringLiteral("define_sets"),
         [this](const QJsonObject &section) { defineSets = readOptionSets(section, false); }},
    });
}

std::shared_ptr<TemplateJson::DataNode> TemplateJson::readDataNode(const QJsonObject &nodeObject)
{
    return kvtemplate::readDataNode(nodeObject, leafLists());
}

QHash<QString, QStringList> TemplateJson::readDependencySets(const QJsonObject &object)
{
    return kvtemplate::readDependencySets(object);
}

QHash<QString, QList<TemplateJson::OptionSet>> TemplateJson::readOptionSets(const QJsonObject &object,
                                                                            bool isComponentSet)
{
    return kvtemplate::readOptionSets(object, isComponentSet,
                                      [&](const QStringList &names) { return readFileList(dir, names); });
}

QHash<QString, QString> TemplateJson::readFileList(const QDir &templateFolder, const QStringList &fileListNames)
{
    QHash<QString, QString> files;
    for (const QString &name : fileListNames) {
        kvtemplate::forEachFileListLine(templateFolder, name, [&](const QString &line) {
            // A third and any further part is dropped; a line without a destination is refused.
            const QStringList parts = line.split(QLatin1Char(':'));
            if (parts.size() < 2)
                kvtemplate::failEntryParts(name, line, line);
            const QString &source = parts.at(0);
            const QString &destination = parts.at(1);
            kvtemplate::checkDestination(name, destination);
            if (!kvtemplate::insertEntry(files, destination, source)) {
                kvtemplate::fail(kvtemplate::tr("Destination %1 appeared multiple times with different sources.")
                                     .arg(destination));
            }
        });
    }
    return files;
}

TemplateJson::InstantiatedTemplate TemplateJson::instantiate(const QHash<QString, QString> &parameters) const
{
    const std::shared_ptr<const DataNode> leaf = kvtemplate::selectLeaf<DataNode>(root, parameters);
    InstantiatedTemplate result;
    result.files = readFileList(dir, leaf->files);
    result.filesInit = readFileList(dir, leaf->filesInit);
    result.deps = kvtemplate::concatenatedSets(leaf->deps, dependencySets);
    result.components = kvtemplate::setsOfGroups(leaf->components, componentSets);
    result.defines = kvtemplate::setsOfGroups(leaf->defines, defineSets);
    return result;
}

} // namespace tessaly::zel::zelqueryapi
