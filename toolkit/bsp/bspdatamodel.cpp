/*
 * Implements the package model for the configurator library on top of KvBspDataModelBase. Its
 * caller supplies device records, set names and template folders; from these it resolves each
 * device's template id and version, and it caches the template instantiated with each device's
 * parameters, with paths made absolute. The base-class steps for questions, creation, dependency
 * changes and device changes all go through templateIdForDevice, then templateVersionFor, then
 * instantiatedTemplate. Lookup failures are thrown as std::runtime_error and turned back into
 * error-list messages, usually followed by the template-upgrade hints.
 */
#include "toolkit/bsp/bspdatamodel.h"

#include "query/api/iorvaneenv.h"
#include "query/api/itooldb.h"
#include "query/api/manifestdb.h"
#include "query/core/assetpathlist.h"
#include "query/core/projects/zelassetrequest.h"
#include "toolkit/environment/kvappaccessors.h"

#include <QFileInfo>

#include <stdexcept>

namespace velden::config_toolkit {

using namespace tessaly::zel::zelqueryapi;

namespace {

[[noreturn]] void fail(const QString &message)
{
    // The message is encoded as UTF-8, and callers decode error.what() with QString::fromUtf8, so
    // non-ASCII text in translations survives the round trip.
    throw std::runtime_error(message.toUtf8().toStdString());
}

bool isNumber(QStringView part)
{
    // An empty part, as between the dots of "1..2", is compared as text.
    if (part.isEmpty())
        return false;
    // Only ASCII digits count, so a sign or other Unicode digits make the part text.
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
    // Example: "1.10" against "1.9": the first parts are equal; "10" and "9" are both numbers and
    // the longer one is greater, so the result is 1.
    const QList<QStringView> left = QStringView(a).split(QLatin1Char('.'));
    const QList<QStringView> right = QStringView(b).split(QLatin1Char('.'));
    for (qsizetype i = 0; i < left.size() && i < right.size(); ++i) {
        QStringView x = left.at(i);
        QStringView y = right.at(i);
        if (isNumber(x) && isNumber(y)) {
            // Leading zeros are removed but one digit is kept, so "007" becomes "7" and "000"
            // becomes "0"; numbers of equal length then compare by text as by value.
            while (x.size() > 1 && x.front() == QLatin1Char('0'))
                x = x.sliced(1);
            while (y.size() > 1 && y.front() == QLatin1Char('0'))
                y = y.sliced(1);
            if (x.size() != y.size())
                return x.size() < y.size() ? -1 : 1;
        }
        // For parts that are not both numbers this is a case-sensitive UTF-16 comparison, so "1.a"
        // comes after "1.2" because '2' sorts before 'a'.
        if (const int order = x.compare(y); order != 0)
            return order;
    }
    if (left.size() != right.size())
        return left.size() < right.size() ? -1 : 1;
    // When every part is equal by value, as with "1.02" and "1.2", the raw texts decide, so
    // different strings never compare equal; here "1.02" comes first.
    return a.compare(b);
}

} // namespace

BSPDataModel::BSPDataModel(QueryAPIErrorList &errors) : KvBspDataModelBase(errors) {}

BSPDataModel::~BSPDataModel() = default;

void BSPDataModel::setDeviceData(const QHash<QString, BspDeviceInfo> &devices,
                                 const QHash<QString, std::set<QString>> &nameSets)
{
    // Both tables are replaced, not merged, so devices and sets left out of this call are gone.
    this->devices = devices;
    this->nameSets = nameSets;
}

void BSPDataModel::addTemplate(const QString &templateId, const QString &version, const QString &directory)
{
    // The version map is created on the first version for an id; registering the same version
    // again replaces its folder.
    templates[templateId].insert(version, QDir(directory));
}

std::shared_ptr<ManifestDb> BSPDataModel::manifestDatabase() const
{
    return appManifestDb();
}

std::shared_ptr<IToolDb> BSPDataModel::toolDatabase() const
{
    // appToolDb is only asked for when a query environment exists; otherwise the result is null.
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
    // The instantiation cache is cleared too, so references returned by instantiatedTemplate
    // before this call must not be used afterwards.
    instantiatedTemplates.clear();
}

QString BSPDataModel::templateIdForDevice(const QString &mpn)
{
    // With no MPNs the primary is empty, so only an empty mpn takes the primary branch.
    const QString primary = mpnList().isEmpty() ? QString() : primaryMpn();
    QString id;
    QString version;
    const bool ok = bspJson.templateInfo(id, version);
    // The primary device uses the template recorded in props.json, not its device record.
    if (mpn == primary) {
        if (!ok)
            fail(translated("Internal error: Invalid BSP props.json."));
        return id;
    }
    const auto record = devices.constFind(mpn);
    if (record == devices.cend())
        fail(translated("Device %1 not found.").arg(mpn));
    // When the package is on the primary device's alternative template, the other device also gets
    // its alternative template, so both stay in the same family.
    if (ok && id == devices.value(primary).alternativeTemplateId)
        return record->alternativeTemplateId;
    return record->templateId;
}

QString BSPDataModel::templateVersionFor(const QString &, const QString &templateId)
{
    // An unregistered id gives an empty map, so the result is empty.
    const QMap<QString, QDir> versions = templates.value(templateId);
    QString id;
    QString version;
    if (bspJson.templateInfo(id, version) && id == templateId && versions.contains(version))
        return version;
    QString greatest;
    // The QMap orders versions as text, where "1.10" comes before "1.9", so the greatest is found
    // with compareVersions rather than taken from the map's last key.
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
    // The cache key includes the device, because the instantiation depends on the device's
    // parameters.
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
    // Files, init files and dependencies are made absolute against the template folder, so the
    // existence checks and later copies do not depend on the working directory.
    for (QString &source : made.files)
        source = dir.absoluteFilePath(source);
    for (QString &source : made.filesInit)
        source = dir.absoluteFilePath(source);
    for (QString &dependency : made.deps)
        dependency = dir.absoluteFilePath(dependency);
    // The returned reference points into the hash, and a later insert may move entries.
    return *instantiatedTemplates.insert(key, made);
}

void BSPDataModel::addTemplateHints()
{
    // Both hints are appended after the error that caused them.
    addError(translated("This most commonly happens when using an older BSP template."));
    addError(translated("Upgrading the BSP template will usually fix this."));
}

bool BSPDataModel::requireFile(const QString &path)
{
    if (QFileInfo::exists(path))
        return true;
    // Each missing file adds its own message followed by the two hints.
    addError(translated("The file %1 did not exist.").arg(path));
    addTemplateHints();
    return false;
}

bool BSPDataModel::checkFileListSources(const BspFileMap &oldFiles, const BspFileMap &newFiles)
{
    // The old sources are checked before the new ones, and the check stops at the first missing
    // file, so at most one file is reported.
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
        // A device or template that cannot be resolved gives an empty set instead of an error
        // message.
        templateId = templateIdForDevice(primaryMpn());
    } catch (const std::runtime_error &) {
        return {};
    }
    const QString mpn = primaryMpn();
    const auto record = devices.constFind(mpn);
    if (record == devices.cend())
        return {};
    QList<QString> keys = record->setKeys;
    // On the alternative template, the alternative set replaces all of the device's usual sets,
    // but only if that set is known; otherwise the usual sets are kept.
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
    // Only the first MPN decides the template; the other MPNs are only passed to
    // checkQuestionMpns.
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

bool BSPDataModel::creationTemplate(const QString &mpn, const QString &templateId, const QString &templateVersion,
                                    BspFileMap &filesInit, QStringList &deps)
{
    try {
        // The outputs are assigned only after instantiation succeeds, so a failure leaves them
        // untouched.
        const TemplateJson::InstantiatedTemplate &made = instantiatedTemplate(mpn, templateId, templateVersion);
        filesInit = made.filesInit;
        deps = made.deps;
    } catch (const std::runtime_error &error) {
        addError(QString::fromUtf8(error.what()));
        // Creation reports that the device cannot be used instead of adding the upgrade hints.
        addError(translated("This MPN cannot be used to create a BSP."));
        return false;
    }
    return true;
}

BspAssetRequests BSPDataModel::dependenciesAfterDeviceChange(const QString &oldMpn, const QString &newMpn,
                                                             BspAssetRequests current, const QString &templateId,
                                                             const QString &templateVersion)
{
    // Without a manifest database the requests come back unchanged and nothing is resolved.
    if (!checkManifestDatabase())
        return current;
    QStringList oldFiles;
    QStringList newFiles;
    try {
        const QString oldId = templateIdForDevice(oldMpn);
        // The old device always uses the version this package selects for it; only the new side
        // accepts a given id or version.
        oldFiles = instantiatedTemplate(oldMpn, oldId, templateVersionFor(oldMpn, oldId)).deps;
        const QString newId = templateId.isEmpty() ? templateIdForDevice(newMpn) : templateId;
        const QString newVersion = templateVersion.isEmpty() ? templateVersionFor(newMpn, newId) : templateVersion;
        newFiles = instantiatedTemplate(newMpn, newId, newVersion).deps;
    } catch (const std::runtime_error &error) {
        addError(QString::fromUtf8(error.what()));
        addTemplateHints();
        // On any failure the caller gets its own list back unchanged.
        return current;
    }
    return changedDependencies(oldFiles, newFiles, std::move(current));
}

bool BSPDataModel::changeDevice(const QString &newMpn, const QString &additionalDevice,
                                const QMap<QString, QList<QString>> &variableValues, const QList<QString> &filter,
                                const QList<QString> &removedCapabilities, const QList<QString> &addedCapabilities,
                                bool ignoreCurrentTemplate, QString templateId, QString templateVersion)
{
    if (!checkLoaded() || !checkIdle())
        return false;
    // The device is checked before anything is resolved or read.
    if (!devices.contains(newMpn)) {
        addError(translated("Internal error: Migration map did not contain %1.").arg(newMpn));
        return false;
    }
    QList<BspQuestion> oldQuestions;
    BspFileMap oldChosenFiles;
    // The current choices are read before any change, because the values they offer decide which
    // choices are kept below.
    if (!currentChoices(ignoreCurrentTemplate, oldQuestions, oldChosenFiles))
        return false;

    TemplateJson::InstantiatedTemplate oldTemplate;
    TemplateJson::InstantiatedTemplate newTemplate;
    try {
        // Only a derived id is checked for registration here; a given id is checked when
        // instantiatedTemplate throws "not loaded".
        if (templateId.isEmpty()) {
            templateId = templateIdForDevice(newMpn);
            const auto versions = templates.constFind(templateId);
            if (versions == templates.cend()) {
                addError(translated("Internal error: Template %1 has not been loaded.").arg(templateId));
                return false;
            }
            if (!templateVersion.isEmpty() && !versions->contains(templateVersion)) {
                addError(translated("Internal error: Template %1 has been loaded, but version %2 has not.")
                             .arg(templateId, templateVersion));
                return false;
            }
        }
        if (templateVersion.isEmpty())
            templateVersion = templateVersionFor(newMpn, templateId);
        // With ignoreCurrentTemplate the old template stays empty, so the old files are only those
        // chosen by the current options.
        if (!ignoreCurrentTemplate) {
            const QString primary = primaryMpn();
            const QString primaryId = templateIdForDevice(primary);
            // The instantiations are copied, not held by reference, because the next
            // instantiatedTemplate call may insert into the cache and move its entries.
            oldTemplate = instantiatedTemplate(primary, primaryId, templateVersionFor(primary, primaryId));
        }
        newTemplate = instantiatedTemplate(newMpn, templateId, templateVersion);
    } catch (const std::runtime_error &error) {
        addError(QString::fromUtf8(error.what()));
        addTemplateHints();
        return false;
    }

    BspFileMap oldFiles = oldTemplate.files;
    oldFiles.insert(oldChosenFiles);
    QList<QString> newDevices{newMpn};
    if (!additionalDevice.isEmpty())
        newDevices.append(additionalDevice);
    QList<BspQuestion> newQuestions;
    if (!changeQuestions(newDevices, newQuestions))
        return false;
    // A choice the current template offered and the new one does not is dropped.
    const auto keptChoices = [&](QList<QString> values) {
        values.removeIf([&](const QString &value) {
            return questionsOfferOption(value, oldQuestions) && !questionsOfferOption(value, newQuestions);
        });
        return values;
    };
    const QList<QString> components = keptChoices(bspComponents());
    const QList<QString> defines = keptChoices(bspDefines());
    BspFileMap newFiles = newTemplate.files;
    // The files the new questions select for the package's current components and defines are
    // added to the new template's own files.
    newFiles.insert(selectedOptionFiles(newQuestions, bspComponents(), bspDefines()));
    // All sources are checked before any file is edited, so a missing file fails the change with
    // nothing written.
    if (!checkFileListSources(oldFiles, newFiles))
        return false;

    configuratorFilter = filter;
    const auto edits = [&] {
        // The setters run in order and stop at the first one that fails.
        return setBspComponents(components) && setBspDefines(defines) && setMakefileVariables(variableValues);
    };
    if (!editMakefileThenDesign(edits, newMpn, additionalDevice))
        return false;
    // Template files are swapped only after the makefile and design edits succeed.
    if (!updateFilesFromTemplate(oldFiles, newFiles, newMpn))
        return false;
    QList<QString> capabilities;
    if (!changedCapabilities(removedCapabilities, addedCapabilities, capabilities))
        return false;
    // props.json is saved only when both setters succeed.
    return bspJson.setCapabilities(capabilities) && bspJson.setTemplate(templateId, templateVersion) && bspJson.save();
}

bool BSPDataModel::setDeviceSupportLibraries(const QString &directory, const QList<QString> &directories)
{
    // These names are built once and shared by all calls.
    static const QString props = QStringLiteral("props.json");
    static const QString support = QStringLiteral("devicesupport.xml");
    // An empty folder list keeps the libraries recorded earlier and leaves the environment
    // variable as it is.
    if (!directories.isEmpty()) {
        QStringList files;
        const QDir own(directory);
        // The folder's own props.json, if present, comes first in the list.
        if (own.exists(props))
            files.append(own.absoluteFilePath(props));
        for (const QString &entry : directories) {
            const QDir library(entry);
            // A props.json takes precedence over a devicesupport.xml in the same folder.
            if (library.exists(props)) {
                files.append(library.absoluteFilePath(props));
            } else if (library.exists(support)) {
                files.append(library.absoluteFilePath(support));
            } else {
                // A folder with neither file fails the call before anything is recorded.
                addError(tr("Directory %1 contained neither %2 nor %3").arg(entry, props, support));
                return false;
            }
        }
        deviceSupportLibraries = files.join(QLatin1Char(','));
        IOrvaneEnv *env = appQueryEnv();
        // The environment's logger is passed only when an environment exists.
        setDeviceLibraryPathsEnv(files, env ? env->queryLogger() : nullptr);
    }
    // With no package loaded there are no design files to scan again.
    if (bspName.isEmpty())
        return true;
    return scanDesignFiles(mpnList());
}

} // namespace velden::config_toolkit
