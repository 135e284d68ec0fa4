#pragma once

// What the configurator library's and the query layer's template engines share: the option
// records, the reading of the template document and its sets, the file-list line reader, the
// destination check and the walk down the decision tree. Every failure is a std::runtime_error
// whose text is the translated message in UTF-8.

#include "toolkit/core/kvjson.h"

#include <QDir>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <type_traits>
#include <memory>
#include <utility>
#include <vector>

class QByteArray;
struct QJsonParseError;

namespace velden::config_toolkit {

/// One option of a component or define set.
struct KvTemplateOption
{
    QString name;                 ///< "name" of a component option, "define" of a define option
    QString value;                ///< "value" of a define option
    QString display;
    bool isDefault = false;
    QHash<QString, QString> files; ///< destination to source, from the option's file lists
};

/// One component or define set of a template, offered as a question.
struct KvTemplateOptionSet
{
    bool isComponentSet = true;
    QString display;
    QString description;
    bool required = false;
    QList<KvTemplateOption> options;
};

/// Returns when the value has the expected type, else throws "<context>: expected <type> but
/// found <type>" as a plain std::runtime_error.
void requireJsonType(const QJsonValue &value, QJsonValue::Type expected, const QString &context);
/// "<path>:<line>:<column>: <error text>" (no colon after an empty path).
QString jsonParseErrorText(const QString &path, const QByteArray &bytes, const QJsonParseError &error);

namespace kvtemplate {

/// The message translated in the engines' context.
QString tr(const char *text);
[[noreturn]] void fail(const QString &message);

/// The template object of the document at the path: the top-level object, or its "opt" then
/// "props" object when both are there.
QJsonObject readTemplateObject(const QString &path);
/// The member, which must be an object (context: its key).
QJsonObject objectMember(const QJsonObject &object, const QString &key);

/// A section of the template object and what reads it.
using Section = std::pair<QString, std::function<void(const QJsonObject &section)>>;
/// Reads each present section, in list order, after checking that the first is there; every
/// section must be an object.
void readSections(const QJsonObject &templateObject, const std::vector<Section> &sections);

QHash<QString, QStringList> readDependencySets(const QJsonObject &object);

/// Reads the named file lists into one map from destination to source.
using FileListReader = std::function<QHash<QString, QString>(const QStringList &fileListNames)>;
QHash<QString, QList<KvTemplateOptionSet>> readOptionSets(const QJsonObject &object, bool isComponentSet,
                                                        const FileListReader &readFileList);

/// Calls take with every trimmed line of the file list that is neither empty nor a comment.
void forEachFileListLine(const QDir &templateFolder, const QString &fileListName,
                         const std::function<void(const QString &line)> &take);
/// Sets the entry; false, leaving the map as it was, when the destination has another source.
bool insertEntry(QHash<QString, QString> &files, const QString &destination, const QString &source);
/// Refuses a destination that is absolute or whose cleaned path climbs out of the BSP folder.
void checkDestination(const QString &fileListName, const QString &destination);
/// Refuses a source that lies outside the template folder, as written or through a link.
void checkSource(const QDir &templateFolder, const QString &fileListName, const QString &source);
/// The file-list message of an entry that does not split into a source and a destination.
[[noreturn]] void failEntryParts(const QString &fileListName, const QString &line, const QString &entry);

/// The leaf lists of a data node by their document keys.
template <typename Node>
using LeafLists = std::vector<std::pair<QString, QStringList Node::*>>;

template <typename Node, typename = void>
struct HasMakefileVars : std::false_type
{
};
template <typename Node>
struct HasMakefileVars<Node, std::void_t<decltype(&Node::makefileVars)>> : std::true_type
{
};

/// The leaf lists a node type has, in document order.
template <typename Node>
const LeafLists<Node> &leafListsOf()
{
    static const LeafLists<Node> lists = [] {
        LeafLists<Node> keys = {{QStringLiteral("files"), &Node::files},
                                {QStringLiteral("files_init"), &Node::filesInit},
                                {QStringLiteral("deps"), &Node::deps}};
        if constexpr (HasMakefileVars<Node>::value)
            keys.emplace_back(QStringLiteral("makefile_vars"), &Node::makefileVars);
        keys.emplace_back(QStringLiteral("components"), &Node::components);
        keys.emplace_back(QStringLiteral("defines"), &Node::defines);
        return keys;
    }();
    return lists;
}

/// A branch when the object has "udd_key" (every other member is a child), else a leaf.
template <typename Node>
std::shared_ptr<Node> readDataNode(const QJsonObject &object, const LeafLists<Node> &lists)
{
    auto node = std::make_shared<Node>();
    const QString uddKey = QStringLiteral("udd_key");
    const auto key = object.constFind(uddKey);
    if (key == object.constEnd()) {
        node->leaf = true;
        for (const auto &[name, member] : lists) {
            if (object.contains(name))
                (*node).*member = readJsonStringList(object, name);
        }
        return node;
    }
    requireJsonType(*key, QJsonValue::String, uddKey);
    node->uddKey = key->toString();
    for (const QString &childKey : object.keys()) {
        if (childKey != uddKey)
            node->children.insert(childKey, readDataNode(objectMember(object, childKey), lists));
    }
    return node;
}

/// The leaf the parameters select, starting at the root.
template <typename Node>
std::shared_ptr<const Node> selectLeaf(const std::shared_ptr<const Node> &root,
                                       const QHash<QString, QString> &parameters)
{
    std::shared_ptr<const Node> node = root;
    while (!node->leaf) {
        const auto parameter = parameters.constFind(node->uddKey);
        if (parameter == parameters.constEnd())
            fail(tr("Device did not contain parameter %1").arg(node->uddKey));
        const auto child = node->children.constFind(*parameter);
        if (child == node->children.constEnd())
            fail(tr("Templates did not address value %1 for parameter %2").arg(*parameter, node->uddKey));
        node = *child;
    }
    return node;
}

/// The entries of the named sets, in name order; unknown names add nothing.
QStringList concatenatedSets(const QStringList &names, const QHash<QString, QStringList> &sets);
/// Copies of the sets of the named groups, in name order then group order.
QList<KvTemplateOptionSet> setsOfGroups(const QStringList &names,
                                        const QHash<QString, QList<KvTemplateOptionSet>> &groups);

} // namespace kvtemplate
} // namespace velden::config_toolkit
