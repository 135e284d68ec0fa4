#pragma once

#include "query/core/projects/bspjson.h"
#include "toolkit/bsp/bsprecords.h"
#include "toolkit/bsp/kvbspmakefiletext.h"

#include <QDir>
#include <QIODevice>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QFile;

namespace tessaly::zel::zelqueryapi {
class IOrvaneEnv;
class IToolDb;
class ManifestDb;
class Program;
class ProgramRunner;
class QueryAPIErrorList;
class ZelAssetRequest;
} // namespace tessaly::zel::zelqueryapi

namespace velden::config_toolkit {

/// The asset requests of a package's dependencies.
using BspAssetRequests = QList<std::shared_ptr<const tessaly::zel::zelqueryapi::ZelAssetRequest>>;

/// What the configurator library's and the query layer's package models share: the package
/// folder, its makefile read, checked, edited and written back, the configurators' macro values
/// and the design-file scan. The two models differ only where the hooks below say.
class KvBspDataModelBase : public QObject
{
    Q_OBJECT

public:
    ~KvBspDataModelBase() override;

    /// Returns the model to the not loaded state; the folder, line break, dependency folder name,
    /// properties document and runner stay.
    void clear();

    /// Loads the package folder ("TARGET_" and its name); with an asset id and a commit it also
    /// finishes the download of that asset first. True when loaded and its design files scanned.
    bool loadBsp(const QDir &directory, const QString &assetId, const QString &commit);
    bool finishBspDownload(const QString &assetId, const QString &commit);
    /// Loads the folder without scan and without rewriting DEVICE; a held package is cleared first.
    bool loadBspForEdit(const QString &path);
    /// Reads "bsp.mk" into the lines and assignments, then checks it (and with normalizeDevice
    /// rewrites DEVICE and ADDITIONAL_DEVICES from MPN_LIST where DEVICE is not one value).
    bool readMakefile(bool normalizeDevice);

    QList<QString> makefileValues(const QString &name);
    /// MPN_LIST, else DEVICE followed by ADDITIONAL_DEVICES.
    QList<QString> mpnList();
    /// The first value of the first DEVICE assignment, as stored; valid until the next edit.
    const QString &device();
    QString primaryMpn();
    QList<QString> additionalDevices();
    QList<QString> bspComponents();
    QList<QString> bspDefines();
    /// Adds the values to the variable's first unconditional assignment (a new ":=" line when
    /// the variable has none); in memory only.
    void appendMakefileValues(QString name, QList<QString> values);

    /// Opens "bsp.mk" for reading; the caller tests isOpen (the reason is in the error list).
    std::shared_ptr<QFile> openMakefile(QIODevice::OpenMode mode);
    /// Writes the lines back to "bsp.mk" through the checked writer (a temporary file renamed
    /// over it, no link there, every byte stored); a failure leaves the old file as it was.
    bool writeMakefile();
    /// Gives the variable these values (none removes it) and writes the makefile.
    bool setMakefileVariable(QString name, QList<QString> values);
    bool setMakefileVariables(const QMap<QString, QList<QString>> &variableValues);
    bool setBspComponents(const QList<QString> &values);
    bool setBspDefines(const QList<QString> &values);

    /// The pseudo-variable values of a configurator's command line.
    QMap<QString, QString> configuratorMacroValues(const QString &argumentText, const QString &designFile,
                                                   const QList<QString> &mpns) const;

    /// Finds the "design.*" files below the package and records the configurators for them.
    bool scanDesignFiles(QList<QString> mpns);
    bool recordConfigurators(const QList<QString> &mpns, const QList<QString> &filter,
                             const QMap<QString, QList<QString>> &files, BSPConfiguratorMap &configurators,
                             BSPConfiguratorMap &creatableConfigurators);
    bool removeDesignFile(const QString &path);
    /// One value of the "chips" object of "props.json"; empty when absent.
    QString chip(const QString &key);

    /// Starts the Open profile of the configurator with that short name and returns while it
    /// runs; its output and end arrive through the model's signals. False when nothing started.
    bool runConfigurator(const QString &shortName);

    /// Replaces the package files that the old sources gave by those of the new sources; an
    /// edited file gets a complete ".bak" backup before it is touched, or is left alone. A file
    /// with a replacement is written over through the checked writer, never removed first, so a
    /// write that fails keeps it as it was.
    bool updateFilesFromTemplate(BspFileMap oldFiles, BspFileMap newFiles, const QString &mpn);
    /// The whole file as UTF-8 text, read in text mode; empty when it cannot be read (also when
    /// it is no regular file or larger than a template file may be).
    QString readTextFile(const QString &path) const;
    /// Writes the template file to the destination (below the package folder) with every
    /// "$$TARGET_MPN$$" replaced, through the checked writer.
    bool copyTemplateFile(const QString &source, const QString &destination, const QString &mpn);

    /// The files the chosen components and defines bring in; a later option wins a destination.
    static BspFileMap selectedOptionFiles(QList<BspQuestion> questions, QList<QString> components,
                                          QList<QString> defines);
    static bool questionsOfferOption(QString name, QList<BspQuestion> questions);
    /// Records one answer per question in BSP_COMPONENTS or BSP_DEFINES, brings in the chosen
    /// options' files and writes the makefile.
    bool setQuestionAnswers(const QList<BspQuestion> &questions, const QList<QString> &answers);

    /// Makes the package folder "TARGET_" + name in the parent for one MPN: the template's
    /// initial files with the MPN in place, its dependencies as request files in "deps/", and
    /// "props.json" with the minimum tools version and the template. The folder and what was
    /// written stay on disk after a failure.
    bool createBsp(const QString &name, const QDir &parentDir, const QString &mpn, const QString &minTools,
                   const QString &templateId, const QString &templateVersion);
    /// The requests of the request files that could be read, in the order of the paths.
    QList<std::shared_ptr<tessaly::zel::zelqueryapi::ZelAssetRequest>> readAssetRequestFiles(const QList<QString> &paths);
    /// Removes from both lists the requests they share, each element paired at most once.
    template <typename Request>
    static void removeCommonRequests(QList<std::shared_ptr<Request>> &first, QList<std::shared_ptr<Request>> &second);

    /// Runs the configurator's command-line variant on the package's design file for the new
    /// devices and waits for it; true without a run when the package has no configurator.
    bool changeDesignDevices(const QString &mpn, const QString &additionalDevice);

    /// Writes the capability list of "props.json" and saves it.
    bool setCapabilities(const QList<QString> &capabilities);
    /// Writes one entry of the "chips" object of "props.json" and saves it.
    bool setChip(const QString &key, const QString &value);
    /// Replaces the package's dependencies: request files of dropped ones deleted, of added ones
    /// written, and the list recorded in "props.json".
    bool setDependencies(BspAssetRequests requests);

signals:
    void standardOutReady(QString text);
    void standardErrorReady(QString text);
    void runnerFinished(bool success);
    void designFilesChanged();
    void errorDetected();

protected:
    explicit KvBspDataModelBase(tessaly::zel::zelqueryapi::QueryAPIErrorList &errors);

    /// The manifest database and the tools database of the model's environment; empty without one.
    virtual std::shared_ptr<tessaly::zel::zelqueryapi::ManifestDb> manifestDatabase() const = 0;
    virtual std::shared_ptr<tessaly::zel::zelqueryapi::IToolDb> toolDatabase() const = 0;
    /// The query environment a finished download is prepared in; null without one.
    virtual tessaly::zel::zelqueryapi::IOrvaneEnv *queryEnvironment() const = 0;
    /// Whether loadBspForEdit writes the dependency section of "props.json" back.
    virtual bool savesDependenciesOnEdit() const = 0;
    /// Empties the model's own data at the start of clear().
    virtual void clearOwnData() = 0;
    /// Checks the sources of a template file update before anything is changed.
    virtual bool checkTemplateSources(const BspFileMap &oldFiles, const BspFileMap &newFiles);
    /// The readable path of a source of a file map.
    virtual QString templateSourcePath(const QString &source) const { return source; }
    /// Whether a failed file update ends the recording of answers, or a creation, at once.
    virtual bool stopsAtFailedFileUpdate() const { return true; }
    /// The initial files and the dependency request files the template gives a new package for
    /// the MPN; false, with the messages added, when the template cannot give them.
    virtual bool creationTemplate(const QString &mpn, const QString &templateId, const QString &templateVersion,
                                  BspFileMap &filesInit, QStringList &deps) = 0;
    /// Whether a creation records the (empty) dependency list in "props.json".
    virtual bool recordsDependenciesOnCreate() const = 0;

    /// Appends the component sets, then the define sets, of the first MPN's template.
    virtual bool templateQuestions(const QList<QString> &mpns, QList<BspQuestion> &questions) = 0;

    /// The questions of a device change; false, with the closing message, when there are none.
    bool changeQuestions(const QList<QString> &mpns, QList<BspQuestion> &questions);
    /// The current template's questions and the files its chosen options bring; both empty
    /// when the current template is ignored.
    bool currentChoices(bool ignoreCurrentTemplate, QList<BspQuestion> &questions, BspFileMap &chosenFiles);
    /// The makefile edits, then the design file's device change; when either fails the makefile
    /// is put back as it was and written.
    bool editMakefileThenDesign(const std::function<bool()> &edits, const QString &mpn,
                                const QString &additionalDevice);
    /// The capabilities of "props.json" without the removed ones (every occurrence), with the
    /// added ones appended, sorted case-sensitively; false when they cannot be read.
    bool changedCapabilities(const QList<QString> &removed, const QList<QString> &added, QList<QString> &capabilities);
    /// What both models do with the dependency request files of the old and the new template:
    /// drops from the list the requests only the old one needs and appends, latest-locked in
    /// "deps/", those only the new one needs.
    BspAssetRequests changedDependencies(const QStringList &oldFiles, const QStringList &newFiles,
                                         BspAssetRequests current);
    /// False, with an error, when the model's environment has no manifest database.
    bool checkManifestDatabase();

    /// The state checks; each adds its message and returns false when the state is wrong.
    bool checkLoaded();
    bool checkIdle();
    void addError(const QString &text);
    /// The folder of the package's design file, the package folder until a scan found one.
    QDir designDirectory() const;
    void addWarning(const QString &text);
    /// The model's messages are translated in the context of QObject.
    static QString translated(const char *text);
    /// The checks before questions are listed: loaded, and at least one MPN.
    bool checkQuestionMpns(const QList<QString> &mpns);
    /// Appends the component sets, then the define sets, as unanswered questions.
    static void appendQuestions(const QList<KvTemplateOptionSet> &components, const QList<KvTemplateOptionSet> &defines,
                                QList<BspQuestion> &questions);
    /// The absolute path of a destination below the package folder; empty, with an error,
    /// when its cleaned path, or its nearest existing part with links resolved, lies outside
    /// the package folder.
    QString packagePath(const QString &destination);

    tessaly::zel::zelqueryapi::QueryAPIErrorList *errors;
    tessaly::zel::zelqueryapi::BspJson bspJson;
    QString deviceSupportLibraries;
    QDir bspDir;
    QDir designDir;
    QString bspName;
    QList<QString> makefileLines;
    QString makefileLineBreak;
    QString depsDirName;
    QMap<QString, QList<MakefileAssignment>> makefileVariables;
    QList<std::shared_ptr<const tessaly::zel::zelqueryapi::ZelAssetRequest>> assetRequests;
    QList<QString> configuratorFilter;
    std::shared_ptr<tessaly::zel::zelqueryapi::ProgramRunner> runner;
    BSPConfiguratorMap configurators;
    BSPConfiguratorMap creatableConfigurators;

private slots:
    void standardOutReadySlot(std::shared_ptr<const tessaly::zel::zelqueryapi::Program> program, QString text);
    void standardErrorReadySlot(std::shared_ptr<const tessaly::zel::zelqueryapi::Program> program, QString text);
    void runnerFinishedSlot(std::shared_ptr<const tessaly::zel::zelqueryapi::Program> program, bool success);

private:
    /// Writes the file's bytes complete to its ".bak" beside it; false with an error otherwise.
    bool writeBackup(const QString &path);
    /// readTextFile that tells a file it refuses (a pipe, a device, too large) from a missing one:
    /// the refusal names the file and the reason, empty when the file was read or is missing.
    QString readTextFile(const QString &path, QString &refusal) const;
    /// False, with an error, when the folder "deps_dir" names lies outside the package folder,
    /// as written or through a link.
    bool checkDependencyFolder();
    /// What a write needs besides the lines: each read line's terminator and the encoding.
    KvMakefileText lineLayout() const;
    /// The package's "design.*" files (any case), in the order of one walk of the tree.
    QStringList listPackageFiles() const;
    /// One walk of the tree giving both the ".zelx" files (hidden ones too) and the design files
    /// that listPackageFiles would give.
    void listZelxAndDesignFiles(QStringList &zelxFiles, QStringList &designFiles) const;
    bool recordDesignFiles(const QStringList &paths, const QList<QString> &mpns);
    void removeMakefileLine(int index);
    void appendMakefileLine(const QString &line);

    QList<QString> m_lineEnds;
    bool m_utf8 = true;
    bool m_byteOrderMark = false;
    bool m_designFileFound = false;
};

template <typename Request>
void KvBspDataModelBase::removeCommonRequests(QList<std::shared_ptr<Request>> &first,
                                             QList<std::shared_ptr<Request>> &second)
{
    for (qsizetype i = 0; i < first.size();) {
        qsizetype match = -1;
        for (qsizetype j = 0; j < second.size(); ++j) {
            if (first.at(i) && second.at(j) && first.at(i)->matches(*second.at(j))) {
                match = j;
                break;
            }
        }
        if (match < 0) {
            ++i;
            continue;
        }
        first.removeAt(i);
        second.removeAt(match);
    }
}

} // namespace velden::config_toolkit
