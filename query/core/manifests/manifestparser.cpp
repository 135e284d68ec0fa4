/*
 * Reads one group manifest into ManifestGroup objects and dependency pairs; the root must be apps,
 * boards, middleware or dependencies. parse guards the size and builds an element tree with a
 * stream reader, falling back to the DOM reader for a message. It then checks the root tag and the
 * version attribute and calls readDocument. Reading helpers either add an error and return a
 * fallback value, or add an error and throw through throwRequired. That throw is caught by the
 * nearest caller that loops over items, or by parse, which turns it into a false result.
 * readVersions keeps items of flow version 1 only as keys, and readDependencies records
 * depender-dependee key pairs.
 */
#include "query/core/manifests/manifestparser.h"

#include "query/api/isettings.h"
#include "query/core/logger.h"
#include "query/core/manifestdb/manifestgroup.h"
#include "query/core/manifestdb/manifestitem.h"
#include "shared/logginglevels.h"

#include <QDomDocument>
#include <QHash>
#include <QSet>

#include <exception>
#include <stdexcept>

namespace tessaly::zel::zelqueryapi {

namespace {

/// The grammar of the group manifests: the child elements each element may hold.
const QHash<QString, QSet<QString>> &grammar()
{
    // Elements absent from this table, such as mcu, are treated as allowing no children, so
    // checkElement reports every child they have.
    static const QHash<QString, QSet<QString>> table = {
        {QStringLiteral("apps"), {QStringLiteral("app")}},
        {QStringLiteral("boards"), {QStringLiteral("board")}},
        {QStringLiteral("app"),
         {QStringLiteral("name"), QStringLiteral("id"), QStringLiteral("uri"), QStringLiteral("category"),
          QStringLiteral("versions"), QStringLiteral("description"), QStringLiteral("req_capabilities")}},
        {QStringLiteral("board"),
         {QStringLiteral("name"), QStringLiteral("id"), QStringLiteral("board_uri"), QStringLiteral("category"),
          QStringLiteral("chips"), QStringLiteral("versions"), QStringLiteral("summary"),
          QStringLiteral("prov_capabilities"), QStringLiteral("description"), QStringLiteral("documentation_url")}},
        {QStringLiteral("middleware"),
         {QStringLiteral("middleware"), QStringLiteral("name"), QStringLiteral("id"), QStringLiteral("uri"),
          QStringLiteral("desc"), QStringLiteral("category"), QStringLiteral("mutex_group"),
          QStringLiteral("req_capabilities"), QStringLiteral("versions"), QStringLiteral("prov_capabilities")}},
        {QStringLiteral("chips"), {QStringLiteral("mcu"), QStringLiteral("radio")}},
        {QStringLiteral("versions"), {QStringLiteral("version")}},
        {QStringLiteral("version"),
         {QStringLiteral("num"), QStringLiteral("commit"), QStringLiteral("desc"), QStringLiteral("source")}},
    };
    return table;
}

/// The attribute names known on any element of a group manifest.
const QSet<QString> &knownAttributes()
{
    // Attributes are checked against this one set, whatever element carries them.
    static const QSet<QString> names = {
        QStringLiteral("version"),
        QStringLiteral("keywords"),
        QStringLiteral("req_capabilities_v2"),
        QStringLiteral("req_capabilities_per_version"),
        QStringLiteral("req_capabilities_per_version_v2"),
        QStringLiteral("flow_version"),
        QStringLiteral("prov_capabilities_per_version"),
        QStringLiteral("tools_min_version"),
        QStringLiteral("tools_max_version"),
        QStringLiteral("default_location"),
        QStringLiteral("default_location_per_version"),
        QStringLiteral("hidden"),
        QStringLiteral("prefix"),
        QStringLiteral("type"),
        QStringLiteral("not-for-locking"),
        QStringLiteral("precedence"),
    };
    return names;
}

[[noreturn]] void throwRequired(const QString &name)
{
    throw std::runtime_error(QStringLiteral("The required field '%1' is empty or missing").arg(name).toStdString());
}

QString exceptionText(const std::exception &e)
{
    return QString::fromUtf8(e.what());
}

} // namespace

ManifestParser::ManifestParser(Logger *logger, QUrl url, QByteArray data, int precedence,
                               QList<CapabilityDefinition> capabilityDefinitions, ManifestOrigin origin,
                               int operatingMode, std::shared_ptr<ISettings> settings)
    : ManifestParserBase(logger, std::move(data), std::move(url)),
      m_precedence(precedence),
      m_capabilityDefinitions(std::move(capabilityDefinitions)),
      m_origin(std::move(origin)),
      m_operatingMode(operatingMode),
      m_settings(std::move(settings))
{
}

ManifestParser::~ManifestParser() = default;

// Errors are cleared first, so the parser holds only the messages of its latest run. The finish
// step is always emitted, even after an exception.
bool ManifestParser::parse()
{
    bool result = false;
    try {
        clearErrors();
        log(shared_toolkit::INFO, 0, QStringLiteral("Starting to parse %1.").arg(urlText()));
        ManifestXmlTree tree;
        // An oversized document is never read and leaves the result false.
        bool readable = !refuseOversized();
        // The stream reader builds the tree of a plain document; the DOM reader decides the rest
        // and gives its messages.
        if (readable && !tree.read(data(), kMaximumDepth)) {
            QDomDocument document(QStringLiteral("Manifest"));
            QString message;
            int line = 0;
            readable = readXml(document, &message, &line);
            if (!readable) {
                log(shared_toolkit::ERROR, 0, message);
                addError(message, line, 3);
            }
            tree.readDom(document);
        }
        const XmlElement root = tree.documentElement();
        // A missing version attribute counts as 1.0; an unparsable one adds an error and also
        // yields 1.0.
        const Version version = versionAttribute(root, QStringLiteral("version"), QStringLiteral("1.0"));
        emitStartStep(4, QStringLiteral("Starting to parse manifest with URL '%1'").arg(urlText()));
        if (readable) {
            static const QStringList roots = {QStringLiteral("apps"), QStringLiteral("boards"),
                                              QStringLiteral("middleware"), QStringLiteral("dependencies")};
            // A dependencies root is accepted as well. Only version 1.0 or 2.0 reaches
            // readDocument; e.g. 1.5 is refused with an error.
            if (!roots.contains(root.tagName())) {
                addError(QStringLiteral("Invalid manifest file (%1). The root element is not one of: apps, boards, "
                                        "middleware.")
                             .arg(urlText()),
                         0, 4);
            } else if (version.compare(Version(1, 0)) != 0 && version.compare(Version(2, 0)) != 0) {
                addError(QStringLiteral("Invalid manifest file version '%1' for %2")
                             .arg(version.toString(true), urlText()),
                         0, 4);
            } else {
                result = readDocument(root);
            }
        }
    } catch (const std::exception &e) {
        // Any standard exception, including a throwRequired that no reader caught, is logged and
        // makes the result false. Other exceptions are swallowed silently.
        log(shared_toolkit::ERROR, 0, exceptionText(e));
        result = false;
    } catch (...) {
        result = false;
    }
    emitFinishStep(4, QStringLiteral("Finished parsing manifest with URL '%1'").arg(urlText()), result);
    return result;
}

// Each unknown child or attribute only produces verbose output, plus at most one level 3 error per
// element, however many are found.
void ManifestParser::checkElement(const XmlElement &element)
{
    bool unknown = false;
    const auto allowed = grammar().constFind(element.tagName());
    for (XmlElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        if (allowed != grammar().constEnd() && allowed->contains(child.tagName()))
            continue;
        unknown = true;
        emitVerboseOutput(4, QStringLiteral("Element \"%1\" is unknown. [url: %2, line: %3]")
                                 .arg(child.tagName(), urlText(), QString::number(child.lineNumber())));
    }
    for (int i = 0; i < element.attributeCount(); ++i) {
        const QString name = element.attributeName(i);
        if (knownAttributes().contains(name))
            continue;
        unknown = true;
        emitVerboseOutput(4, QStringLiteral("Attribute \"%1\" is unknown. [url: %2, line: %3]")
                                 .arg(name, urlText(), QString::number(element.lineNumber())));
    }
    if (unknown) {
        addError(QueryAPIError(
            3, QStringLiteral("One or more elements/attributes was ignored from manifest [url: %1]").arg(urlText())));
    }
}

// An optional child that is absent gives a null string; a present one gives its trimmed text. A
// required child that is missing is reported at the parent's line, one that is empty at its own
// line, and both then throw so the caller abandons the item.
QString ManifestParser::childText(const XmlElement &parent, const QString &name, bool required)
{
    const XmlElement child = parent.firstChildElement(name);
    const QString value = child.isNull() ? QString() : child.text().trimmed();
    if (required && value.isEmpty()) {
        if (child.isNull())
            addError(QStringLiteral("The required field \"%1\" is missing.").arg(name), parent.lineNumber(), 4);
        else
            addError(QStringLiteral("The required field \"%1\" is empty.").arg(name), child.lineNumber(), 4);
        throwRequired(name);
    }
    return value;
}

// Unlike a required childText, the message names the version's label and says the version is
// ignored, before the same throw.
QString ManifestParser::readCommit(const XmlElement &version, const QString &label)
{
    const QString commit = childText(version, QStringLiteral("commit"), false);
    if (commit.isEmpty()) {
        const XmlElement child = version.firstChildElement(QStringLiteral("commit"));
        addError(QStringLiteral("The version labeled with \"%1\" has an empty commit. The version element will be "
                                "ignored.")
                     .arg(label),
                 child.isNull() ? version.lineNumber() : child.lineNumber(), 4);
        throwRequired(QStringLiteral("commit"));
    }
    return commit;
}

// The message speaks of a flow version whatever attribute name is read.
Version ManifestParser::versionAttribute(const XmlElement &element, const QString &name, const QString &defaultText)
{
    const QString text = element.attribute(name, defaultText);
    try {
        return Version(QStringView(text));
    } catch (const std::exception &) {
        addError(QStringLiteral("Invalid flow version specified \"%1\".").arg(text), 0, 4);
        return Version(1, 0);
    }
}

// Only major and minor are kept, so a value with more parts compares like its first two; a missing
// attribute gives 0.0.
Version ManifestParser::toolsVersionAttribute(const XmlElement &element, const QString &name)
{
    const Version version = versionAttribute(element, name, QStringLiteral("0.0"));
    return Version(version.major(), version.minor());
}

// A comma-separated part counts as 2 only when it is exactly "2.0" or "2", and anything else
// counts as 1. E.g. "1.0,2.0" gives [1, 2], "3.0" gives [1], and a missing attribute gives [1].
QList<int> ManifestParser::flowVersions(const XmlElement &element)
{
    QList<int> flows;
    const QStringList parts = element.attribute(QStringLiteral("flow_version"), QStringLiteral("1.0")).split(QLatin1Char(','));
    for (const QString &part : parts)
        flows.append(part == QLatin1String("2.0") || part == QLatin1String("2") ? 2 : 1);
    return flows;
}

// Only "true" in any case, or "1", counts as set; a missing attribute is false.
bool ManifestParser::flagAttribute(const XmlElement &element, const QString &name)
{
    const QString text = element.attribute(name);
    return text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || text == QLatin1String("1");
}

// Each part is trimmed. A missing attribute gives one empty string, not an empty list, since
// splitting an empty string keeps one part.
QStringList ManifestParser::listAttribute(const XmlElement &element, const QString &name)
{
    QStringList parts = element.attribute(name).split(QLatin1Char(','));
    for (QString &part : parts)
        part = part.trimmed();
    return parts;
}

// "local" and "shared" match in any case. "global" is warned about at level 3, and it and any
// other value give NoDefaultLocation.
int ManifestParser::defaultLocationAttribute(const XmlElement &element, const QString &name,
                                             const QString &defaultText)
{
    const QString text = element.attribute(name, defaultText);
    if (text.compare(QLatin1String("local"), Qt::CaseInsensitive) == 0)
        return LocalLocation;
    if (text.compare(QLatin1String("shared"), Qt::CaseInsensitive) == 0)
        return SharedLocation;
    if (text.compare(QLatin1String("global"), Qt::CaseInsensitive) == 0)
        addError(QueryAPIError(3, QStringLiteral("\"%1\" is no longer supported for \"%2\"").arg(text, name)));
    return NoDefaultLocation;
}

// Matching ignores case; a missing or other value gives NoLibraryType.
int ManifestParser::libraryTypeAttribute(const XmlElement &element, const QString &name)
{
    const QString text = element.attribute(name);
    if (text.compare(QLatin1String("device_support"), Qt::CaseInsensitive) == 0)
        return DeviceSupportLibrary;
    if (text.compare(QLatin1String("device_data"), Qt::CaseInsensitive) == 0)
        return DeviceDbLibrary;
    return NoLibraryType;
}

// The source child's text and its type attribute, defaulting to "unknown", give the origin. A
// version without a source child gives empty text with the kind mapped from "unknown".
ManifestOrigin ManifestParser::sourceOf(const XmlElement &version)
{
    const QString text = childText(version, QStringLiteral("source"), false);
    const QString type =
        version.firstChildElement(QStringLiteral("source")).attribute(QStringLiteral("type"), QStringLiteral("unknown"));
    return ManifestOrigin(text, sourceTypeKind(type));
}

// Outside Local Content mode every item takes the parser's origin. In that mode a middleware item
// takes its own source only when the manifest came from the system super-manifest; any other item
// takes it unless the manifest came from an installed or enabled early-access pack.
ManifestOrigin ManifestParser::itemOrigin(const XmlElement &version, bool middleware)
{
    if (m_operatingMode != 2)
        return m_origin;
    const bool fromDocument = middleware ? m_origin.kind == ManifestOrigin::SystemSuperManifest
                                         : m_origin.kind != ManifestOrigin::InstalledPack
                                               && m_origin.kind != ManifestOrigin::EnabledEarlyAccessPack;
    return fromDocument ? sourceOf(version) : m_origin;
}

// The result is false when versions is missing or empty, or when any version fails to read. The
// group is still kept whenever at least one item was added to it.
bool ManifestParser::readVersions(const std::shared_ptr<ManifestGroup> &group, const XmlElement &element,
                                  const Kind &kind)
{
    bool result = true;
    int readItems = 0;
    bool allFlowVersionOne = true;
    const XmlElement versions = element.firstChildElement(QStringLiteral("versions"));
    if (versions.isNull()) {
        addError(QStringLiteral("The required element \"versions\" is missing for the '%1' ID.").arg(group->id()),
                 m_currentLine, 4);
        result = false;
    } else {
        checkElement(versions);
        if (versions.firstChildElement(QStringLiteral("version")).isNull()) {
            addError(QStringLiteral("The required element \"versions\" is empty"), m_currentLine, 4);
            result = false;
        }
        for (XmlElement version = versions.firstChildElement(QStringLiteral("version")); !version.isNull();
             version = version.nextSiblingElement(QStringLiteral("version"))) {
            checkElement(version);
            const std::shared_ptr<ManifestItem> item = readItem(kind, group, version);
            // A version whose item cannot be read is skipped, and the rest are still read.
            if (!item) {
                result = false;
                continue;
            }
            emitVerboseOutput(6, kind.itemCreated.arg(item->commit()));
            ++readItems;
            // Only items whose flow versions are exactly [1] are set aside by key, later taken
            // into the loader's skippedItemKeys. A mix such as [1, 2] is added like any other
            // item.
            const bool flowVersionOne = item->flowVersions() == QList<int>{1};
            allFlowVersionOne = allFlowVersionOne && flowVersionOne;
            if (flowVersionOne) {
                m_flowVersionOneItems.insert(ItemKey(group->id(), item->commit()));
            } else if (group->findItem(item->commit())) {
                emitVerboseOutput(4, QStringLiteral("Skipping to add the already existing Manifest Item ID: \"%1\" "
                                                    "Commit: \"%2\"")
                                         .arg(item->id(), item->commit()));
            } else {
                group->addItem(item);
            }
        }
    }
    // Groups without items are never appended to m_groups.
    if (group->hasItems()) {
        m_groups.append(group);
        for (const auto &item : group->items()) {
            for (const QString &token : item->invalidCapabilityTokens())
                addError(QStringLiteral("Invalid capability token \"%1\" found in manifest.").arg(token),
                         m_currentLine, 3);
        }
    } else if (readItems > 0 && allFlowVersionOne) {
        emitVerboseOutput(4, QStringLiteral("All items in the '%1' manifest group with ID \"%2\" are skipped due to "
                                            "unsupported flow version \"FV1\". This manifest group will be "
                                            "discarded.")
                                 .arg(group->typeName(), group->id()));
    } else {
        addError(QueryAPIError(3, QStringLiteral("The '%1' manifest group with ID \"%2\" contains no Items and will "
                                                 "be discarded.")
                                      .arg(group->typeName(), group->id())));
    }
    return result;
}

// Errors do not stop the walk. A failed depender, version or dependee list is reported and the
// rest are still read, and the result tells only whether everything succeeded.
bool ManifestParser::readDependencies(const XmlElement &root)
{
    emitStartStep(5, QStringLiteral("Processing Dependency manifest: %1").arg(urlText()));
    bool result = true;
    for (XmlElement depender = root.firstChildElement(QStringLiteral("depender")); !depender.isNull();
         depender = depender.nextSiblingElement(QStringLiteral("depender"))) {
        m_currentLine = depender.lineNumber();
        QString id;
        // A missing id is logged but the depender is still read, with an empty id in its keys and
        // messages.
        try {
            id = childText(depender, QStringLiteral("id"), true);
        } catch (const std::exception &e) {
            log(shared_toolkit::ERROR, 0, exceptionText(e));
            result = false;
        }
        const XmlElement versions = depender.firstChildElement(QStringLiteral("versions"));
        if (versions.isNull()) {
            addError(QStringLiteral("The required element \"versions\" is missing for the '%1' ID.").arg(id),
                     m_currentLine, 4);
            result = false;
            continue;
        }
        for (XmlElement version = versions.firstChildElement(QStringLiteral("version")); !version.isNull();
             version = version.nextSiblingElement(QStringLiteral("version"))) {
            // A throw from a required commit, or from a dependee's id or commit, ends the reading
            // of this version only; pairs already appended for it are kept.
            try {
                const QString commit = childText(version, QStringLiteral("commit"), true);
                // One depender key is shared by every pair of this version.
                const auto dependerKey = std::make_shared<ItemKey>(id, commit);
                const XmlElement dependees = version.firstChildElement(QStringLiteral("dependees"));
                if (dependees.isNull()) {
                    addError(QStringLiteral("Missing the \"dependees\" element for the '%1' depender.").arg(id), 0, 4);
                    result = false;
                    continue;
                }
                QString text = QStringLiteral("Depender with ID: '%1' and commit: '%2' depends on\n").arg(id, commit);
                for (XmlElement dependee = dependees.firstChildElement(QStringLiteral("dependee")); !dependee.isNull();
                     dependee = dependee.nextSiblingElement(QStringLiteral("dependee"))) {
                    const QString dependeeId = childText(dependee, QStringLiteral("id"), true);
                    const QString dependeeCommit = childText(dependee, QStringLiteral("commit"), true);
                    m_dependencies.append({dependerKey, std::make_shared<ItemKey>(dependeeId, dependeeCommit)});
                    text += QStringLiteral("\tdependee with ID: '%1' and commit: '%2'\n").arg(dependeeId, dependeeCommit);
                }
                // Removes the newline after the last dependee line; with no dependees, it removes
                // the one ending the heading.
                text.chop(1);
                emitVerboseOutput(6, text);
            } catch (const std::exception &e) {
                log(shared_toolkit::ERROR, 0,
                    QStringLiteral("ManifestParser: Failed to parse Deps item %1. Error: %2").arg(id, exceptionText(e)));
                result = false;
            }
        }
    }
    emitFinishStep(5, QStringLiteral("Finished processing Dependency manifest"), result);
    return result;
}

} // namespace tessaly::zel::zelqueryapi
