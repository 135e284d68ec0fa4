/*
 * Implements the query layer's template engine on KvTemplateJsonBase: the document is read through
 * the shared kvtemplate helpers with no sections beyond the base's. Instantiation walks the
 * decision tree with a device's parameter values, then gathers the leaf's lists. File lists are
 * read without expression substitution, and their sources stay as written, relative to the
 * template folder.
 */
#include "toolkit/bsp/querytemplatejson.h"

namespace tessaly::zel::zelqueryapi {

namespace kvtemplate = velden::config_toolkit::kvtemplate;

TemplateJson::TemplateJson(const QString &path) : KvTemplateJsonBase(path)
{
    readTemplateData(kvtemplate::readTemplateObject(path));
}

TemplateJson::~TemplateJson() = default;

void TemplateJson::readTemplateData(const QJsonObject &templateObject)
{
    // The empty list adds no section to those the base reads.
    readTemplateSections(templateObject, {});
}

QHash<QString, QString> TemplateJson::readOptionFiles(const QStringList &fileListNames) const
{
    return readFileList(dir, fileListNames);
}

QHash<QString, QString> TemplateJson::readFileList(const QDir &templateFolder, const QStringList &fileListNames)
{
    QHash<QString, QString> files;
    for (const QString &name : fileListNames) {
        kvtemplate::forEachFileListLine(templateFolder, name, [&](const QString &line) {
            // A third and any further part is dropped; a line without a destination is refused.
            const QStringList parts = line.split(QLatin1Char(':'));
            // For "a.c:src/a.c:x" the source is "a.c" and the destination "src/a.c"; a bare "a.c"
            // is refused.
            if (parts.size() < 2)
                kvtemplate::failEntryParts(name, line, line);
            const QString &source = parts.at(0);
            const QString &destination = parts.at(1);
            kvtemplate::checkDestination(name, destination);
            kvtemplate::checkSource(templateFolder, name, source);
            // Repeating a destination with the same source is accepted; only a different source
            // fails.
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
    InstantiatedTemplate result;
    // selectLeaf throws on a missing parameter or unaddressed value before any file list is read.
    gatherLeaf(*kvtemplate::selectLeaf<DataNode>(root, parameters), result,
               [this](const QStringList &names) { return readFileList(dir, names); });
    return result;
}

} // namespace tessaly::zel::zelqueryapi
