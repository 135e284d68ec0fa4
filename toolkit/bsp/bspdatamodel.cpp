#include "toolkit/bsp/bspdatamodel.h"

#include "query/api/itooldb.h"
#include "query/api/manifestdb.h"
#include "toolkit/environment/kvappaccessors.h"

#include <QFileInfo>

#include <stdexcept>

namespace velden::config_toolkit {

using namespace tessaly::zel::zelqueryapi;

namespace {

[[noreturn]] void fail(const QString &message)
{
    throw std::runtime_error(message.toUtf8().toStdString());
}

bool isNumber(QStringView part)
{
    if (part.isEmpty())
        return false;
    for (const QChar c : part) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

/// Dot-separated parts left to right: numbers by value, other parts by text; a version that
/// is a prefix of the other comes first.
int compareVersions(const QString &a, const QString &b)
{
    const QList<QStringView> left = QStringView(a).split(QLatin1Char('.'));
    const QList<QStringView> right = QStringView(b).split(QLatin1Char('.'));
    for (qsizetype i = 0; i < left.size() && i < right.size(); ++i) {
        QStringView x = left.at(i);
        QStringView y = right.at(i);
        if (isNumber(x) && isNumber(y)) {
            while (x.size() > 1 && x.front() == QLatin1Char('0'))
                x = x.sliced(1);
            while (y.size() > 1 && y.front() == QLatin1Char('0'))
                y = y.sliced(1);
            if (x.size() != y.size())
                return x.size() < y.size() ? -1 : 1;
        }
        if (const int order = x.compare(y); order != 0)
            return order;
    }
    if (left.size() != right.size())
        return left.size() < right.size() ? -1 : 1;
    return a.compare(b);
}

} // namespace

BSPDataModel::BSPDataModel(QueryAPIErrorList &errors) : KvBspDataModelBase(errors) {}

BSPDataModel::~BSPDataModel() = default;

void BSPDataModel::setDeviceData(const QHash<QString, BspDeviceInfo> &devices,
                                 const QHash<QString, std::set<QString>> &nameSets)
{
    this->devices = devices;
    this->nameSets = nameSets;
}

void BSPDataModel::addTemplate(const QString &templateId, const QString &version, const QString &directory)
{
    templates[templateId].insert(version, QDir(directory));
}

std::shared_ptr<ManifestDb> BSPDataModel::manifestDatabase() const
{
    return appManifestDb();
}

std::shared_ptr<IToolDb> BSPDataModel::toolDatabase() const
{
    return appQueryEnv() ? appToolDb() : nullptr;
}

IOrvaneEnv *BSPDataModel::queryEnvironment() const
{
    return appQueryEnv();
}

void BSPDataModel::clearOwnData()
{
    devices.clear();
    nameSets.clear();
    templates.clear();
    instantiatedTemplates.clear();
}

QString BSPDataModel::templateIdForDevice(const QString &mpn)
{
    const QString primary = mpnList().isEmpty() ? QString() : primaryMpn();
    QString id;
    QString version;
    const bool ok = bspJson.templateInfo(id, version);
    if (mpn == primary) {
        if (!ok)
            fail(translated("Internal error: Invalid BSP props.json."));
        return id;
    }
    const auto record = devices.constFind(mpn);
    if (record == devices.cend())
        fail(translated("Device %1 not found.").arg(mpn));
    if (ok && id == devices.value(primary).alternativeTemplateId)
        return record->alternativeTemplateId;
    return record->templateId;
}

QString BSPDataModel::templateVersionFor(const QString &, const QString &templateId)
{
    const QMap<QString, QDir> versions = templates.value(templateId);
    QString id;
    QString version;
    if (bspJson.templateInfo(id, version) && id == templateId && versions.contains(version))
        return version;
    QString greatest;
    for (auto it = versions.cbegin(); it != versions.cend(); ++it) {
        if (greatest.isEmpty() || compareVersions(it.key(), greatest) > 0)
            greatest = it.key();
    }
    return greatest;
}

const TemplateJson::InstantiatedTemplate &BSPDataModel::instantiatedTemplate(const QString &mpn,
                                                                             const QString &templateId,
                                                                             const QString &version)
{
    const TemplateKey key{mpn, templateId, version};
    const auto cached = instantiatedTemplates.constFind(key);
    if (cached != instantiatedTemplates.cend())
        return *cached;
    const auto record = devices.constFind(mpn);
    if (record == devices.cend())
        fail(translated("Device %1 not found.").arg(mpn));
    const auto versions = templates.constFind(templateId);
    if (versions == templates.cend() || !versions->contains(version))
        fail(translated("Template %1 not loaded.").arg(templateId));
    const QDir dir = versions->value(version);
    TemplateJson::InstantiatedTemplate made =
        TemplateJson(dir.absoluteFilePath(QStringLiteral("props.json"))).instantiate(record->parameters);
    for (QString &source : made.files)
        source = dir.absoluteFilePath(source);
    for (QString &source : made.filesInit)
        source = dir.absoluteFilePath(source);
    for (QString &dependency : made.deps)
        dependency = dir.absoluteFilePath(dependency);
    return *instantiatedTemplates.insert(key, made);
}

void BSPDataModel::addTemplateHints()
{
    addError(translated("This most commonly happens when using an older BSP template."));
    addError(translated("Upgrading the BSP template will usually fix this."));
}

bool BSPDataModel::requireFile(const QString &path)
{
    if (QFileInfo::exists(path))
        return true;
    addError(translated("The file %1 did not exist.").arg(path));
    addTemplateHints();
    return false;
}

bool BSPDataModel::checkFileListSources(const BspFileMap &oldFiles, const BspFileMap &newFiles)
{
    for (const BspFileMap *files : {&oldFiles, &newFiles}) {
        for (const QString &source : *files) {
            if (!requireFile(source))
                return false;
        }
    }
    return true;
}

bool BSPDataModel::checkTemplateSources(const BspFileMap &oldFiles, const BspFileMap &newFiles)
{
    return checkFileListSources(oldFiles, newFiles);
}

std::set<QString> BSPDataModel::primaryDeviceNames()
{
    QString templateId;
    try {
        templateId = templateIdForDevice(primaryMpn());
    } catch (const std::runtime_error &) {
        return {};
    }
    const QString mpn = primaryMpn();
    const auto record = devices.constFind(mpn);
    if (record == devices.cend())
        return {};
    QList<QString> keys = record->setKeys;
    if (templateId == record->alternativeTemplateId && nameSets.contains(record->alternativeSetKey))
        keys = {record->alternativeSetKey};
    std::set<QString> names;
    for (const QString &key : std::as_const(keys)) {
        const auto set = nameSets.constFind(key);
        if (set != nameSets.cend())
            names.insert(set->cbegin(), set->cend());
    }
    return names;
}

bool BSPDataModel::templateQuestions(const QList<QString> &mpns, QList<BspQuestion> &questions)
{
    if (!checkQuestionMpns(mpns))
        return false;
    const QString &mpn = mpns.first();
    TemplateJson::InstantiatedTemplate made;
    try {
        const QString id = templateIdForDevice(mpn);
        made = instantiatedTemplate(mpn, id, templateVersionFor(mpn, id));
    } catch (const std::runtime_error &error) {
        addError(QString::fromUtf8(error.what()));
        addTemplateHints();
        return false;
    }
    appendQuestions(made.components, made.defines, questions);
    return true;
}

} // namespace velden::config_toolkit
