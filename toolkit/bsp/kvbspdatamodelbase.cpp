#include "toolkit/bsp/kvbspdatamodelbase.h"

#include "query/api/assetrequest.h"
#include "query/api/iorvaneenv.h"
#include "query/api/itooldb.h"
#include "query/api/manifestdb.h"
#include "query/api/program.h"
#include "query/api/programrunner.h"
#include "query/api/queryapierrorlist.h"
#include "query/api/runner.h"
#include "query/core/manifestdb/latestlockmgr.h"
#include "query/core/manifestdb/manifestgroup.h"
#include "query/core/pathhelpers.h"
#include "query/core/projects/zelassetrequest.h"
#include "query/core/projects/zelbspinstance.h"
#include "toolkit/bsp/kvbspinputbound.h"
#include "toolkit/bsp/kvbsppaths.h"
#include "toolkit/core/kvcheckedwriter.h"
#include "toolkit/core/kvinputfile.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimer>

namespace velden::config_toolkit {

using namespace tessaly::zel::zelqueryapi;

namespace {

// Package folders carry this prefix in their name, and bspName is the rest of the name:
// "TARGET_KIT1" loads as "KIT1". Each of these static locals is built once, on the first call.
const QString &targetPrefix()
{
    static const QString prefix = QStringLiteral("TARGET_");
    return prefix;
}

const QString &makefileName()
{
    static const QString name = QStringLiteral("bsp.mk");
    return name;
}

const QString &propsName()
{
    static const QString name = QStringLiteral("props.json");
    return name;
}

/// The model's messages are translated in the context of QObject.
QString qtr(const char *text)
{
    // All user-facing messages of the model pass through here, so they share one translation
    // context.
    return QCoreApplication::translate("QObject", text);
}

const QString &pinwrightCliId()
{
    static const QString id = QStringLiteral("pinwright-cli");
    return id;
}

const QString &depsFolderName()
{
    static const QString name = QStringLiteral("deps/");
    return name;
}

/// A name that makes exactly one folder inside its parent.
bool isPlainFolderName(const QString &name)
{
    // Refuses the empty name, "." and "..", and any name with a "/", so "a/b" or "../x" cannot
    // make a folder other than a direct child.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
           && !name.contains(QLatin1Char('/'));
}

const QRegularExpression &findFileExpression()
{
    // Matches "$$FINDFILE:a:b:c$$" with three colon-free fields; configuratorMacroValues uses only
    // the first field.
    static const QRegularExpression expression(QStringLiteral("\\$\\$FINDFILE:([^:]*):([^:]*):([^:]*)\\$\\$"));
    return expression;
}

const QRegularExpression &configArgsExpression()
{
    // Matches "$$CFGARGS:…$$" with six colon-free fields; configuratorMacroValues uses only fields
    // two to five.
    static const QRegularExpression expression(
        QStringLiteral("\\$\\$CFGARGS:([^:]*):([^:]*):([^:]*):([^:]*):([^:]*):([^:]*)\\$\\$"));
    return expression;
}

QString fileInFolder(const QDir &folder, const QString &name)
{
    // An empty name stands for the folder itself, so a missing field still gives an absolute path.
    return name.isEmpty() ? folder.absolutePath() : folder.absoluteFilePath(name);
}

} // namespace

// bspJson reports into the same error list as the model. Both folders start from an empty path,
// which QDir treats as the current directory until a load sets them.
KvBspDataModelBase::KvBspDataModelBase(QueryAPIErrorList &errors)
    : errors(&errors), bspJson(&errors), bspDir(QString()), designDir(QString())
{
}

KvBspDataModelBase::~KvBspDataModelBase() = default;

void KvBspDataModelBase::addError(const QString &text)
{
    errors->add(QueryAPIError(4, text));
}

void KvBspDataModelBase::addWarning(const QString &text)
{
    errors->add(QueryAPIError(3, text));
}

// Adds at most one error: "must be loaded" takes precedence over "no MPNs".
bool KvBspDataModelBase::checkQuestionMpns(const QList<QString> &mpns)
{
    if (!checkLoaded())
        return false;
    if (mpns.isEmpty()) {
        addError(qtr("No MPNs specified."));
        return false;
    }
    return true;
}

QString KvBspDataModelBase::translated(const char *text)
{
    return qtr(text);
}

// Component sets come before define sets, in their given order, and every question starts with an
// empty answer.
void KvBspDataModelBase::appendQuestions(const QList<KvTemplateOptionSet> &components,
                                         const QList<KvTemplateOptionSet> &defines, QList<BspQuestion> &questions)
{
    for (const QList<KvTemplateOptionSet> *sets : {&components, &defines}) {
        for (const KvTemplateOptionSet &set : *sets)
            questions.append(BspQuestion{set, QString()});
    }
}

bool KvBspDataModelBase::checkLoaded()
{
    // A non-empty bspName is the model's only "loaded" flag; every load and create path sets it,
    // and clear() empties it.
    if (!bspName.isEmpty())
        return true;
    addError(qtr("The BSP must be loaded first."));
    return false;
}

bool KvBspDataModelBase::checkIdle()
{
    // runner is non-null while a configurator or a device change is running. At such a time the
    // model refuses a second run.
    if (!runner)
        return true;
    addError(qtr("Please wait while the current operation completes."));
    return false;
}

QDir KvBspDataModelBase::designDirectory() const
{
    // designDir counts only once a "design.velden" has been recorded; until then the package
    // folder serves as the design folder.
    return m_designFileFound ? designDir : bspDir;
}

void KvBspDataModelBase::clear()
{
    // bspDir, designDir, m_designFileFound, depsDirName and the contents of bspJson are not reset
    // here; the next load sets the ones it needs.
    clearOwnData();
    bspName.clear();
    deviceSupportLibraries.clear();
    makefileLines.clear();
    m_lineEnds.clear();
    makefileVariables.clear();
    assetRequests.clear();
    configuratorFilter.clear();
    configurators.clear();
    creatableConfigurators.clear();
}

bool KvBspDataModelBase::loadBsp(const QDir &directory, const QString &assetId, const QString &commit)
{
    // Clearing first means the prefix check below fails with the model unloaded.
    clear();
    const QString name = directory.dirName();
    if (!name.startsWith(targetPrefix())) {
        addError(qtr("BSP directory name %1 did not begin with %2").arg(name, targetPrefix()));
        return false;
    }
    bspDir = directory;
    bspName = name.mid(targetPrefix().size());
    // A design folder that was already found is kept; otherwise it follows the package folder.
    if (!m_designFileFound)
        designDir = bspDir;
    // One walk serves the dependency files and the design-file scan.
    QStringList zelxFiles;
    QStringList designFiles;
    // The walk collects both the "*.zelx" request files and the candidate "design.*" files, so the
    // tree is not listed twice.
    listZelxAndDesignFiles(zelxFiles, designFiles);
    if (!readZelxFiles(zelxFiles, assetRequests, *errors))
        return false;
    // Only checked after the request files are read, so a package without "props.json" still fails
    // without touching the disk.
    if (!bspDir.exists(propsName())) {
        addError(qtr("This BSP appears to be in an unsupported older format."));
        return false;
    }
    // depsDir also fails when props.json has no properties section, and in that case the download
    // below is never attempted.
    if (!bspJson.load(bspDir.absoluteFilePath(propsName())) || !bspJson.depsDir(depsDirName))
        return false;
    // A download is finished only when both the asset id and the commit are given; with either one
    // empty, the package is loaded as it stands.
    const bool downloaded = !assetId.isEmpty() && !commit.isEmpty();
    if (downloaded && !finishBspDownload(assetId, commit))
        return false;
    // true asks readMakefile to normalise DEVICE and ADDITIONAL_DEVICES from MPN_LIST. That step
    // can rewrite "bsp.mk".
    if (!readMakefile(true))
        return false;
    // Finishing a download may have changed the tree since the walk.
    return downloaded ? scanDesignFiles(mpnList()) : recordDesignFiles(designFiles, mpnList());
}

bool KvBspDataModelBase::finishBspDownload(const QString &assetId, const QString &commit)
{
    // Resolves the asset through the manifest database, downloads its dependencies into the
    // package, and records the resulting requests in props.json.
    const std::shared_ptr<ManifestDb> manifests = manifestDatabase();
    if (!manifests) {
        addError(qtr("The manifest database is not available."));
        return false;
    }
    const std::shared_ptr<ManifestGroup> group = manifests->findGroup(assetId);
    if (!group) {
        addError(qtr("Asset '%1' was not found in the manifest database.").arg(assetId));
        return false;
    }
    // loadBsp sets bspName before calling this, so the check only matters for other callers.
    if (!checkLoaded())
        return false;
    // The download writes its dependency files there.
    if (!checkDependencyFolder())
        return false;
    const std::shared_ptr<ZelBspInstance> instance = ZelBspInstance::create(*errors, bspDir);
    if (!instance)
        return false;
    // The request's location is the local token, a "/" and the repository name taken from the
    // group's URI.
    const QString location = ZelAssetRequest::localToken() + QLatin1Char('/') + repoNameFromUrl(group->uri());
    const std::shared_ptr<ZelAssetRequest> request =
        ZelAssetRequest::create(group->uri().toString(), commit, location, true);
    if (!request) {
        addError(qtr("Asset '%1' has no valid request for commit '%2'.").arg(assetId, commit));
        return false;
    }
    if (!instance->prepareDownloadedBsp(request, queryEnvironment(), nullptr, 1, QString()))
        return false;
    QDir deps = bspDir;
    if (!deps.cd(depsDirName)) {
        addError(qtr("The BSP did not contain a '%1' directory.").arg(depsDirName));
        return false;
    }
    // readZelxFiles empties assetRequests first, so the list becomes exactly the requests found in
    // the dependency folder. Those are then written to props.json and saved; each step runs only
    // if the one before it succeeded.
    return readZelxFiles(deps, assetRequests, *errors) && bspJson.updateDependencies(assetRequests)
           && bspJson.save();
}

// Opens a package for editing without normalising the makefile, so bsp.mk is never rewritten here.
// On any failure after the prefix check the model is cleared again.
bool KvBspDataModelBase::loadBspForEdit(const QString &path)
{
    // Lines and assignments of a package held before would not match the indexes of the new read.
    if (!bspName.isEmpty())
        clear();
    bspDir = QDir(path);
    const QString name = bspDir.dirName();
    // The prefix check comes before bspName is set, so a refused folder leaves the model unloaded.
    if (!name.startsWith(targetPrefix())) {
        addError(qtr("BSP directory name %1 did not begin with %2").arg(name, targetPrefix()));
        return false;
    }
    bspName = name.mid(targetPrefix().size());
    if (!m_designFileFound)
        designDir = bspDir;
    const QString props = bspDir.absoluteFilePath(propsName());
    // Makefile first, then the request files of the whole package folder; a makefile failure skips
    // the request read.
    bool loaded = readMakefile(false) && readZelxFiles(bspDir, assetRequests, *errors);
    // A missing document loads as an empty one: here it is a failure.
    if (loaded && (!QFileInfo::exists(props) || !bspJson.load(props))) {
        addError(qtr("Cannot open %1.").arg(props));
        loaded = false;
    }
    if (loaded && !bspJson.depsDir(depsDirName)) {
        addError(qtr("%1 is malformed and cannot be edited.").arg(props));
        loaded = false;
    }
    // Only when savesDependenciesOnEdit() returns true are the dependencies rewritten from the
    // requests just read and saved; a failure of either step unloads the model.
    if (loaded && savesDependenciesOnEdit() && !(bspJson.updateDependencies(assetRequests) && bspJson.save())) {
        addError(qtr("Cannot save %1.").arg(props));
        loaded = false;
    }
    if (!loaded)
        clear();
    return loaded;
}

bool KvBspDataModelBase::readMakefile(bool normalizeDevice)
{
    {
        // The file is read within its size bound for makefiles, and the inner block ends the
        // file's lifetime before any normalising write.
        KvInputFile file(bspDir.absoluteFilePath(makefileName()), kvbspbound::kMakefile);
        if (file.status() == KvInputFile::Status::Missing) {
            addError(qtr("BSP directory %1 did not contain a file named %2.").arg(bspDir.absolutePath(), makefileName()));
            return false;
        }
        const KvResultOrError<QByteArray> bytes = file.readAll();
        if (!bytes) {
            addError(bytes.error().message());
            return false;
        }
        // The split keeps each line's own ending, the usual break style, the encoding and any byte
        // order mark, so that lineLayout can write the text back in the same shape.
        KvMakefileText text = splitMakefileBytes(bytes.value());
        makefileLineBreak = text.lineBreak;
        m_utf8 = text.utf8;
        m_byteOrderMark = text.byteOrderMark;
        // depth counts the if-blocks still open; scanMakefileAssignments updates it, and it must
        // be back to zero at the end.
        int depth = 0;
        // Indexes continue after lines already held, so that each stays the index of its line.
        scanMakefileAssignments(text.lines, int(makefileLines.size()), makefileVariables, depth);
        // The first read moves the lines in; a later read appends, matching the base index given
        // to the scan above.
        if (makefileLines.isEmpty()) {
            makefileLines = std::move(text.lines);
            m_lineEnds = std::move(text.lineEnds);
        } else {
            makefileLines += text.lines;
            m_lineEnds += text.lineEnds;
        }

        // Outside conditionals, each assignment after a variable's first must use "+=": "A := x"
        // then "A += y" passes, while "A := x" then "A = y" is refused. Assignments inside
        // conditionals are ignored by this check.
        for (auto it = makefileVariables.cbegin(); it != makefileVariables.cend(); ++it) {
            bool first = true;
            for (const MakefileAssignment &assignment : it.value()) {
                if (assignment.inConditional)
                    continue;
                if (!first && assignment.op.trimmed() != QLatin1String("+=")) {
                    addError(qtr("The BSP makefile had multiple values for %1 that were not additive").arg(it.key()));
                    return false;
                }
                first = false;
            }
        }
        if (depth != 0) {
            addError(qtr("The BSP makefile did not have a matching number of if/endif statements"));
            return false;
        }
    }
    // Callers that pass false get the makefile exactly as written.
    if (!normalizeDevice)
        return true;
    const QList<MakefileAssignment> deviceAssignments = makefileVariables.value(QStringLiteral("DEVICE"));
    // Exactly one DEVICE assignment with one value needs no change.
    if (deviceAssignments.size() == 1 && deviceAssignments.first().values.size() == 1)
        return true;
    // This tests for MPN_LIST assignments, not values: an assignment with no values still passes.
    if (makefileVariables.value(QStringLiteral("MPN_LIST")).isEmpty()) {
        addError(qtr("The BSP makefile must either contain %1 or have only one value for %2")
                     .arg(QStringLiteral("MPN_LIST"), QStringLiteral("DEVICE")));
        return false;
    }
    // With "MPN_LIST := A B C" this sets "DEVICE := A" and "ADDITIONAL_DEVICES := B C". mpnList
    // keeps preferring MPN_LIST, so the second call below still sees A B C. Each set writes
    // bsp.mk.
    const QList<QString> mpns = mpnList();
    setMakefileVariable(QStringLiteral("DEVICE"), mpns.isEmpty() ? QList<QString>() : QList<QString>{mpns.first()});
    QList<QString> additional = mpnList();
    if (!additional.isEmpty())
        additional.removeFirst();
    setMakefileVariable(QStringLiteral("ADDITIONAL_DEVICES"), additional);
    return true;
}

// Values of every assignment of the variable, conditional ones included, in assignment order, with
// empty entries dropped. An unknown name gives an empty list; an unloaded model gives an empty
// list plus an error.
QList<QString> KvBspDataModelBase::makefileValues(const QString &name)
{
    if (!checkLoaded())
        return {};
    QList<QString> result;
    const auto it = makefileVariables.constFind(name);
    if (it == makefileVariables.cend())
        return result;
    for (const MakefileAssignment &assignment : it.value()) {
        for (const QString &value : assignment.values) {
            if (!value.isEmpty())
                result.append(value);
        }
    }
    return result;
}

// MPN_LIST wins when it has any value. Otherwise the list is DEVICE's first value followed by
// ADDITIONAL_DEVICES. Without a DEVICE value the result is empty even when ADDITIONAL_DEVICES has
// values.
QList<QString> KvBspDataModelBase::mpnList()
{
    const QList<QString> listed = makefileValues(QStringLiteral("MPN_LIST"));
    if (!listed.isEmpty())
        return listed;
    const QString main = device();
    if (main.isEmpty())
        return {};
    return QList<QString>{main} + additionalDevices();
}

// The reference points either at a function-local static or into makefileVariables. In the second
// case it dangles once that map or its lists change, so callers should copy it before editing.
const QString &KvBspDataModelBase::device()
{
    static const QString empty;
    if (!checkLoaded())
        return empty;
    const auto it = makefileVariables.constFind(QStringLiteral("DEVICE"));
    if (it == makefileVariables.cend() || it->isEmpty() || it->first().values.isEmpty())
        return empty;
    return it->first().values.first();
}

QString KvBspDataModelBase::primaryMpn()
{
    if (!checkLoaded())
        return QString();
    // value(0) gives an empty string for an empty list.
    return mpnList().value(0);
}

QList<QString> KvBspDataModelBase::additionalDevices()
{
    return makefileValues(QStringLiteral("ADDITIONAL_DEVICES"));
}

QList<QString> KvBspDataModelBase::bspComponents()
{
    return makefileValues(QStringLiteral("BSP_COMPONENTS"));
}

QList<QString> KvBspDataModelBase::bspDefines()
{
    return makefileValues(QStringLiteral("BSP_DEFINES"));
}

// m_lineEnds may be shorter than the line list; padding it first keeps the new line's end at the
// same index. A new line carries an empty end.
void KvBspDataModelBase::appendMakefileLine(const QString &line)
{
    m_lineEnds.resize(makefileLines.size());
    makefileLines.append(line);
    m_lineEnds.append(QString());
}

void KvBspDataModelBase::removeMakefileLine(int index)
{
    // Indexes out of range are ignored. The line-end list is trimmed only where it reaches.
    if (index < 0 || index >= makefileLines.size())
        return;
    makefileLines.removeAt(index);
    if (index < m_lineEnds.size())
        m_lineEnds.removeAt(index);
}

// Adds values to a variable in memory only; the file is written by the caller.
void KvBspDataModelBase::appendMakefileValues(QString name, QList<QString> values)
{
    QList<MakefileAssignment> &assignments = makefileVariables[name];
    // With no assignment, a "NAME:=" line is appended at the end and its index recorded before the
    // append.
    if (assignments.isEmpty()) {
        MakefileAssignment assignment;
        assignment.line = int(makefileLines.size());
        assignment.op = QStringLiteral(":=");
        assignments.append(assignment);
        appendMakefileLine(name + assignment.op);
    }
    // The first assignment outside a conditional receives the values. If every assignment is
    // conditional, the first one is used.
    qsizetype chosen = 0;
    for (qsizetype i = 0; i < assignments.size(); ++i) {
        if (!assignments.at(i).inConditional) {
            chosen = i;
            break;
        }
    }
    MakefileAssignment &target = assignments[chosen];
    target.values += values;
    // The line is re-rendered from the assignment so that the text and the record agree.
    if (target.line >= 0 && target.line < makefileLines.size())
        makefileLines[target.line] = makefileAssignmentLine(name, target);
}

// Failures still return the file object, unopened, with an error added, so callers must test
// isOpen().
std::shared_ptr<QFile> KvBspDataModelBase::openMakefile(QIODevice::OpenMode mode)
{
    auto file = std::make_shared<QFile>(bspDir.absoluteFilePath(makefileName()));
    if ((mode & QIODevice::ReadOnly) && !file->exists()) {
        addError(qtr("BSP directory %1 did not contain a file named %2.").arg(bspDir.absolutePath(), makefileName()));
        return file;
    }
    // Read-only: the returned pointer shares ownership with the KvInputFile while pointing at its
    // device, so the checked input stays alive as long as the QFile is used.
    if (!(mode & QIODevice::WriteOnly)) {
        // A pipe or device would block the open or never end: only a regular file of its bound,
        // and the file handed out is the one checked.
        auto input = std::make_shared<KvInputFile>(file->fileName(), kvbspbound::kMakefile);
        if (!input->isOpen()) {
            addError(input->errorString());
            return file;
        }
        input->device().setTextModeEnabled(mode.testFlag(QIODevice::Text));
        return std::shared_ptr<QFile>(input, &input->device());
    }
    // Read-write: the bound check runs on a separate handle, which closes again before the QFile
    // itself is opened. Write-only modes skip the check.
    if (mode & QIODevice::ReadOnly) {
        // A pipe or device would block the open or never end: only a regular file of its bound.
        const KvInputFile check(file->fileName(), kvbspbound::kMakefile);
        if (!check.isOpen()) {
            addError(check.errorString());
            return file;
        }
    }
    if (!file->open(mode))
        addError(qtr("The makefile could not be opened."));
    return file;
}

KvMakefileText KvBspDataModelBase::lineLayout() const
{
    KvMakefileText text;
    text.lines = makefileLines;
    text.lineEnds = m_lineEnds;
    text.lineBreak = makefileLineBreak;
    text.utf8 = m_utf8;
    text.byteOrderMark = m_byteOrderMark;
    return text;
}

// writeCheckedFile gets the package folder as the limit for the makefile path. Its error message
// is passed on unchanged.
bool KvBspDataModelBase::writeMakefile()
{
    const KvErrorInfo written =
        writeCheckedFile(bspDir.absolutePath(), bspDir.absoluteFilePath(makefileName()), joinMakefileLines(lineLayout()));
    if (written.isError()) {
        addError(written.message());
        return false;
    }
    return true;
}

// Sets a variable's values in memory and then always writes bsp.mk, even when nothing changed.
bool KvBspDataModelBase::setMakefileVariable(QString name, QList<QString> values)
{
    if (values.isEmpty()) {
        const qsizetype count = makefileVariables.value(name).size();
        for (qsizetype k = 0; k < count; ++k) {
            const int line = makefileVariables[name].at(k).line;
            for (auto it = makefileVariables.begin(); it != makefileVariables.end(); ++it) {
                for (MakefileAssignment &other : it.value()) {
                    if (other.line > line)
                        --other.line;
                }
            }
            removeMakefileLine(line);
        }
        makefileVariables.remove(name);
    } else if (makefileVariables.value(name).size() == 1) {
        MakefileAssignment &only = makefileVariables[name].first();
        only.values = values;
        if (only.line >= 0 && only.line < makefileLines.size())
            makefileLines[only.line] = makefileAssignmentLine(name, only);
    } else {
        // With several assignments, each one keeps only those of its values still wanted; each
        // wanted value is used once, so duplicates count. Leftovers are added to the first
        // non-conditional one. Example: "A := x y", "A += z" set to {y, z, w} gives "A := y w", "A
        // += z".
        QList<QString> pending = values;
        QList<MakefileAssignment> &assignments = makefileVariables[name];
        for (MakefileAssignment &assignment : assignments) {
            QList<QString> kept;
            for (const QString &value : std::as_const(assignment.values)) {
                const qsizetype at = pending.indexOf(value);
                if (at >= 0) {
                    kept.append(value);
                    pending.removeAt(at);
                }
            }
            assignment.values = kept;
            if (assignment.line >= 0 && assignment.line < makefileLines.size())
                makefileLines[assignment.line] = makefileAssignmentLine(name, assignment);
        }
        if (!pending.isEmpty())
            appendMakefileValues(name, pending);
    }
    return writeMakefile();
}

// Every variable is set, and the file written, even after an earlier one failed. Order follows the
// map's keys, and the result is false if any set failed.
bool KvBspDataModelBase::setMakefileVariables(const QMap<QString, QList<QString>> &variableValues)
{
    bool result = true;
    for (auto it = variableValues.cbegin(); it != variableValues.cend(); ++it)
        result = setMakefileVariable(it.key(), it.value()) && result;
    return result;
}

bool KvBspDataModelBase::setBspComponents(const QList<QString> &values)
{
    return setMakefileVariable(QStringLiteral("BSP_COMPONENTS"), values);
}

bool KvBspDataModelBase::setBspDefines(const QList<QString> &values)
{
    return setMakefileVariable(QStringLiteral("BSP_DEFINES"), values);
}

// Builds the macro values used to start a configurator program. The paths come from
// designDirectory() at call time.
QMap<QString, QString> KvBspDataModelBase::configuratorMacroValues(const QString &argumentText,
                                                                   const QString &designFile,
                                                                   const QList<QString> &mpns) const
{
    QMap<QString, QString> values;
    const QDir folder = designDirectory();
    // With MPNs {A, B, C}: DEVICE is "A", ADDITIONAL_DEVICES is "B,C", and MPN_LIST_OPT is
    // "--check-mpn-list A,B,C". With no MPNs these three are left out.
    if (!mpns.isEmpty()) {
        values.insert(QStringLiteral("DEVICE"), mpns.first());
        values.insert(QStringLiteral("ADDITIONAL_DEVICES"), mpns.mid(1).join(QLatin1Char(',')));
        values.insert(QStringLiteral("MPN_LIST_OPT"), QStringLiteral("--check-mpn-list ") + mpns.join(QLatin1Char(',')));
    }
    values.insert(QStringLiteral("DEVICE_SUPPORT_LIB"), deviceSupportLibraries);
    values.insert(QStringLiteral("DEVICE_SUPPORT_LIB_OPT"), QStringLiteral("--library ") + deviceSupportLibraries);
    values.insert(QStringLiteral("PROJECT_DIR"), folder.absolutePath());

    QString found;
    const QRegularExpressionMatch findFile = findFileExpression().match(argumentText);
    // The first ".ext" run in the first FINDFILE field names the design file:
    // "$$FINDFILE:*.cfg:x:y$$" gives "<design folder>/design.cfg". Without a match the given
    // design file is used.
    if (findFile.hasMatch()) {
        static const QRegularExpression extensionExpression(QStringLiteral("\\.([a-zA-Z0-9]+)"));
        const QRegularExpressionMatch extension = extensionExpression.match(findFile.captured(1));
        if (extension.hasMatch())
            found = folder.absoluteFilePath(QStringLiteral("design.") + extension.captured(1));
    }
    values.insert(QStringLiteral("FINDFILE"), found.isEmpty() ? designFile : found);

    const QRegularExpressionMatch configArgs = configArgsExpression().match(argumentText);
    // "$$CFGARGS:a:in:out:-i:-o:z$$" gives "-i <folder>/in -o <folder>/out". Without a match no
    // CFGARGS value is set.
    if (configArgs.hasMatch()) {
        const QStringList parts{configArgs.captured(4), fileInFolder(folder, configArgs.captured(2)),
                                configArgs.captured(5), fileInFolder(folder, configArgs.captured(3))};
        values.insert(QStringLiteral("CFGARGS"), parts.join(QLatin1Char(' ')));
    }
    return values;
}

QStringList KvBspDataModelBase::listPackageFiles() const
{
    // The pattern "design.*" without regard to case, tested here rather than by the iterator's
    // name filter, which costs a wildcard match per entry.
    QStringList designFiles;
    // Without QDir::Hidden, hidden entries are not listed.
    QDirIterator it(bspDir.absolutePath(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (it.fileName().startsWith(QLatin1String("design."), Qt::CaseInsensitive))
            designFiles.append(path);
    }
    return designFiles;
}

// One walk, hidden entries included. Request files are taken from any folder, but design files are
// skipped when they lie below a hidden folder.
void KvBspDataModelBase::listZelxAndDesignFiles(QStringList &zelxFiles, QStringList &designFiles) const
{
    const QString root = bspDir.absolutePath();
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = it.fileName();
        if (name.endsWith(QLatin1String(".zelx"), Qt::CaseInsensitive))
            zelxFiles.append(path);
        if (!name.startsWith(QLatin1String("design."), Qt::CaseInsensitive))
            continue;
        // The design-file walk enters no hidden folder.
        const QStringView folders = QStringView(path).sliced(root.size(), path.size() - root.size() - name.size());
        if (!folders.contains(QLatin1String("/.")))
            designFiles.append(path);
    }
}

// Walks the tree again, so this sees files created since the last walk.
bool KvBspDataModelBase::scanDesignFiles(QList<QString> mpns)
{
    return recordDesignFiles(listPackageFiles(), mpns);
}

// Both configurator maps are emptied before anything else, so a walk without "design.velden"
// leaves them empty. designDir and m_designFileFound stay as before in that case.
bool KvBspDataModelBase::recordDesignFiles(const QStringList &paths, const QList<QString> &mpns)
{
    configurators.clear();
    creatableConfigurators.clear();
    QMap<QString, QList<QString>> files;
    bool found = false;
    for (const QString &path : paths) {
        const QFileInfo info(path);
        const QString name = info.fileName();
        // If several "design.velden" files exist, the last one in walk order sets the design
        // folder.
        if (name == QLatin1String("design.velden")) {
            designDir = QDir(info.absolutePath());
            m_designFileFound = true;
            found = true;
        }
        // The complete suffix: everything after the first ".".
        files[name.mid(name.indexOf(QLatin1Char('.')) + 1).toLower()].append(path);
    }
    if (!found)
        return true;
    return recordConfigurators(mpns, configuratorFilter, files, configurators, creatableConfigurators);
}

// Existing design files become runnable entries. Each filtered, icon-carrying "bsp" program with
// no file yet becomes a creatable entry, with the design path it would create.
bool KvBspDataModelBase::recordConfigurators(const QList<QString> &mpns, const QList<QString> &filter,
                                             const QMap<QString, QList<QString>> &files,
                                             BSPConfiguratorMap &configurators, BSPConfiguratorMap &creatableConfigurators)
{
    // Without a filter nothing can be recorded: the tools database is not even asked for.
    if (filter.isEmpty())
        return true;
    // Without a tools database the maps stay empty and the scan still counts as a success.
    const std::shared_ptr<IToolDb> tools = toolDatabase();
    if (!tools)
        return true;
    QList<const Program *> matched;
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        bool priority = false;
        const QList<std::shared_ptr<const Program>> programs = tools->programsForExtension(it.key(), priority);
        for (const std::shared_ptr<const Program> &program : programs) {
            if (!program || !filter.contains(program->shortName()))
                continue;
            // Two files of the same suffix are refused only when a filtered program claims that
            // suffix. Entries already recorded stay in the map.
            if (it.value().size() > 1) {
                addError(qtr("The BSP contained multiple files named %1.").arg(it.value().first()));
                return false;
            }
            const QString &path = it.value().first();
            configurators.insert(program->shortName(),
                                 std::make_shared<BSPConfiguratorInfo>(
                                     it.key(), path, program, configuratorMacroValues(program->openFile(), path, mpns)));
            if (!matched.contains(program.get()))
                matched.append(program.get());
        }
    }
    const QDir folder = designDirectory();
    // A program already matched to an existing file is never also offered as creatable. The path
    // uses the program's first listed extension.
    for (const std::shared_ptr<const Program> &program : tools->programsWithIcon()) {
        if (!program || program->type() != QLatin1String("bsp") || !filter.contains(program->shortName())
            || program->priorityExtensions().isEmpty() || matched.contains(program.get()))
            continue;
        const QString extension = program->extensions().value(0);
        const QString path = folder.absoluteFilePath(QStringLiteral("design.") + extension);
        creatableConfigurators.insert(program->shortName(),
                                      std::make_shared<BSPConfiguratorInfo>(
                                          extension, path, program, configuratorMacroValues(program->newFile(), path, mpns)));
    }
    return true;
}

bool KvBspDataModelBase::removeDesignFile(const QString &path)
{
    // Any failure to remove, not only a missing file, gets this message, and then no rescan
    // happens.
    if (!QFile::remove(path)) {
        addError(qtr("File %1 did not exist.").arg(path));
        return false;
    }
    const bool scanned = scanDesignFiles(mpnList());
    // Emitted after every successful removal, whatever the rescan returned.
    emit designFilesChanged();
    return scanned;
}

QString KvBspDataModelBase::chip(const QString &key)
{
    QMap<QString, QVariant> chips;
    if (!bspJson.chips(chips))
        return QString();
    // Empty when there is no chips object or no such key.
    return chips.value(key).toString();
}

bool KvBspDataModelBase::runConfigurator(const QString &shortName)
{
    if (!checkLoaded() || !checkIdle())
        return false;
    // An existing design file takes precedence over a creatable entry with the same short name.
    std::shared_ptr<BSPConfiguratorInfo> entry = configurators.value(shortName);
    if (!entry)
        entry = creatableConfigurators.value(shortName);
    if (!entry || !entry->program) {
        addError(qtr("There is no configurator with the short name '%1'").arg(shortName));
        return false;
    }
    const std::shared_ptr<ProgramRunner> started =
        entry->program->createProfileRunner(ProgramProfile::Open, queryEnvironment(), entry->macroValues, *errors);
    if (!started)
        return false;
    // Set before the start so that checkIdle refuses other runs from here on.
    runner = started;
    started->runner()->setOutputMode(true, false);
    // Connected before start(), so a run that ends inside start() still reaches
    // runnerFinishedSlot.
    connect(started.get(), &ProgramRunner::finished, this, &KvBspDataModelBase::runnerFinishedSlot);
    connect(started.get(), &ProgramRunner::standardOutReady, this, &KvBspDataModelBase::standardOutReadySlot);
    connect(started.get(), &ProgramRunner::standardErrorReady, this, &KvBspDataModelBase::standardErrorReadySlot);
    // A refused start ends the run inside start(): the local pointer keeps the runner alive.
    started->start(0);
    // True only means the run was launched; its outcome arrives through runnerFinished.
    return true;
}

// The program pointer is dropped at once; only the text is passed on.
void KvBspDataModelBase::standardOutReadySlot(std::shared_ptr<const Program> program, QString text)
{
    program.reset();
    emit standardOutReady(text);
}

void KvBspDataModelBase::standardErrorReadySlot(std::shared_ptr<const Program> program, QString text)
{
    program.reset();
    emit standardErrorReady(text);
}

void KvBspDataModelBase::runnerFinishedSlot(std::shared_ptr<const Program> program, bool success)
{
    program.reset();
    // Listeners hear the result before the rescan, so they see the old configurator maps.
    emit runnerFinished(success);
    if (success) {
        // The maps compare their shared pointers, and every rescan makes fresh records, so
        // designFilesChanged fires unless the maps were empty both before and after.
        const BSPConfiguratorMap before = configurators;
        bool scanned = false;
        // A throwing scan is turned into an error message and counts as a failed scan.
        try {
            scanned = scanDesignFiles(mpnList());
        } catch (const std::exception &error) {
            addError(QString::fromUtf8(error.what()));
        } catch (...) {
            addError(qtr("The design files could not be scanned."));
        }
        if (!scanned)
            emit errorDetected();
        if (configurators != before)
            emit designFilesChanged();
    }
    // The runner is still emitting the signal that brought us here: it goes once that returned.
    std::shared_ptr<ProgramRunner> finished = std::move(runner);
    runner.reset();
    if (finished) {
        disconnect(finished.get(), nullptr, this, nullptr);
        // The lambda's copy of the pointer keeps the runner alive until the event loop runs it,
        // after the current emission has returned.
        QTimer::singleShot(0, this, [finished]() {});
    }
}

// Gives the absolute path of a destination inside the package, or an empty string with an error.
QString KvBspDataModelBase::packagePath(const QString &destination)
{
    const QString root = QDir::cleanPath(bspDir.absolutePath());
    const QString path = QDir::cleanPath(bspDir.absoluteFilePath(destination));
    // Through links too: a file or folder on the way that leads out of the package is refused.
    const bool inside = path.startsWith(root + QLatin1Char('/')) && liesInFolder(root, path);
    if (!inside) {
        addError(qtr("The destination %1 lies outside the BSP folder.").arg(destination));
        return QString();
    }
    return path;
}

bool KvBspDataModelBase::checkDependencyFolder()
{
    const QString root = QDir::cleanPath(bspDir.absolutePath());
    const QString path = QDir::cleanPath(bspDir.absoluteFilePath(depsDirName));
    // The same rule as packagePath: a deps_dir of "." or "../x" is refused.
    if (path.startsWith(root + QLatin1Char('/')) && liesInFolder(root, path))
        return true;
    addError(qtr("The BSP dependency folder '%1' lies outside the BSP folder '%2'.").arg(depsDirName, root));
    return false;
}

// Accepts every pair; updateFilesFromTemplate stops at once when this returns false, without
// adding an error itself.
bool KvBspDataModelBase::checkTemplateSources(const BspFileMap &, const BspFileMap &)
{
    return true;
}

// Callers that use this form cannot tell a read failure from an empty file.
QString KvBspDataModelBase::readTextFile(const QString &path) const
{
    QString refusal;
    return readTextFile(path, refusal);
}

QString KvBspDataModelBase::readTextFile(const QString &path, QString &refusal) const
{
    refusal.clear();
    KvInputFile file(path, kvbspbound::kTemplateFile);
    // A missing file gives an empty string and no refusal, the same as an empty file.
    if (file.status() == KvInputFile::Status::Missing)
        return QString();
    file.device().setTextModeEnabled(true);
    const KvResultOrError<QByteArray> bytes = file.readAll();
    if (!bytes) {
        refusal = bytes.error().message();
        return QString();
    }
    // The text is read within the template-file bound, with text mode on, and decoded as UTF-8.
    return QString::fromUtf8(bytes.value());
}

bool KvBspDataModelBase::writeBackup(const QString &path)
{
    const QString backup = path + QStringLiteral(".bak");
    // Reading the original and writing the ".bak" are chained: a read error is reported in place
    // of a write error.
    KvResultOrError<QByteArray> bytes = readInputFile(path, kvbspbound::kTemplateFile);
    const KvErrorInfo written =
        bytes ? writeCheckedFile(bspDir.absolutePath(), backup, bytes.value()) : bytes.error();
    if (!written.isError())
        return true;
    addError(written.message());
    // The failure is reported twice: the cause first, then which file was left untouched.
    addError(qtr("The backup %1 could not be written; %2 was left as it is.").arg(backup, path));
    return false;
}

bool KvBspDataModelBase::copyTemplateFile(const QString &source, const QString &destination, const QString &mpn)
{
    // The destination is checked before anything is read.
    const QString path = packagePath(destination);
    if (path.isEmpty())
        return false;
    KvInputFile input(templateSourcePath(source), kvbspbound::kTemplateFile);
    if (input.status() == KvInputFile::Status::Missing) {
        addError(qtr("The template file %1 could not be read.").arg(input.path()));
        return false;
    }
    const KvResultOrError<QByteArray> read = input.readAll();
    if (!read) {
        addError(read.error().message());
        return false;
    }
    // Latin-1 both ways gives every byte but the placeholders back unchanged.
    QString text = QString::fromLatin1(read.value());
    // Every occurrence is replaced.
    text.replace(QStringLiteral("$$TARGET_MPN$$"), mpn);
    KvCheckedWriteOptions options;
    // Destinations may lie in subfolders that do not exist yet.
    options.createParents = true;
    const KvErrorInfo written = writeCheckedFile(bspDir.absolutePath(), path, text.toLatin1(), options);
    if (written.isError()) {
        addError(written.message());
        return false;
    }
    return true;
}

// Moves package files from the old template choice to the new one. It backs up edited files,
// deletes files the new choice drops, and skips rewriting files that would not change.
bool KvBspDataModelBase::updateFilesFromTemplate(BspFileMap oldFiles, BspFileMap newFiles, const QString &mpn)
{
    if (!checkTemplateSources(oldFiles, newFiles))
        return false;
    bool complete = true;
    for (auto it = oldFiles.cbegin(); it != oldFiles.cend(); ++it) {
        const QString &destination = it.key();
        // A file that cannot be compared is left as it is, and nothing replaces it.
        const auto keep = [&](const QString &refusal) {
            if (!refusal.isEmpty())
                addError(refusal);
            newFiles.remove(destination);
            complete = false;
        };
        const QString path = packagePath(destination);
        if (path.isEmpty()) {
            // packagePath has already reported the reason.
            keep(QString());
            continue;
        }
        QString refusal;
        const QString current = readTextFile(path, refusal);
        if (!refusal.isEmpty()) {
            keep(refusal);
            continue;
        }
        // A missing or empty file has nothing to protect; any new file for it is still written
        // below.
        if (current.isEmpty())
            continue;
        const QString old = readTextFile(templateSourcePath(it.value()), refusal);
        if (!refusal.isEmpty()) {
            keep(refusal);
            continue;
        }
        // Differs from the old template: either the user edited it or the template changed, so it
        // is backed up before it is replaced or deleted.
        if (!old.isEmpty() && old != current) {
            // An edited file is touched only once its backup is complete.
            if (!writeBackup(path)) {
                newFiles.remove(destination);
                complete = false;
                continue;
            }
            addWarning(qtr("Due to a manual edit or a template update since the BSP was created, '%1' does not match "
                           "the version found in the template. A backup was placed in %1.bak.")
                           .arg(path));
        }
        const auto replacement = newFiles.constFind(destination);
        if (replacement != newFiles.cend()) {
            const QString next = readTextFile(templateSourcePath(*replacement), refusal);
            if (!refusal.isEmpty()) {
                keep(refusal);
                continue;
            }
            // When the new template text equals the file's current text, the rewrite is skipped.
            if (!next.isEmpty() && next == current)
                newFiles.erase(replacement);
            // Either way the file stays until its replacement is written over it whole, so a
            // write that fails (a full disk) keeps what the user had.
            continue;
        }
        // Not in the new choice: deleted. An unedited file is deleted without a backup.
        if (!QFile::remove(path)) {
            addError(qtr("The file %1 could not be deleted.").arg(path));
            complete = false;
        }
    }
    // Every remaining new file is attempted even after a failure, and the result is false if any
    // part failed.
    for (auto it = newFiles.cbegin(); it != newFiles.cend(); ++it)
        complete = copyTemplateFile(it.value(), it.key(), mpn) && complete;
    return complete;
}

// Collects the files of every option that is currently chosen. Component sets look in components
// and define sets in defines. A destination named twice keeps the later source.
BspFileMap KvBspDataModelBase::selectedOptionFiles(QList<BspQuestion> questions, QList<QString> components,
                                                   QList<QString> defines)
{
    BspFileMap files;
    for (const BspQuestion &question : std::as_const(questions)) {
        const QList<QString> &chosen = question.isComponentSet ? components : defines;
        for (const KvTemplateOption &option : question.options) {
            if (!chosen.contains(option.name))
                continue;
            for (auto it = option.files.cbegin(); it != option.files.cend(); ++it)
                files.insert(it.key(), it.value());
        }
    }
    return files;
}

// True when any question offers an option of that name.
bool KvBspDataModelBase::questionsOfferOption(QString name, QList<BspQuestion> questions)
{
    for (const BspQuestion &question : std::as_const(questions)) {
        for (const KvTemplateOption &option : question.options) {
            if (option.name == name)
                return true;
        }
    }
    return false;
}

// Answers apply to questions by index. Fewer answers leave the last questions untouched; more
// answers are refused before any change is made.
bool KvBspDataModelBase::setQuestionAnswers(const QList<BspQuestion> &questions, const QList<QString> &answers)
{
    if (!checkLoaded())
        return false;
    if (answers.size() > questions.size()) {
        addError(qtr("%1 answers were given to %2 questions.").arg(answers.size()).arg(questions.size()));
        return false;
    }
    for (qsizetype i = 0; i < answers.size(); ++i) {
        const BspQuestion &question = questions.at(i);
        const QString &answer = answers.at(i);
        const QString variable =
            question.isComponentSet ? QStringLiteral("BSP_COMPONENTS") : QStringLiteral("BSP_DEFINES");
        bool found = false;
        BspFileMap oldFiles;
        const auto assignments = makefileVariables.find(variable);
        if (assignments != makefileVariables.end()) {
            // The break leaves only the option loop. Every assignment of the variable is visited,
            // and in each one the first of the question's options it holds is swapped for the
            // answer; oldFiles comes from the last such match.
            for (MakefileAssignment &assignment : *assignments) {
                for (const KvTemplateOption &option : question.options) {
                    if (!assignment.values.contains(option.name))
                        continue;
                    oldFiles = option.files;
                    // Example: options {A, B} with "BSP_COMPONENTS := A X" and answer B give
                    // "BSP_COMPONENTS := X B". An empty answer just removes A.
                    if (option.name != answer) {
                        assignment.values.removeOne(option.name);
                        if (!answer.isEmpty())
                            assignment.values.append(answer);
                        if (assignment.line >= 0 && assignment.line < makefileLines.size())
                            makefileLines[assignment.line] = makefileAssignmentLine(variable, assignment);
                    }
                    found = true;
                    break;
                }
            }
        }
        // No option of the question was present: a non-empty answer is added as a new value.
        if (!found && !answer.isEmpty())
            appendMakefileValues(variable, {answer});
        BspFileMap newFiles;
        for (const KvTemplateOption &option : question.options) {
            if (!answer.isEmpty() && option.name == answer) {
                newFiles = option.files;
                break;
            }
        }
        // When stopsAtFailedFileUpdate() is true, a failed file update returns before bsp.mk is
        // written, though the in-memory lines already hold this answer.
        if (!updateFilesFromTemplate(oldFiles, newFiles, primaryMpn()) && stopsAtFailedFileUpdate())
            return false;
    }
    // One write for all answers together.
    return writeMakefile();
}

// Creates "TARGET_<name>" in the parent folder, writes the template's files and dependency
// requests, and fills in props.json.
bool KvBspDataModelBase::createBsp(const QString &name, const QDir &parentDir, const QString &mpn,
                                   const QString &minTools, const QString &templateId, const QString &templateVersion)
{
    // Every failure reported through this also unloads the model.
    const auto fail = [this](const QString &message) {
        addError(message);
        clear();
        return false;
    };
    if (name.startsWith(targetPrefix()))
        return fail(qtr("BSP name %1 begins with %2.").arg(name, targetPrefix()));
    // The folder must be made in the parent: no other folder, no climbing out of it.
    if (!isPlainFolderName(name))
        return fail(qtr("BSP name '%1' is not a plain folder name.").arg(name));
    const QString parent = parentDir.absolutePath();
    if (!parentDir.exists())
        return fail(qtr("Directory %1 does not exist.").arg(parent));
    const QString folderName = targetPrefix() + name;
    // mkdir fails if the folder already exists, so an existing package is never overwritten.
    if (!parentDir.mkdir(folderName))
        return fail(qtr("Cannot create %1 in %2.").arg(name, parent));
    bspDir = parentDir;
    if (!bspDir.cd(folderName))
        return fail(qtr("Did not contain a '%1' directory.").arg(folderName));
    // Set early so that checks during the template steps find the model loaded.
    bspName = name;

    BspFileMap filesInit;
    QStringList deps;
    // creationTemplate reports its own errors; only the model is cleared here.
    if (!creationTemplate(mpn, templateId, templateVersion, filesInit, deps)) {
        clear();
        return false;
    }
    if (filesInit.isEmpty())
        return fail(qtr("%1 is not currently supported in chip flow.").arg(mpn));
    // With no old files, every template file is written with the MPN filled in.
    if (!updateFilesFromTemplate(BspFileMap(), filesInit, mpn) && stopsAtFailedFileUpdate())
        return false;

    const QList<std::shared_ptr<ZelAssetRequest>> read = readAssetRequestFiles(deps);
    const QList<std::shared_ptr<AssetRequest>> requests(read.cbegin(), read.cend());
    // The fixed "deps/" folder is used here because props.json has not been read yet.
    const QDir depsDir(bspDir.absoluteFilePath(depsFolderName()));
    const std::shared_ptr<ManifestDb> manifests = manifestDatabase();
    const std::shared_ptr<LatestLockMgr> locks = LatestLockMgr::create(depsDir, manifests, errors);
    if (!writeAssetRequests(requests, depsDir, locks, manifests, 1, *errors)) {
        clear();
        return false;
    }

    // The makefile is not read here: after creation the model holds no makefile lines, variables
    // or requests.
    makefileLines.clear();
    m_lineEnds.clear();
    makefileVariables.clear();
    assetRequests.clear();
    const QString props = bspDir.absoluteFilePath(propsName());
    // A missing document would load as an empty one.
    if (!QFileInfo::exists(props) || !bspJson.load(props))
        return fail(qtr("Cannot open %1.").arg(props));
    // assetRequests was just emptied, so this records an empty dependency list.
    if (recordsDependenciesOnCreate() && !bspJson.updateDependencies(assetRequests))
        return fail(qtr("%1 is malformed and cannot be edited.").arg(props));
    if (!bspJson.setMinTools(minTools) || !bspJson.setTemplate(templateId, templateVersion))
        return fail(qtr("%1 is malformed and cannot be edited.").arg(props));
    // Save runs only after both settings were accepted.
    if (!bspJson.save())
        return fail(qtr("Cannot save %1.").arg(props));
    return true;
}

// Each path goes through templateSourcePath; files that give no request are dropped.
QList<std::shared_ptr<ZelAssetRequest>> KvBspDataModelBase::readAssetRequestFiles(const QList<QString> &paths)
{
    QList<std::shared_ptr<ZelAssetRequest>> requests;
    for (const QString &path : paths) {
        // Template files come with downloaded content: no absolute locations.
        if (std::shared_ptr<ZelAssetRequest> request =
                ZelAssetRequest::fromZelFile(templateSourcePath(path), false, *errors, true))
            requests.append(std::move(request));
    }
    return requests;
}

bool KvBspDataModelBase::checkManifestDatabase()
{
    if (manifestDatabase())
        return true;
    addError(qtr("The manifest database is not available."));
    return false;
}

// Works on a copy of current, and nothing is written to disk. Requests left only in the old list
// are dropped by asset name, the first match only; requests left only in the new list are locked
// to their latest version and added as clones.
BspAssetRequests KvBspDataModelBase::changedDependencies(const QStringList &oldFiles, const QStringList &newFiles,
                                                         BspAssetRequests current)
{
    QList<std::shared_ptr<ZelAssetRequest>> oldRequests = readAssetRequestFiles(oldFiles);
    QList<std::shared_ptr<ZelAssetRequest>> newRequests = readAssetRequestFiles(newFiles);
    removeCommonRequests(oldRequests, newRequests);
    for (const std::shared_ptr<ZelAssetRequest> &dropped : std::as_const(oldRequests)) {
        for (qsizetype i = 0; i < current.size(); ++i) {
            if (current.at(i) && current.at(i)->assetName() == dropped->assetName()) {
                current.removeAt(i);
                break;
            }
        }
    }
    const std::shared_ptr<ManifestDb> manifests = manifestDatabase();
    // The lock manager works in the fixed "deps/" folder.
    const std::shared_ptr<LatestLockMgr> locks =
        LatestLockMgr::create(QDir(bspDir.absoluteFilePath(depsFolderName())), manifests, errors);
    for (const std::shared_ptr<ZelAssetRequest> &added : std::as_const(newRequests)) {
        const std::shared_ptr<AssetRequest> locked = locks->lockToLatest(added, false);
        // A locked result that is not a ZelAssetRequest is reported, and that dependency is left
        // out.
        if (const auto request = std::dynamic_pointer_cast<ZelAssetRequest>(locked))
            current.append(request->clone());
        else
            addError(qtr("The dependency %1 could not be locked.").arg(added->assetName()));
    }
    return current;
}

bool KvBspDataModelBase::changeQuestions(const QList<QString> &mpns, QList<BspQuestion> &questions)
{
    // Adds an error of its own only when templateQuestions fails.
    if (templateQuestions(mpns, questions))
        return true;
    addError(qtr("The component/define questions could not be retrieved."));
    return false;
}

bool KvBspDataModelBase::currentChoices(bool ignoreCurrentTemplate, QList<BspQuestion> &questions,
                                        BspFileMap &chosenFiles)
{
    // Returns at once, leaving questions and chosenFiles as they were.
    if (ignoreCurrentTemplate)
        return true;
    if (!changeQuestions(mpnList(), questions))
        return false;
    chosenFiles = selectedOptionFiles(questions, bspComponents(), bspDefines());
    return true;
}

// Runs the edits and then the device change as one step. If either fails, the snapshot of the
// lines, line ends and assignments comes back and is written to disk, undoing edits the callback
// already saved; the result of that write is not checked. The device change is not tried when the
// edits fail.
bool KvBspDataModelBase::editMakefileThenDesign(const std::function<bool()> &edits, const QString &mpn,
                                                const QString &additionalDevice)
{
    const QList<QString> lines = makefileLines;
    const QList<QString> lineEnds = m_lineEnds;
    const QMap<QString, QList<MakefileAssignment>> variables = makefileVariables;
    if (edits() && changeDesignDevices(mpn, additionalDevice))
        return true;
    makefileLines = lines;
    m_lineEnds = lineEnds;
    makefileVariables = variables;
    writeMakefile();
    return false;
}

bool KvBspDataModelBase::changedCapabilities(const QList<QString> &removed, const QList<QString> &added,
                                             QList<QString> &capabilities)
{
    QStringList read;
    if (!bspJson.capabilities(read))
        return false;
    // removeAll drops every copy. Added entries are appended without a duplicate check, then the
    // list is sorted: {b, a} minus a plus c gives {b, c}. Nothing is saved.
    for (const QString &capability : removed)
        read.removeAll(capability);
    read += added;
    std::sort(read.begin(), read.end());
    capabilities = read;
    return true;
}

bool KvBspDataModelBase::changeDesignDevices(const QString &mpn, const QString &additionalDevice)
{
    // The rescan uses only the new MPN, so the macro values of the rebuilt entries name that MPN
    // alone.
    if (!scanDesignFiles({mpn}))
        return false;
    // Without any configurator there is no design to update, and the device change succeeds.
    if (configurators.isEmpty() && creatableConfigurators.isEmpty())
        return true;
    // The path uses designDir itself, not designDirectory().
    const QStringList arguments{QStringLiteral("--build"), designDir.absoluteFilePath(QStringLiteral("design.velden")),
                                QStringLiteral("--set-device"),
                                additionalDevice.isEmpty() ? mpn : mpn + QLatin1Char(',') + additionalDevice,
                                QStringLiteral("--force")};
    // Without a tools database the program cannot be found either.
    const std::shared_ptr<IToolDb> tools = toolDatabase();
    const std::shared_ptr<const Program> program = tools ? tools->programById(pinwrightCliId()) : nullptr;
    if (!program) {
        addError(qtr("Unable to change devices because \"%1\" was not found").arg(pinwrightCliId()));
        return false;
    }
    // The local pointer keeps the runner alive through the wait, whatever a handler does.
    const std::shared_ptr<ProgramRunner> running = program->createRunner(arguments);
    // Set during the wait so that checkIdle refuses other runs. The finished signal is not
    // connected, so runnerFinishedSlot is not called for this run.
    runner = running;
    running->runner()->setOutputMode(true, false);
    connect(running.get(), &ProgramRunner::standardOutReady, this, &KvBspDataModelBase::standardOutReadySlot);
    connect(running.get(), &ProgramRunner::standardErrorReady, this, &KvBspDataModelBase::standardErrorReadySlot);
    // Blocks until the program ends, so the checks below see its final state.
    running->start(ProgramRunner::RunAndWait);
    disconnect(running.get(), nullptr, this, nullptr);
    runner.reset();

    const Runner *result = running->runner();
    // A program that never ran, or that a signal ended, did not change the devices.
    if (!result->started || result->crashed || result->timedOut) {
        addError(qtr("Changing devices failed."));
        if (!result->errorText.isEmpty())
            addError(result->errorText);
        return false;
    }
    // Exit code 1 is a failure. Exit code 2 is a success with a warning, and any other code a
    // plain success.
    if (result->exitCode == 1) {
        addError(qtr("Changing devices failed."));
        return false;
    }
    if (result->exitCode == 2)
        addWarning(qtr("Run pinwright and fix all of the discrepancies between the old and new MCUs."));
    return true;
}

bool KvBspDataModelBase::setCapabilities(const QList<QString> &capabilities)
{
    // Nothing is saved when props.json rejects the list.
    return bspJson.setCapabilities(capabilities) && bspJson.save();
}

bool KvBspDataModelBase::setChip(const QString &key, const QString &value)
{
    QVariantMap chips;
    // Without a chips object nothing is changed or saved.
    if (!bspJson.chips(chips))
        return false;
    // The key is added or replaced; the other chips stay as they were.
    chips.insert(key, value);
    return bspJson.setChips(chips) && bspJson.save();
}

// assetRequests takes the new list before anything is checked, so the model keeps it even when a
// later step fails. Only the differences touch the disk: dropped request files are removed first,
// then added ones written.
bool KvBspDataModelBase::setDependencies(BspAssetRequests requests)
{
    BspAssetRequests dropped = assetRequests;
    BspAssetRequests added = requests;
    assetRequests = std::move(requests);
    removeCommonRequests(dropped, added);
    if (!checkDependencyFolder())
        return false;
    QDir depsDir = bspDir;
    if (!depsDir.cd(depsDirName)) {
        addError(qtr("The BSP did not contain a %1 directory.").arg(depsDirName));
        return false;
    }
    // Failure is judged by new errors in the list. The first request that adds one stops the loop,
    // leaving later files as they were.
    const int before = errors->errorCount();
    for (const std::shared_ptr<const ZelAssetRequest> &request : std::as_const(dropped)) {
        if (request)
            request->removeZelFile(depsDir, true, *errors);
        if (errors->errorCount() > before)
            return false;
    }
    const std::shared_ptr<ManifestDb> manifests = manifestDatabase();
    for (const std::shared_ptr<const ZelAssetRequest> &request : std::as_const(added)) {
        if (request)
            request->writeZelFile(manifests, depsDir, true, *errors);
        if (errors->errorCount() > before)
            return false;
    }
    // props.json is rewritten from the full new list, and save runs only after the update
    // succeeded.
    return bspJson.updateDependencies(assetRequests) && bspJson.save();
}

} // namespace velden::config_toolkit
