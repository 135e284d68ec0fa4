/*
 * Keeps a BSP props file as a variant map and gives typed reads and writes of the members inside
 * its "opt"/"props" section. Every getter and setter first reaches that section through props,
 * which reports a wrongly shaped "opt" or "props" and stops. Setters change a copy of the section
 * and put it back with storeProps. Changes stay in memory until save writes the whole document;
 * setRejectedTemplate is the one setter that saves by itself.
 */
#include "query/core/projects/bspjson.h"

#include "query/api/queryapierrorlist.h"
#include "query/core/filehelpers.h"
#include "query/core/projects/scancache.h"
#include "query/core/projects/zelassetrequest.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace tessaly::zel::zelqueryapi {

namespace {

const QString kOpt = QStringLiteral("opt");
const QString kProps = QStringLiteral("props");
const QString kTemplate = QStringLiteral("template");

/// The value as a map when it is one (a JSON object read into the document).
bool toMap(const QVariant &value, QVariantMap &map)
{
    // Only a real map type counts; any other value, a list included, gives false and leaves the
    // output untouched.
    if (value.typeId() != QMetaType::QVariantMap)
        return false;
    map = value.toMap();
    return true;
}

// Accepts a string list, or a list whose entries are all strings; ["a", 1] fails at the second
// entry and leaves list as it was, because the result is assigned only after the loop.
bool toStringList(const QVariant &value, QStringList &list)
{
    if (value.typeId() == QMetaType::QStringList) {
        list = value.toStringList();
        return true;
    }
    if (value.typeId() != QMetaType::QVariantList)
        return false;
    QStringList result;
    for (const QVariant &entry : value.toList()) {
        if (entry.typeId() != QMetaType::QString)
            return false;
        result.append(entry.toString());
    }
    list = result;
    return true;
}

} // namespace

BspJson::BspJson(QueryAPIErrorList *errors) : m_errors(errors) {}

bool BspJson::load(const QString &path, ScanCache *cache)
{
    // Without a cache a local one serves this single call.
    ScanCache own;
    ScanCache &files = cache ? *cache : own;
    // The path is recorded before the existence check, so after loading a missing file, save still
    // writes to that path.
    m_filePath = path;
    if (!files.exists(path))
        return true;
    const ScanCache::FileRead bytes = files.read(path);
    if (!bytes.opened) {
        reportError(tr("File %1 could not be opened: %2.").arg(path, bytes.errorString));
        return false;
    }
    const ScanCache::JsonRead read = files.json(path);
    const QJsonDocument &json = read.document;
    // A file holding only an empty object is rejected here as well, since the document then counts
    // as empty.
    if (json.isNull() || json.isEmpty()) {
        reportError(tr("File %1 could not be parsed: %2").arg(path, read.error.errorString()));
        return false;
    }
    if (!json.isObject()) {
        reportError(tr("File %1 did not have the expected format.").arg(path));
        return false;
    }
    m_document = json.object().toVariantMap();
    return true;
}

bool BspJson::save()
{
    // No path yet, or an existing file that is not writable, stops the save before anything is
    // written; a path to a file not yet there is allowed.
    if (m_filePath.isEmpty() || (QFileInfo::exists(m_filePath) && !QFileInfo(m_filePath).isWritable())) {
        reportError(tr("File %1 could not be opened for writing.").arg(m_filePath));
        return false;
    }
    // The file sits at the top of its BSP, whose folder owns it.
    const QByteArray bytes = QJsonDocument(QJsonObject::fromVariantMap(m_document)).toJson(QJsonDocument::Indented);
    QString error;
    if (!writeAndCommit(QFileInfo(m_filePath).absolutePath(), m_filePath, bytes, &error)) {
        // The trailing period is dropped because the message adds its own: "Disk full." ends as
        // "failed: Disk full.".
        if (error.endsWith(QLatin1Char('.')))
            error.chop(1);
        reportError(tr("Writing JSON to %1 failed: %2.").arg(m_filePath, error));
        return false;
    }
    return true;
}

bool BspJson::capabilities(QStringList &capabilities)
{
    return readMember(QStringLiteral("capabilities"), [&capabilities](const QVariant &value) {
        return toStringList(value, capabilities);
    });
}

bool BspJson::chips(QVariantMap &chips)
{
    return readMember(QStringLiteral("chips"), [&chips](const QVariant &value) { return toMap(value, chips); });
}

bool BspJson::depsDir(QString &directory)
{
    // When the member is present but not a string, read is never replaced and ok is false, so
    // directory keeps the value the caller passed.
    QString read = QStringLiteral("deps");
    const bool ok = readMember(QStringLiteral("deps_dir"), [&read](const QVariant &value) {
        if (value.typeId() != QMetaType::QString)
            return false;
        read = value.toString();
        return true;
    });
    if (ok)
        directory = read;
    return ok;
}

bool BspJson::ignoreDirs(QStringList &directories)
{
    return readMember(QStringLiteral("ignore_dirs"), [&directories](const QVariant &value) {
        return toStringList(value, directories);
    });
}

bool BspJson::readMember(const QString &key, const std::function<bool(const QVariant &)> &store)
{
    QVariantMap section;
    if (!props(section))
        return false;
    const auto it = section.constFind(key);
    // An absent member is no error: true is returned and the caller's output keeps whatever value
    // it had.
    if (it == section.constEnd())
        return true;
    if (!store(*it)) {
        reportMalformedSection(key);
        return false;
    }
    return true;
}

bool BspJson::templateInfo(QString &id, QString &version)
{
    QVariantMap section;
    QVariantMap members;
    // A template member that is not a map, or that lacks either key, gives false without any
    // report, unlike the other getters.
    if (!props(section) || !toMap(section.value(kTemplate), members))
        return false;
    if (!members.contains(QStringLiteral("id")) || !members.contains(QStringLiteral("version")))
        return false;
    id = members.value(QStringLiteral("id")).toString();
    version = members.value(QStringLiteral("version")).toString();
    return true;
}

void BspJson::rejectedTemplate(QString &id, QString &version)
{
    QVariantMap section;
    QVariantMap members;
    if (!props(section) || !toMap(section.value(kTemplate), members))
        return;
    // Both rejected keys must be present; otherwise id and version stay as passed, with no report.
    if (!members.contains(QStringLiteral("rejected-id")) || !members.contains(QStringLiteral("rejected-version")))
        return;
    id = members.value(QStringLiteral("rejected-id")).toString();
    version = members.value(QStringLiteral("rejected-version")).toString();
}

bool BspJson::setCapabilities(const QStringList &capabilities)
{
    return setMember(QStringLiteral("capabilities"), capabilities);
}

bool BspJson::setChips(const QVariantMap &chips)
{
    return setMember(QStringLiteral("chips"), chips);
}

bool BspJson::updateDependencies(const QList<std::shared_ptr<const ZelAssetRequest>> &requests)
{
    QVariantMap dependencies;
    // The member is rebuilt from scratch: each non-null request adds name to commit, and a later
    // request with the same name overwrites an earlier one.
    for (const std::shared_ptr<const ZelAssetRequest> &request : requests) {
        if (request)
            dependencies.insert(request->name(), request->commit());
    }
    return setMember(QStringLiteral("dependencies"), dependencies);
}

bool BspJson::setMinTools(const QString &version)
{
    return setMember(QStringLiteral("min_tools"), version);
}

bool BspJson::setTemplate(const QString &id, const QString &version)
{
    return setTemplateMembers(QStringLiteral("id"), id, QStringLiteral("version"), version);
}

bool BspJson::setRejectedTemplate(const QString &id, const QString &version)
{
    if (!setTemplateMembers(QStringLiteral("rejected-id"), id, QStringLiteral("rejected-version"), version))
        return false;
    // Saving here also writes every other change made since the last load or save.
    return save();
}

bool BspJson::props(QVariantMap &section)
{
    // Cleared first, so a document without "opt", or an "opt" without "props", gives an empty
    // section and true.
    section.clear();
    const auto opt = m_document.constFind(kOpt);
    if (opt == m_document.constEnd())
        return true;
    QVariantMap optMap;
    if (!toMap(*opt, optMap)) {
        reportMalformedSection(kOpt);
        return false;
    }
    const auto props = optMap.constFind(kProps);
    if (props == optMap.constEnd())
        return true;
    if (!toMap(*props, section)) {
        reportMalformedSection(kProps);
        return false;
    }
    return true;
}

void BspJson::storeProps(const QVariantMap &section)
{
    // Callers run props first, which fails on a non-map "opt", so here "opt" is a map or absent;
    // its other members are kept.
    QVariantMap opt = m_document.value(kOpt).toMap();
    opt.insert(kProps, section);
    m_document.insert(kOpt, opt);
}

void BspJson::reportMalformedSection(const QString &key)
{
    reportError(tr("File %1 did not have a properly-formatted %2 section.").arg(m_filePath, key));
}

void BspJson::reportError(const QString &text)
{
    if (m_errors)
        m_errors->add(QueryAPIError(4, text));
}

bool BspJson::setMember(const QString &key, const QVariant &value)
{
    QVariantMap section;
    if (!props(section))
        return false;
    section.insert(key, value);
    storeProps(section);
    return true;
}

bool BspJson::setTemplateMembers(const QString &idKey, const QString &id, const QString &versionKey,
                                 const QString &version)
{
    QVariantMap section;
    if (!props(section))
        return false;
    QVariantMap members;
    // The result is ignored: a non-map template member is replaced by a map of just the two new
    // keys, while an existing map keeps its other keys, so setting rejected values leaves id and
    // version in place.
    toMap(section.value(kTemplate), members);
    members.insert(idKey, id);
    members.insert(versionKey, version);
    section.insert(kTemplate, members);
    storeProps(section);
    return true;
}

} // namespace tessaly::zel::zelqueryapi
