/*
 * Turns loaded templates, instantiation maps and thrown errors into single, order-stable strings
 * so template tests compare one text each. Hash contents are sorted before joining, data trees are
 * written recursively through the describeNode overloads, and option sets go through describeSets.
 * describeTemplate combines these for either engine, adding makefile variable sets only for
 * ConfigTemplate. loadDescribed writes a document and its side files into a fresh folder, loads it
 * and returns either the description or the exception text from thrownText.
 */
#include "tests/bsp/templatetestsupport.h"

#include "tests/common/testutils.h"

#include <QStringList>

#include <QDir>

#include <algorithm>
#include <stdexcept>

namespace bsptest {

// Appends the name to the shared fixtures path without checking that the folder exists.
QDir templateFolder(const QString &name)
{
    return QDir(kvtest::fixturesDir() + QStringLiteral("/bsp/templates/") + name);
}

// Only std::runtime_error is caught; any other exception reaches the caller. A thrown message
// equal to "no exception" would look like a normal return to callers that compare against that
// text.
QString thrownText(const std::function<void()> &call)
{
    try {
        call();
    } catch (const std::runtime_error &e) {
        return QString::fromUtf8(e.what());
    }
    return QStringLiteral("no exception");
}

// Sorts whole "key=value" lines, so equal maps give the same text whatever the hash order. An
// empty map gives an empty string.
QString describe(const QHash<QString, QString> &map)
{
    QStringList lines;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        lines.append(it.key() + QLatin1Char('=') + it.value());
    std::sort(lines.begin(), lines.end());
    return lines.join(QLatin1Char('\n'));
}

namespace {

// Shared by both engines' node types; lists maps a label to a pointer-to-member list. A leaf
// prints its non-empty lists in the given order, e.g. files {a,b} and deps {c} give
// "[files=a,b;deps=c]", and an empty leaf gives "[]". A branch prints its udd key and its children
// sorted by key.
template <typename Node>
QString describeAnyNode(const Node &node, const std::vector<std::pair<const char *, QStringList Node::*>> &lists)
{
    if (node.leaf) {
        QStringList parts;
        for (const auto &[name, member] : lists) {
            if (!(node.*member).isEmpty())
                parts.append(QLatin1String(name) + QLatin1Char('=') + (node.*member).join(QLatin1Char(',')));
        }
        return QLatin1Char('[') + parts.join(QLatin1Char(';')) + QLatin1Char(']');
    }
    QStringList keys = node.children.keys();
    std::sort(keys.begin(), keys.end());
    QStringList children;
    for (const QString &key : keys)
        children.append(key + QLatin1Char(':') + describeNode(*node.children.value(key)));
    return node.uddKey + QLatin1Char('{') + children.join(QLatin1Char(',')) + QLatin1Char('}');
}

// Each entry becomes " title:key=value" with a leading space, so the parts append straight after
// the root text. An empty hash adds nothing.
template <typename Value, typename Describe>
QString describeHash(const char *title, const QHash<QString, Value> &hash, Describe describeValue)
{
    QStringList keys = hash.keys();
    std::sort(keys.begin(), keys.end());
    QStringList parts;
    for (const QString &key : keys)
        parts.append(QStringLiteral(" %1:%2=%3").arg(QLatin1String(title), key, describeValue(hash.value(key))));
    return parts.join(QString());
}

// Covers the members both engines load; makefileVarSets exists only on ConfigTemplate and is
// appended by its describeTemplate.
template <typename Template>
QString describeCommon(const Template &loaded)
{
    return QStringLiteral("root=") + describeNode(*loaded.root)
           + describeHash("deps", loaded.dependencySets, [](const QStringList &list) { return list.join(QLatin1Char(',')); })
           + describeHash("components", loaded.componentSets, describeSets)
           + describeHash("defines", loaded.defineSets, describeSets);
}

} // namespace

QString describeNode(const velden::config_toolkit::TemplateJson::DataNode &node)
{
    using Node = velden::config_toolkit::TemplateJson::DataNode;
    // This pairing order is the order in which lists appear inside "[...]", and the tests'
    // expected strings depend on it.
    return describeAnyNode<Node>(node, {{"files", &Node::files},
                                        {"filesInit", &Node::filesInit},
                                        {"deps", &Node::deps},
                                        {"makefileVars", &Node::makefileVars},
                                        {"components", &Node::components},
                                        {"defines", &Node::defines}});
}

QString describeNode(const tessaly::zel::zelqueryapi::TemplateJson::DataNode &node)
{
    using Node = tessaly::zel::zelqueryapi::TemplateJson::DataNode;
    // The query engine's node has no makefileVars list, so its leaves show at most five lists.
    return describeAnyNode<Node>(node, {{"files", &Node::files},
                                        {"filesInit", &Node::filesInit},
                                        {"deps", &Node::deps},
                                        {"components", &Node::components},
                                        {"defines", &Node::defines}});
}

// A component option prints just its name, while a define option prints name=value; the display is
// quoted and a default gets "*". For example, define DEBUG_LEVEL, value 0, display Off, default
// gives DEBUG_LEVEL=0"Off"*. The head is display, then "/description" if set, then "!" if
// required.
QString describeSets(const QList<velden::config_toolkit::KvTemplateOptionSet> &sets)
{
    QStringList parts;
    for (const auto &set : sets) {
        QStringList options;
        for (const auto &option : set.options) {
            QString text = option.name;
            if (!set.isComponentSet)
                text += QLatin1Char('=') + option.value;
            if (!option.display.isEmpty())
                text += QLatin1Char('"') + option.display + QLatin1Char('"');
            if (option.isDefault)
                text += QLatin1Char('*');
            options.append(text);
        }
        QString head = set.display;
        if (!set.description.isEmpty())
            head += QLatin1Char('/') + set.description;
        if (set.required)
            head += QLatin1Char('!');
        parts.append(head + QLatin1Char('(') + options.join(QLatin1Char(',')) + QLatin1Char(')'));
    }
    return parts.join(QLatin1Char('|'));
}

QString describeTemplate(const ConfigTemplate &loaded)
{
    // Each variable set is a sorted describe text with line feeds turned into commas, e.g. {CORE:
    // generic, HEAP: 0x400} gives "CORE=generic,HEAP=0x400".
    return describeCommon(loaded) + describeHash("vars", loaded.makefileVarSets, [](const QHash<QString, QString> &set) {
               return describe(set).replace(QLatin1Char('\n'), QLatin1Char(','));
           });
}

QString describeTemplate(const QueryTemplate &loaded)
{
    return describeCommon(loaded);
}

template <typename Template>
QString loadDescribed(const QString &parent, const QByteArray &document, const QHash<QString, QByteArray> &files)
{
    // The counter lives for the whole process, so every call gets a new subfolder ("1", "2", …)
    // and cases sharing a parent never see each other's files. Folder names therefore depend on
    // how many calls came before.
    static int counter = 0;
    const QDir folder(QDir(parent).filePath(QString::number(++counter)));
    kvtest::writeFile(folder.filePath(QStringLiteral("props.json")), document);
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        kvtest::writeFile(folder.filePath(it.key()), it.value());
    QString text;
    // The template is built inside the lambda so that a constructor exception becomes the returned
    // text instead of escaping.
    const QString thrown = thrownText([&] { text = describeTemplate(Template(folder.filePath(QStringLiteral("props.json")))); });
    return thrown == QLatin1String("no exception") ? text : thrown;
}

// The template body lives in this file, so only these two explicit instantiations can be linked
// from the tests.
template QString loadDescribed<ConfigTemplate>(const QString &, const QByteArray &, const QHash<QString, QByteArray> &);
template QString loadDescribed<QueryTemplate>(const QString &, const QByteArray &, const QHash<QString, QByteArray> &);

} // namespace bsptest
