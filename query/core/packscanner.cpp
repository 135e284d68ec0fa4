/*
 * Reads each *.json registry file in one folder and turns it into a content pack or an external
 * tool folder. scan hands every file to scanFile, which checks that the file is trusted, reads it
 * and parses a JSON object; a 'type' of 'content-pack' goes to readContentPack, and anything else
 * goes to readOtherFile. Packs go into the shared OrvanePackDb, or into its disabled list when
 * they are early access and their feature id is not the one in SettingEnabledEap; tool folders are
 * appended to the caller's list. Every problem is reported and costs only its own file.
 */
#include "query/core/packscanner.h"

#include "query/api/isettings.h"
#include "query/api/orvanepack.h"
#include "query/api/queryapierrorlist.h"
#include "query/core/jsonhelpers.h"
#include "query/core/logger.h"
#include "query/core/orvanepackdb.h"
#include "query/core/queryerrors.h"
#include "platform/kvexecutablesearch.h"
#include "shared/logginglevels.h"
#include "toolkit/core/kvinputfile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <exception>

namespace tessaly::zel::zelqueryapi {

namespace {

// Context tag attached to every message this file adds to the error list.
const QLatin1String kContext("PackScanner");

QString tr(const char *text)
{
    return QCoreApplication::translate("PackScanner", text);
}

const QStringList &registryFileFilter()
{
    static const QStringList filter{QStringLiteral("*.json")};
    return filter;
}

// Relative paths resolve against the registry folder, not the working folder.
QString absoluteAgainst(const QDir &directory, const QString &path)
{
    return QFileInfo(path).isAbsolute() ? path : directory.absoluteFilePath(path);
}

std::string nativePath(const QString &path)
{
    // Encodes the path in the local file-name encoding for the platform trust checks, which take a
    // std::string.
    return QFile::encodeName(path).toStdString();
}

// The parent folder of a cleaned absolute path; empty above the root.
QString parentFolder(const QString &folder)
{
    if (folder == QLatin1String("/"))
        return QString();
    // For example, '/opt/a' gives '/opt', '/opt' gives '/', and '/' gives an empty string, which
    // ends findMarker's climb.
    const qsizetype slash = folder.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : folder.left(slash);
}

// Candidates are tried in order, each climbing from its own absolute path to the root; the first
// folder holding the marker file is returned, so an earlier candidate beats a nearer hit for a
// later one.
QString findMarker(const QStringList &candidates, const QString &marker)
{
    for (const QString &candidate : candidates) {
        for (QString folder = QDir::cleanPath(QFileInfo(candidate).absoluteFilePath()); !folder.isEmpty();
             folder = parentFolder(folder)) {
            if (QFileInfo::exists(QDir(folder).filePath(marker)))
                return folder;
        }
    }
    return QString();
}

} // namespace

// The logger, error list and tool folder list are kept by reference and must outlive the scanner;
// the database is shared.
PackScanner::PackScanner(Logger &logger, QueryAPIErrorList &errors, std::shared_ptr<OrvanePackDb> packDb,
                         QStringList &externalToolDirectories)
    : m_logger(logger), m_errors(errors), m_packDb(std::move(packDb)),
      m_externalToolDirectories(externalToolDirectories)
{
}

void PackScanner::log(int level, const QString &text)
{
    m_logger.logMessage(level, 0, text);
}

void PackScanner::fileProblem(const QString &text)
{
    // All per-file problems share this context and this pair of levels.
    addAndLog(m_errors, &m_logger, text, kContext, shared_toolkit::WARNING, shared_toolkit::ERROR);
}

bool PackScanner::scan(const QDir &directory, const std::shared_ptr<ISettings> &settings)
{
    const QString path = directory.absolutePath();
    log(shared_toolkit::DEBUG, QStringLiteral("PackScanner: scanning directory '%1'").arg(path));
    // A missing folder is only a debug note, not a failure; scan returns true in every case and
    // reports problems per file.
    if (!directory.exists()) {
        addAndLog(m_errors, &m_logger, tr("directory '%1' does not exist").arg(path), kContext,
                  shared_toolkit::DEBUG, shared_toolkit::DEBUG);
        return true;
    }

    QString enabledFeatureId;
    // The value is trimmed so surrounding spaces in the setting still match; without settings the
    // id stays empty.
    if (settings)
        enabledFeatureId = settings->value(SettingEnabledEap).toString().trimmed();

    // NoSort keeps the file-system order, which decides which of two packs with the same feature
    // id is kept.
    const QStringList files = directory.entryList(registryFileFilter(), QDir::Files, QDir::NoSort);
    for (const QString &fileName : files) {
        // One file that cannot be taken (out of memory included) costs that file, not the scan.
        try {
            scanFile(directory, fileName, enabledFeatureId);
        } catch (const std::exception &error) {
            fileProblem(tr("error reading registry file '%1' - %2").arg(fileName, QString::fromUtf8(error.what())));
        }
    }
    return true;
}

void PackScanner::scanFile(const QDir &directory, const QString &fileName, const QString &enabledFeatureId)
{
    const QString path = directory.absoluteFilePath(fileName);
    // The trust check runs before any byte is read; a failed check skips the file and reports its
    // message.
    const auto trusted = velden::platform::checkTrustedFile(nativePath(path));
    if (!trusted) {
        fileProblem(tr("registry file '%1' is not trusted and has been skipped: %2")
                        .arg(path, QString::fromStdString(trusted.errorMessage())));
        return;
    }

    // The file is read through KvInputFile with the kProperties bound, and on failure its reason
    // goes into the message.
    velden::config_toolkit::KvInputFile file(path, velden::config_toolkit::kvinputbound::kProperties);
    const velden::config_toolkit::KvResultOrError<QByteArray> bytes = file.readAll();
    if (!bytes) {
        fileProblem(tr("cannot open registry file '%1' for reading: %2").arg(fileName, file.reason()));
        return;
    }
    log(shared_toolkit::DEBUG, QStringLiteral("PackScanner: loading json file '%1'").arg(fileName));

    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes.value(), &parseError);
    // An empty object or array is rejected along with text that does not parse.
    if (document.isNull() || document.isEmpty()) {
        fileProblem(tr("error parsing file '%1' - %2").arg(fileName, parseError.errorString()));
        return;
    }
    if (!document.isObject()) {
        fileProblem(tr("error parsing file '%1' - file does not contain a JSON object").arg(fileName));
        return;
    }
    const QJsonObject top = document.object();
    const QJsonValue type = top.value(QLatin1String("type"));
    // Only the exact string 'content-pack' selects a pack; a missing or different type takes the
    // tool path.
    if (type.isString() && type.toString() == QLatin1String("content-pack"))
        readContentPack(directory, fileName, top, enabledFeatureId);
    else
        readOtherFile(directory, fileName, top);
}

bool PackScanner::readString(const QString &fileName, const QJsonObject &top, const QString &key, QString &out)
{
    return requireJsonStringProperty(fileName, top, key, out, true, m_errors, &m_logger, kContext);
}

bool PackScanner::readInteger(const QString &fileName, const QJsonObject &top, const QString &key, int &out)
{
    // Absence and a non-number get separate messages; QJsonValue holds every JSON number as a
    // double, hence isDouble.
    const auto it = top.constFind(key);
    if (it == top.constEnd()) {
        fileProblem(tr("error parsing file '%1' - missing required property '%2'").arg(fileName, key));
        return false;
    }
    if (!it->isDouble()) {
        fileProblem(tr("error parsing file '%1' - required property '%2' is not an integer").arg(fileName, key));
        return false;
    }
    // Not a whole number in int range: 0.
    out = it->toInt(0);
    return true;
}

void PackScanner::readContentPack(const QDir &directory, const QString &fileName, const QJsonObject &top,
                                  const QString &enabledFeatureId)
{
    QString featureId;
    QString guid;
    QString path;
    QString title;
    // Each read runs before '&& ok', so every missing field is reported in one pass: a file
    // lacking both guid and title gets two problems, not one.
    bool ok = readString(fileName, top, QStringLiteral("featureId"), featureId);
    ok = readString(fileName, top, QStringLiteral("guid"), guid) && ok;
    ok = readString(fileName, top, QStringLiteral("path"), path) && ok;
    ok = readString(fileName, top, QStringLiteral("title"), title) && ok;
    // A missing path counts as relative: the registry folder itself.
    path = absoluteAgainst(directory, path);

    // A non-object 'attributes' value reads as an empty object here, so the pack is not early
    // access; that case is reported further down.
    const QJsonObject attributesObject = top.value(QLatin1String("attributes")).toObject();
    const bool earlyAccess = attributesObject.value(QLatin1String("pack-type")).toString()
                             == QLatin1String("early-access-pack");
    // The match is case-insensitive, so 'Eap-One' matches a setting of 'eap-one'.
    const bool enabled = featureId.compare(enabledFeatureId, Qt::CaseInsensitive) == 0;
    if (earlyAccess && !enabled) {
        log(shared_toolkit::DEBUG, QStringLiteral("PackScanner: ") + fileName + QStringLiteral(": early access pack '")
                                       + featureId + QStringLiteral("' does not match ENABLED_EAP setting."));
        // The disabled record is stored before any other property, the version or the folder is
        // checked.
        m_packDb->addDisabledEarlyAccessPack(guid, path, title, featureId);
        return;
    }

    QString versionText;
    int versionNumeric = 0;
    QString tags, description, exePath, toolImage, uninstallPath, help, licenses, release;
    // Same pattern as above: all remaining fields are read and reported before ok is checked.
    ok = readString(fileName, top, QStringLiteral("version"), versionText) && ok;
    ok = readInteger(fileName, top, QStringLiteral("versionNumeric"), versionNumeric) && ok;
    ok = readString(fileName, top, QStringLiteral("tags"), tags) && ok;
    ok = readString(fileName, top, QStringLiteral("description"), description) && ok;
    ok = readString(fileName, top, QStringLiteral("exePath"), exePath) && ok;
    ok = readString(fileName, top, QStringLiteral("toolImage"), toolImage) && ok;
    ok = readString(fileName, top, QStringLiteral("uninstallPath"), uninstallPath) && ok;
    ok = readString(fileName, top, QStringLiteral("help"), help) && ok;
    ok = readString(fileName, top, QStringLiteral("licenses"), licenses) && ok;
    ok = readString(fileName, top, QStringLiteral("release"), release) && ok;
    const bool hasAttributes = top.contains(QLatin1String("attributes"));
    if (hasAttributes && !top.value(QLatin1String("attributes")).isObject()) {
        fileProblem(tr("error parsing file '%1' - required property '%2' is not a JSON object value")
                        .arg(fileName, QStringLiteral("attributes")));
        ok = false;
    }
    QJsonArray documentationArray;
    ok = requireJsonArrayProperty(fileName, top, QStringLiteral("documentation"), documentationArray, true,
                                  m_errors, &m_logger, kContext)
         && ok;
    // Any failed read leaves the file without a pack, with its problems already reported.
    if (!ok)
        return;

    Version version;
    try {
        // Version parses the text, and the message of any exception it throws is carried into the
        // report.
        version = Version(QStringView(versionText));
    } catch (const std::exception &e) {
        fileProblem(tr("error parsing file '%1' - the version property value '%2' is not a valid version value - %3")
                        .arg(fileName, versionText, QString::fromUtf8(e.what())));
        return;
    }

    const QDir folder(path);
    // The pack's folder must exist at scan time.
    if (!folder.exists()) {
        fileProblem(tr("error parsing file '%1': the path '%2' does not exist").arg(fileName, path));
        return;
    }

    // Feature ids compare exactly; the pack added first keeps its place, and this one is dropped.
    if (const auto earlier = m_packDb->findPackByFeatureId(featureId)) {
        addAndLog(m_errors, &m_logger,
                  tr("found pack guid='%1' featureid '%2' in two locations, pack ignored, previous location '%3'")
                      .arg(guid, featureId, earlier->path().absolutePath()),
                  kContext, shared_toolkit::INFO, shared_toolkit::ERROR);
        return;
    }

    QList<DocumentationLink> documentation;
    for (const QJsonValue &element : std::as_const(documentationArray)) {
        // Links resolve against the registry folder, not the pack's path; invalid links are
        // dropped without a message.
        const DocumentationLink link(element.toObject(), QDir(directory.absolutePath()));
        if (link.isValid())
            documentation.append(link);
    }

    OrvanePack pack(guid, featureId, title, version, versionNumeric, folder, exePath, toolImage, uninstallPath,
                    description, tags, help, licenses, release, earlyAccess, documentation);
    // Attributes are set only when present; by this point a present value is known to be an
    // object.
    if (hasAttributes)
        pack.setAttributes(attributesObject);
    m_packDb->addPack(pack);
    log(shared_toolkit::INFO, QStringLiteral("PackScanner: ") + fileName + QStringLiteral(": added pack '") + title
                                  + QStringLiteral("' at location ") + folder.absolutePath());
}

void PackScanner::readOtherFile(const QDir &directory, const QString &fileName, const QJsonObject &top)
{
    log(shared_toolkit::DEBUG,
        QStringLiteral("PackScanner: ") + fileName
            + QStringLiteral(" is not a content pack. It is either missing the 'type' property or it ")
            + QStringLiteral("is not equal to content_pack. Adding to the external tools list."));

    QStringList candidates;
    // Candidates for the marker search come from non-empty 'path' and 'exePath' strings, made
    // absolute.
    for (const char *key : {"path", "exePath"}) {
        const QJsonValue value = top.value(QLatin1String(key));
        if (value.isString() && !value.toString().isEmpty())
            candidates.append(absoluteAgainst(directory, value.toString()));
    }

    QString toolDirectory;
    const QJsonValue toolsRoot = top.value(QLatin1String("attributes")).toObject().value(QLatin1String("tools-root"));
    // An explicit 'tools-root' string wins, and an empty one means no tool folder at all; the
    // marker search runs only when the value is absent or not a string.
    if (toolsRoot.isString()) {
        if (!toolsRoot.toString().isEmpty())
            toolDirectory = QDir::cleanPath(absoluteAgainst(directory, toolsRoot.toString()));
    } else {
        toolDirectory = findToolsRoot(candidates);
    }
    if (toolDirectory.isEmpty())
        return;

    if (QFileInfo::exists(toolDirectory)) {
        const auto trusted = velden::platform::checkTrustedFolder(nativePath(toolDirectory));
        if (!trusted) {
            fileProblem(tr("tool directory '%1' of registry file '%2' is not trusted and has been skipped: %3")
                            .arg(toolDirectory, directory.absoluteFilePath(fileName),
                                 QString::fromStdString(trusted.errorMessage())));
            return;
        }
    }
    // Appended in scan order, with no duplicate check.
    m_externalToolDirectories.append(toolDirectory);
    log(shared_toolkit::DEBUG, QStringLiteral("PackScanner: tool directory: ") + toolDirectory);
}

QString PackScanner::findToolsRoot(const QStringList &candidates)
{
    // zelprops.json is looked for across all candidates first, and props.json counts only when no
    // candidate has zelprops.json above it: for candidate '/opt/t/bin/x' with '/opt/props.json'
    // and '/zelprops.json', the result is '/'.
    const QString index = findMarker(candidates, QStringLiteral("zelprops.json"));
    return index.isEmpty() ? findMarker(candidates, QStringLiteral("props.json")) : index;
}

} // namespace tessaly::zel::zelqueryapi
