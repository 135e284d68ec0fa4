/*
 * Reads template documents, option sets and file lists, turning JSON type mismatches, missing or
 * unreadable files and bad file-list entries into std::runtime_error with a translated message. A
 * document is read whole under its bound and parsed, and its "opt.props" object is used when there
 * is one. readSections hands each present section object to its reader. File lists are read line
 * by line, and their entries are checked by checkDestination, checkSource and insertEntry.
 */
#include "toolkit/bsp/kvtemplatereading.h"

#include "toolkit/bsp/kvbspinputbound.h"
#include "toolkit/bsp/kvbsppaths.h"
#include "toolkit/core/kvinputfile.h"
#include "toolkit/core/kvjsonexception.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QTextStream>

#include <stdexcept>

namespace velden::config_toolkit {

void requireJsonType(const QJsonValue &value, QJsonValue::Type expected, const QString &context)
{
    // Rethrowing as std::runtime_error gives callers one exception type for every failure here.
    try {
        expectJsonType(value, expected, context);
    } catch (const KvJsonException &e) {
        throw std::runtime_error(e.what());
    }
}

QString jsonParseErrorText(const QString &path, const QByteArray &bytes, const QJsonParseError &error)
{
    return formatJsonParseError(path, bytes, error);
}

namespace kvtemplate {

namespace {

QString stringMember(const QJsonObject &object, const QString &key)
{
    return expectJsonString(object.value(key), key);
}

bool boolMember(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    requireJsonType(value, QJsonValue::Bool, key);
    return value.toBool();
}

QJsonObject objectValue(const QJsonValue &value, const QString &context)
{
    requireJsonType(value, QJsonValue::Object, context);
    return value.toObject();
}

KvTemplateOption readOption(const QJsonObject &object, bool isComponentSet, const FileListReader &readFileList)
{
    KvTemplateOption option;
    const QString display = QStringLiteral("display");
    // Component options need "name" and "display"; define options need "define" and "value", and
    // "display" is optional.
    if (isComponentSet) {
        option.name = stringMember(object, QStringLiteral("name"));
        option.display = stringMember(object, display);
    } else {
        option.name = stringMember(object, QStringLiteral("define"));
        option.value = stringMember(object, QStringLiteral("value"));
        if (object.contains(display))
            option.display = stringMember(object, display);
    }
    const QString files = QStringLiteral("files");
    if (object.contains(files))
        option.files = readFileList(readJsonStringList(object, files));
    const QString isDefault = QStringLiteral("default");
    if (object.contains(isDefault))
        option.isDefault = boolMember(object, isDefault);
    return option;
}

/// The whole file under the bound of its kind; a missing file has the message of a failed open.
QByteArray readWholeFile(const QString &path, qint64 maxBytes)
{
    KvInputFile file(path, maxBytes);
    // Only a missing file gets this message; any other read failure carries the message
    // KvInputFile gives.
    if (file.status() == KvInputFile::Status::Missing)
        fail(tr("Cannot open file %1.").arg(path));
    KvResultOrError<QByteArray> bytes = file.readAll();
    if (!bytes)
        fail(bytes.error().message());
    return std::move(bytes).value();
}

} // namespace

QString tr(const char *text)
{
    return QCoreApplication::translate("TemplateJson", text);
}

void fail(const QString &message)
{
    throw std::runtime_error(message.toStdString());
}

QJsonObject readTemplateObject(const QString &path)
{
    const QByteArray bytes = readWholeFile(path, kvbspbound::kTemplateDocument);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (document.isNull())
        fail(jsonParseErrorText(path, bytes, error));
    if (!document.isObject())
        fail(tr("Expected JSON object."));

    const QJsonObject top = document.object();
    const QString opt = QStringLiteral("opt");
    // Without "opt", or with "opt" but no "props", the top object is the template itself; an "opt"
    // or "props" that is not an object fails.
    if (!top.contains(opt))
        return top;
    const QJsonObject optObject = objectMember(top, opt);
    const QString props = QStringLiteral("props");
    return optObject.contains(props) ? objectMember(optObject, props) : top;
}

QJsonObject objectMember(const QJsonObject &object, const QString &key)
{
    return objectValue(object.value(key), key);
}

void readSections(const QJsonObject &templateObject, const std::vector<Section> &sections)
{
    // The first section is the required one, so the list must not be empty.
    const QString &required = sections.front().first;
    if (!templateObject.contains(required))
        fail(tr("Template JSON did not contain %1 section").arg(required));
    // Sections run in list order; absent ones are skipped, and a present one that is not an object
    // fails.
    for (const auto &[key, read] : sections) {
        if (templateObject.contains(key))
            read(objectMember(templateObject, key));
    }
}

QHash<QString, QStringList> readDependencySets(const QJsonObject &object)
{
    QHash<QString, QStringList> sets;
    for (auto it = object.constBegin(); it != object.constEnd(); ++it)
        sets.insert(it.key(), readJsonStringList(object, it.key()));
    return sets;
}

QHash<QString, QList<KvTemplateOptionSet>> readOptionSets(const QJsonObject &object, bool isComponentSet,
                                                        const FileListReader &readFileList)
{
    QHash<QString, QList<KvTemplateOptionSet>> groups;
    // groups[group] makes the entry first, so a group with an empty array still appears, with an
    // empty list.
    for (const QString &group : object.keys()) {
        QList<KvTemplateOptionSet> &sets = groups[group];
        for (const QJsonValue element : expectJsonArray(object.value(group), group)) {
            const QJsonObject setObject = objectValue(element, group);
            KvTemplateOptionSet set;
            set.isComponentSet = isComponentSet;
            set.display = stringMember(setObject, QStringLiteral("display"));
            const QString description = QStringLiteral("description");
            if (setObject.contains(description))
                set.description = stringMember(setObject, description);
            const QString required = QStringLiteral("required");
            if (setObject.contains(required))
                set.required = boolMember(setObject, required);
            const QString options = QStringLiteral("options");
            for (const QJsonValue optionValue : expectJsonArray(setObject.value(options), options))
                set.options.append(readOption(objectValue(optionValue, group), isComponentSet, readFileList));
            sets.append(set);
        }
    }
    return groups;
}

void forEachFileListLine(const QDir &templateFolder, const QString &fileListName,
                         const std::function<void(const QString &line)> &take)
{
    const QString path = templateFolder.absoluteFilePath(fileListName);
    const QByteArray bytes = readWholeFile(path, kvbspbound::kFileList);
    // readLine drops the "\n" or "\r\n" terminator, and trimming means an indented "#" line is a
    // comment too.
    QTextStream in(bytes);
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (!line.isEmpty() && !line.startsWith(QLatin1Char('#')))
            take(line);
    }
}

bool insertEntry(QHash<QString, QString> &files, const QString &destination, const QString &source)
{
    const auto known = files.constFind(destination);
    // Repeating a destination with the same source is accepted; a different source returns false
    // and leaves the map unchanged, e.g. "a.c" from "x/a.c" and then from "y/a.c".
    if (known != files.constEnd() && *known != source)
        return false;
    files.insert(destination, source);
    return true;
}

void checkDestination(const QString &fileListName, const QString &destination)
{
    const QString cleaned = QDir::cleanPath(destination);
    // The check is made on cleaned text: "sub/../../f" cleans to "../f" and fails, while
    // "sub/../f" cleans to "f" and passes.
    if (QDir::isAbsolutePath(destination) || cleaned == QLatin1String("..")
        || cleaned.startsWith(QLatin1String("../"))) {
        fail(tr("Invalid filelist entry in %1. Destination '%2' leaves the BSP folder.")
                 .arg(fileListName, destination));
    }
}

void checkSource(const QDir &templateFolder, const QString &fileListName, const QString &source)
{
    // The source is resolved against the template folder, so "../other/x.c", or a link that leads
    // out of the folder, fails.
    if (!liesInFolder(templateFolder.absolutePath(), templateFolder.absoluteFilePath(source))) {
        fail(tr("Invalid filelist entry in %1. Source '%2' lies outside the template folder.")
                 .arg(fileListName, source));
    }
}

void failEntryParts(const QString &fileListName, const QString &line, const QString &entry)
{
    fail(tr("Invalid filelist entry in %1. Line '%2' was evaluated to '%3' which has multiple colons.")
             .arg(fileListName, line, entry));
}

QStringList concatenatedSets(const QStringList &names, const QHash<QString, QStringList> &sets)
{
    QStringList entries;
    // QHash::value gives an empty list for an unknown name, so an unknown set adds nothing instead
    // of failing; a repeated name adds its entries again.
    for (const QString &name : names)
        entries.append(sets.value(name));
    return entries;
}

QList<KvTemplateOptionSet> setsOfGroups(const QStringList &names,
                                        const QHash<QString, QList<KvTemplateOptionSet>> &groups)
{
    QList<KvTemplateOptionSet> sets;
    // Here too, an unknown group name is skipped without an error.
    for (const QString &name : names)
        sets.append(groups.value(name));
    return sets;
}

} // namespace kvtemplate
} // namespace velden::config_toolkit
