/*
 * Implements the configurator's template engine: the same decision tree and option sets as the
 * query engine, plus named sets of makefile variables, with file-list lines and option file paths
 * run through expression substitution. Instantiation first selects the leaf. It then chains a
 * context of the device parameters with formatting and math contexts, so expressions can use the
 * parameters. File-list lines are substituted one by one, and their sources are made absolute
 * against the template folder. The option sets' file maps, read at load time with an empty chain,
 * are substituted again with the full chain. A substitution error becomes the std::runtime_error
 * of kvtemplate::fail.
 */
#include "toolkit/bsp/templatejson.h"

#include "toolkit/bsp/kvexprcontextparams.h"
#include "toolkit/expressions/kvexprcontextchain.h"
#include "toolkit/expressions/kvexprcontextformatting.h"
#include "toolkit/expressions/kvexprcontextmath.h"
#include "toolkit/expressions/kvexprsharedstate.h"

#include <QJsonArray>

namespace velden::config_toolkit {

using namespace expressions;

namespace {

QString substituted(const IKvExprContext &context, const QString &text)
{
    // An error result is turned into the throwing failure, so callers only ever see a substituted
    // string.
    KvResultOrError<QString> result = substituteExpressions(context, text);
    if (!result)
        kvtemplate::fail(result.error().message());
    return std::move(result).value();
}

} // namespace

TemplateJson::TemplateJson(const QString &path)
    : KvTemplateJsonBase(path),
      formattingContext(std::make_unique<KvExprContextFormatting>()),
      mathContext(std::make_unique<KvExprContextMath>())
{
    readTemplateData(kvtemplate::readTemplateObject(path));
}

TemplateJson::~TemplateJson() = default;

void TemplateJson::readTemplateData(const QJsonObject &templateObject)
{
    // "makefile_var_sets" is the one extra section; its reader keeps the parsed sets in
    // makefileVarSets.
    readTemplateSections(templateObject, {{QStringLiteral("makefile_var_sets"), [this](const QJsonObject &section) {
                                               makefileVarSets = readMakefileVarSets(section);
                                           }}});
}

// {"base": [{"name": "CC", "value": "gcc"}]} gives sets["base"]["CC"] = "gcc". A later element
// with the same name replaces the earlier value, and an empty array still yields an empty set
// under its key.
QHash<QString, QHash<QString, QString>> TemplateJson::readMakefileVarSets(const QJsonObject &object)
{
    const QString nameKey = QStringLiteral("name");
    const QString valueKey = QStringLiteral("value");
    QHash<QString, QHash<QString, QString>> sets;
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        requireJsonType(it.value(), QJsonValue::Array, it.key());
        QHash<QString, QString> &set = sets[it.key()];
        for (const QJsonValue element : it.value().toArray()) {
            requireJsonType(element, QJsonValue::Object, it.key());
            const QJsonObject variable = element.toObject();
            const QJsonValue name = variable.value(nameKey);
            requireJsonType(name, QJsonValue::String, nameKey);
            const QJsonValue value = variable.value(valueKey);
            requireJsonType(value, QJsonValue::String, valueKey);
            set.insert(name.toString(), value.toString());
        }
    }
    return sets;
}

QHash<QString, QString> TemplateJson::readOptionFiles(const QStringList &fileListNames) const
{
    // At load time no parameters exist, so option file lists are read with a chain that holds no
    // contexts.
    const KvExprContextChain noContexts(std::initializer_list<const IKvExprContext *>{});
    return readFileList(dir, fileListNames, noContexts);
}

QHash<QString, QString> TemplateJson::readFileList(const QDir &templateFolder, const QStringList &fileListNames,
                                                   const IKvExprContext &context)
{
    QHash<QString, QString> files;
    for (const QString &name : fileListNames) {
        kvtemplate::forEachFileListLine(templateFolder, name, [&](const QString &line) {
            const QString entry = substituted(context, line);
            const QStringList parts = entry.split(QLatin1Char(':'));
            // Unlike the query engine, exactly two parts are required after substitution. The
            // message shows both the line as written and its substituted form.
            if (parts.size() != 2)
                kvtemplate::failEntryParts(name, line, entry);
            const QString &destination = parts.at(1);
            kvtemplate::checkDestination(name, destination);
            kvtemplate::checkSource(templateFolder, name, parts.at(0));
            // The checks see the source as written; the map stores it made absolute against the
            // folder.
            const QString source = templateFolder.absoluteFilePath(parts.at(0));
            if (!kvtemplate::insertEntry(files, destination, source)) {
                kvtemplate::fail(kvtemplate::tr("Invalid filelist entries in %1. Destination %2 appeared multiple "
                                                "times with different sources.")
                                     .arg(name, destination));
            }
        });
    }
    return files;
}

void TemplateJson::substituteOptionFiles(OptionSet &set, const IKvExprContext &context)
{
    for (Option &option : set.options) {
        QHash<QString, QString> files;
        for (auto it = option.files.cbegin(); it != option.files.cend(); ++it) {
            // The destination is checked again because substitution can change it. Two
            // destinations that substitute to the same text leave the later source.
            const QString destination = substituted(context, it.key());
            const QString source = substituted(context, it.value());
            kvtemplate::checkDestination(option.name, destination);
            files.insert(destination, source);
        }
        option.files = files;
    }
}

TemplateJson::InstantiatedTemplate TemplateJson::instantiate(const QHash<QString, QString> &parameters) const
{
    const std::shared_ptr<const DataNode> leaf = kvtemplate::selectLeaf<DataNode>(root, parameters);
    const KvExprContextParams parameterContext(&parameters);
    const KvExprContextChain chain{&parameterContext, formattingContext.get(), mathContext.get()};

    InstantiatedTemplate result;
    gatherLeaf(*leaf, result, [&](const QStringList &names) { return readFileList(dir, names, chain); });
    // Sets are merged in the leaf's order, so a later set overrides a variable of the same name;
    // an unknown set name adds nothing.
    for (const QString &name : leaf->makefileVars) {
        const QHash<QString, QString> set = makefileVarSets.value(name);
        for (auto it = set.cbegin(); it != set.cend(); ++it)
            result.makefileVars.insert(it.key(), it.value());
    }
    // The option sets gathered from the leaf are substituted with the same chain as the file
    // lists.
    for (OptionSet &set : result.components)
        substituteOptionFiles(set, chain);
    for (OptionSet &set : result.defines)
        substituteOptionFiles(set, chain);
    return result;
}

} // namespace velden::config_toolkit
