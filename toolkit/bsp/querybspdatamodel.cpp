/*
 * Implements the query layer's package model on KvBspDataModelBase: the databases come from the
 * query environment when one is given, and all template work goes through a single TemplateJson
 * read from "props.json" of the template folder. setTemplateData, directly or through
 * setDeviceSupportLibraries, must run before the template-based calls. Until then instantiateFor
 * records "No template data was set." and its callers return false or their input unchanged. The
 * engine's std::runtime_error texts become entries of the error list. The map deviceParameters,
 * keyed by MPN, supplies every instantiation.
 */
#include "toolkit/bsp/querybspdatamodel.h"

#include "query/api/iorvaneenv.h"
#include "query/api/itooldb.h"
#include "query/api/manifestdb.h"

#include <stdexcept>

namespace tessaly::zel::zelqueryapi {

using velden::config_toolkit::BspFileMap;

BSPDataModel::BSPDataModel(QueryAPIErrorList &errors, IOrvaneEnv *env)
    : KvBspDataModelBase(errors), env(env), templateDir(QString())
{
}

BSPDataModel::~BSPDataModel() = default;

std::shared_ptr<ManifestDb> BSPDataModel::manifestDatabase() const
{
    // With no environment there is no database to hand out.
    return env ? env->manifestDb() : nullptr;
}

std::shared_ptr<IToolDb> BSPDataModel::toolDatabase() const
{
    return env ? env->toolDb() : nullptr;
}

bool BSPDataModel::templateQuestions(const QList<QString> &mpns, QList<BspQuestion> &questions)
{
    // Only the first MPN's parameters select the leaf. Passing addEntry false means asking about
    // an unknown MPN adds no empty parameter entry; it instantiates with empty parameters, which
    // fails at the first branch node unless the root is a leaf.
    if (!checkQuestionMpns(mpns))
        return false;
    TemplateJson::InstantiatedTemplate made;
    if (!instantiateFor(mpns.first(), made, false))
        return false;
    appendQuestions(made.components, made.defines, questions);
    return true;
}

void BSPDataModel::clearOwnData()
{
    // After this every template call fails with "No template data was set." until setTemplateData
    // runs again.
    deviceParameters.clear();
    templateJson.reset();
}

bool BSPDataModel::instantiateFor(const QString &mpn, TemplateJson::InstantiatedTemplate &made, bool addEntry)
{
    if (!templateJson) {
        addError(translated("No template data was set."));
        return false;
    }
    try {
        // QMap::operator[] inserts an empty hash for an unknown MPN, while value() does not.
        // Either way an MPN without parameters reaches selectLeaf with an empty hash and fails
        // with "Device did not contain parameter" at the first branch node.
        made = templateJson->instantiate(addEntry ? deviceParameters[mpn] : deviceParameters.value(mpn));
    } catch (const std::runtime_error &error) {
        // The shared template helpers put the translated message into what() as UTF-8.
        addError(QString::fromUtf8(error.what()));
        return false;
    }
    return true;
}

// Template id and version are ignored, since the model holds exactly one template document.
bool BSPDataModel::creationTemplate(const QString &mpn, const QString &, const QString &,
                                    velden::config_toolkit::BspFileMap &filesInit, QStringList &deps)
{
    TemplateJson::InstantiatedTemplate made;
    if (!instantiateFor(mpn, made))
        return false;
    filesInit = made.filesInit;
    deps = made.deps;
    return true;
}

velden::config_toolkit::BspAssetRequests BSPDataModel::dependenciesAfterDeviceChange(
    const QString &oldMpn, const QString &newMpn, velden::config_toolkit::BspAssetRequests current)
{
    TemplateJson::InstantiatedTemplate oldTemplate;
    TemplateJson::InstantiatedTemplate newTemplate;
    // Short-circuiting returns the current requests untouched as soon as the manifest check or
    // either instantiation fails, with the failing step's error recorded.
    if (!checkManifestDatabase() || !instantiateFor(oldMpn, oldTemplate) || !instantiateFor(newMpn, newTemplate))
        return current;
    return changedDependencies(oldTemplate.deps, newTemplate.deps, std::move(current));
}

bool BSPDataModel::changeDevice(const QString &newMpn, const QString &additionalDevice,
                                const QMap<QString, QList<QString>> &variableValues, const QList<QString> &filter,
                                const QList<QString> &removedCapabilities, const QList<QString> &addedCapabilities,
                                bool ignoreCurrentTemplate)
{
    if (!checkLoaded() || !checkIdle())
        return false;
    QList<BspQuestion> oldQuestions;
    BspFileMap oldChosenFiles;
    if (!currentChoices(ignoreCurrentTemplate, oldQuestions, oldChosenFiles))
        return false;
    TemplateJson::InstantiatedTemplate oldTemplate;
    TemplateJson::InstantiatedTemplate newTemplate;
    // With ignoreCurrentTemplate the old template stays empty, so only previously chosen option
    // files count as old. Both instantiations run before the makefile is edited, so a failure here
    // leaves the makefile as it was.
    if ((!ignoreCurrentTemplate && !instantiateFor(primaryMpn(), oldTemplate)) || !instantiateFor(newMpn, newTemplate))
        return false;

    configuratorFilter = filter;
    if (!editMakefileThenDesign([&] { return setMakefileVariables(variableValues); }, newMpn, additionalDevice))
        return false;
    BspFileMap oldFiles = oldTemplate.files;
    // QHash::insert of a whole hash replaces equal keys, so a chosen option's file wins over the
    // template's file for the same destination.
    oldFiles.insert(oldChosenFiles);
    // The questions of the MPN list as the makefile now records it.
    QList<BspQuestion> newQuestions;
    if (!changeQuestions(mpnList(), newQuestions))
        return false;
    BspFileMap newFiles = newTemplate.files;
    // Built the same way as the old map, from the new template and the answers to the rebuilt
    // questions.
    newFiles.insert(selectedOptionFiles(newQuestions, bspComponents(), bspDefines()));
    updateFilesFromTemplate(oldFiles, newFiles, newMpn);
    QList<QString> capabilities;
    if (!changedCapabilities(removedCapabilities, addedCapabilities, capabilities))
        return false;
    // The file is saved only when setting the capabilities succeeded.
    return bspJson.setCapabilities(capabilities) && bspJson.save();
}

bool BSPDataModel::setDeviceSupportLibraries(const QString &directory, const QString &templateDirectory,
                                             const QString &qvkDirectory,
                                             const QMap<QString, QHash<QString, QString>> &deviceParameters)
{
    static const QString props = QStringLiteral("props.json");
    static const QString support = QStringLiteral("devicesupport.xml");
    // An empty QVK folder leaves deviceSupportLibraries as it was. A QVK holding props.json gives
    // "<directory>/props.json,<qvk>/props.json"; one holding only devicesupport.xml gives that
    // single path.
    if (!qvkDirectory.isEmpty()) {
        const QDir qvk(qvkDirectory);
        if (qvk.exists(props)) {
            deviceSupportLibraries = QDir(directory).absoluteFilePath(props) + QLatin1Char(',')
                                     + qvk.absoluteFilePath(props);
        } else if (qvk.exists(support)) {
            deviceSupportLibraries = qvk.absoluteFilePath(support);
        } else {
            addError(tr("QVK contained neither %1 nor %2").arg(props, support));
            return false;
        }
    }
    const bool ok = setTemplateData(templateDirectory, deviceParameters);
    // With no package loaded there is nothing to scan; otherwise the scan runs only after a
    // successful read, through the short-circuit of &&.
    if (bspName.isEmpty())
        return ok;
    return ok && scanDesignFiles(mpnList());
}

bool BSPDataModel::setTemplateData(const QString &templateDirectory,
                                   const QMap<QString, QHash<QString, QString>> &deviceParameters)
{
    // Parameters and folder are replaced before the read, so a failed read keeps the previous
    // document but pairs it with the new parameters and folder.
    this->deviceParameters = deviceParameters;
    templateDir = QDir(templateDirectory);
    try {
        templateJson = std::make_shared<const TemplateJson>(templateDir.absoluteFilePath(QStringLiteral("props.json")));
    } catch (const std::runtime_error &error) {
        addError(QString::fromUtf8(error.what()));
        return false;
    }
    return true;
}

} // namespace tessaly::zel::zelqueryapi
