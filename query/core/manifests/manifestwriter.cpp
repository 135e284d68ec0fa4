/*
 * Turns a manifest database into the files of a manifest set: app, board and middleware manifests,
 * a dependency manifest, a capabilities file and a fixed super-manifest. ManifestStream wraps a
 * QXmlStreamWriter that writes into a byte array, opening the XML declaration and a root element
 * with version 2.0. Each kind's writer picks its groups by dynamic type, writes the group's
 * fields, then writes each sorted item between writeVersionStart and writeVersionEnd.
 * writeManifests builds each file's bytes when its turn comes and hands them to writeAndCommit one
 * by one, adding one error per failing file and moving on. The operating mode decides whether
 * versions carry a source element.
 */
#include "query/core/manifests/manifestwriter.h"

#include "query/api/isettings.h"
#include "query/api/manifestdb.h"
#include "query/api/queryapierrorlist.h"
#include "query/core/filehelpers.h"
#include "query/core/manifestdb/appgroup.h"
#include "query/core/manifestdb/appitem.h"
#include "query/core/manifestdb/bspgroup.h"
#include "query/core/manifestdb/bspitem.h"
#include "query/core/manifestdb/capabilitydefinition.h"
#include "query/core/manifestdb/libgroup.h"
#include "query/core/manifestdb/libitem.h"

#include <QSet>
#include <QXmlStreamWriter>

#include <algorithm>
#include <functional>

namespace tessaly::zel::zelqueryapi {

namespace {

/// A stream writer into a byte array with the conventions of the manifest set.
class ManifestStream
{
public:
    // The writer is given the array's address before the body writes anything, so every byte
    // written through it lands in m_bytes; the root element stays open until finish.
    explicit ManifestStream(const QString &root) : m_writer(&m_bytes)
    {
        m_writer.setAutoFormatting(true);
        m_writer.setAutoFormattingIndent(2);
        m_writer.writeStartDocument(QStringLiteral("1.0"));
        m_writer.writeStartElement(root);
        // Every file's root carries version 2.0, whatever kind it is.
        m_writer.writeAttribute(QStringLiteral("version"), QStringLiteral("2.0"));
    }

    // These give the raw writer for the calls the helpers below don't wrap.
    QXmlStreamWriter &operator*() { return m_writer; }
    QXmlStreamWriter *operator->() { return &m_writer; }

    void optionalAttribute(const QString &name, const QString &value)
    {
        // An empty value leaves the attribute out entirely rather than writing it as an empty
        // string.
        if (!value.isEmpty())
            m_writer.writeAttribute(name, value);
    }
    void optionalElement(const QString &name, const QString &value)
    {
        // Same rule for child elements: an empty text writes no element at all.
        if (!value.isEmpty())
            m_writer.writeTextElement(name, value);
    }
    /// Written only when the major, minor or patch part is above 0.
    void versionAttribute(const QString &name, const Version &version)
    {
        // A version of 0.0.0 is taken as unset and not written; 0.0.1 or 1.0.0 is written.
        if (version.major() > 0 || version.minor() > 0 || version.patch() > 0)
            m_writer.writeAttribute(name, version.toString(true));
    }

    QByteArray finish()
    {
        // Closing the document also closes every element still open, the root included, so callers
        // need not close it.
        m_writer.writeEndDocument();
        return m_bytes;
    }

private:
    // Declared before the writer, so the writer, which points into this array, is destroyed first.
    QByteArray m_bytes;
    QXmlStreamWriter m_writer;
};

// Precedences 0, 1 and 2 map to names; any other value gives an empty string, which makes
// optionalAttribute drop the precedence attribute.
QString precedenceName(int precedence)
{
    switch (precedence) {
    case 0:
        return QStringLiteral("system");
    case 1:
        return QStringLiteral("pack");
    case 2:
        return QStringLiteral("local");
    default:
        return QString();
    }
}

// Kinds other than the two known locations give an empty string, so default_location is omitted
// for them.
QString locationName(int kind)
{
    switch (kind) {
    case SharedLocation:
        return QStringLiteral("shared");
    case LocalLocation:
        return QStringLiteral("local");
    default:
        return QString();
    }
}

// Any library type other than the two known ones gives an empty string and no type attribute.
QString libraryTypeName(int type)
{
    switch (type) {
    case DeviceDbLibrary:
        return QStringLiteral("device_data");
    case DeviceSupportLibrary:
        return QStringLiteral("device_support");
    default:
        return QString();
    }
}

// Unknown is written as "unknown"; a value outside the four known kinds gives an empty string, and
// the source's type attribute is left out.
QString sourceTypeName(int kind)
{
    switch (kind) {
    case ManifestOrigin::SystemSuperManifest:
        return QStringLiteral("system");
    case ManifestOrigin::InstalledPack:
        return QStringLiteral("pack");
    case ManifestOrigin::UserSuperManifest:
        return QStringLiteral("user");
    case ManifestOrigin::Unknown:
        return QStringLiteral("unknown");
    default:
        return QString();
    }
}

// Only flows 1 and 2 are written, always in the order 1 then 2, and repeats collapse: {2, 1, 2}
// gives "1.0,2.0", while {3} gives an empty text and so no flow_version attribute.
QString flowVersionText(const QList<int> &flows)
{
    QStringList parts;
    if (flows.contains(1))
        parts.append(QStringLiteral("1.0"));
    if (flows.contains(2))
        parts.append(QStringLiteral("2.0"));
    return parts.join(QLatin1Char(','));
}

QString urlText(const QUrl &url)
{
    // URLs are written in their fully percent-encoded form.
    return url.toString(QUrl::FullyEncoded);
}

template<typename Group>
QList<std::shared_ptr<Group>> groupsOfKind(const ManifestDb &database)
{
    // Keeps the database's order and skips groups whose dynamic type is not Group, so each kind's
    // file holds only its own groups.
    QList<std::shared_ptr<Group>> groups;
    for (const auto &group : database.allGroups()) {
        if (auto typed = std::dynamic_pointer_cast<Group>(group))
            groups.append(typed);
    }
    return groups;
}

/// The attributes every kind's version starts with: flow version, then for boards and libraries
/// the prefix, then the tools bounds.
void writeVersionStart(ManifestStream &stream, const ManifestItem &item, bool withPrefix)
{
    // The element is left open because QXmlStreamWriter takes attributes only before the first
    // child; each caller adds its kind's attributes before calling writeVersionEnd.
    stream->writeStartElement(QStringLiteral("version"));
    stream.optionalAttribute(QStringLiteral("flow_version"), flowVersionText(item.flowVersions()));
    if (withPrefix)
        stream.optionalAttribute(QStringLiteral("prefix"), item.prefix());
    stream.versionAttribute(QStringLiteral("tools_min_version"), item.toolsMinVersion());
    stream.versionAttribute(QStringLiteral("tools_max_version"), item.toolsMaxVersion());
}

/// The children after the attributes: num, commit, the description where the kind has one, and
/// in mode 3 the source. Closes the version.
void writeVersionEnd(ManifestStream &stream, const ManifestItem &item, bool withDescription, int mode)
{
    // num and commit are written even when empty, unlike the optional fields.
    stream->writeTextElement(QStringLiteral("num"), item.versionNum());
    stream->writeTextElement(QStringLiteral("commit"), item.commit());
    if (withDescription)
        stream.optionalElement(QStringLiteral("desc"), item.versionDescription());
    // Only operating mode 3 writes the source; the id element is written even when the origin's
    // text is empty.
    if (mode == 3) {
        stream->writeStartElement(QStringLiteral("source"));
        stream.optionalAttribute(QStringLiteral("type"), sourceTypeName(item.origin().kind));
        stream->writeTextElement(QStringLiteral("id"), item.origin().text);
        stream->writeEndElement();
    }
    // Closes the version element opened by writeVersionStart.
    stream->writeEndElement();
}

} // namespace

QByteArray ManifestWriter::appManifest(const ManifestDb &database) const
{
    ManifestStream stream(QStringLiteral("apps"));
    // Attributes come first, before any child element, as the stream writer requires.
    for (const auto &group : groupsOfKind<AppGroup>(database)) {
        stream->writeStartElement(QStringLiteral("app"));
        stream.optionalAttribute(QStringLiteral("req_capabilities_v2"), group->requiredCapabilitiesV2Text());
        stream.optionalAttribute(QStringLiteral("keywords"), group->keywords().join(QLatin1Char(',')));
        stream.optionalAttribute(QStringLiteral("precedence"), precedenceName(group->precedence()));
        stream->writeTextElement(QStringLiteral("name"), group->displayName());
        stream->writeTextElement(QStringLiteral("id"), group->id());
        stream->writeTextElement(QStringLiteral("uri"), urlText(group->uri()));
        stream.optionalElement(QStringLiteral("description"), group->description());
        stream.optionalElement(QStringLiteral("req_capabilities"), group->requiredCapabilitiesText());
        stream.optionalElement(QStringLiteral("category"), group->categoryText());
        stream->writeStartElement(QStringLiteral("versions"));
        // Items are written in the group's sorted order, so the output order follows sortedItems
        // rather than insertion.
        for (const auto &item : group->sortedItems()) {
            writeVersionStart(stream, *item, false);
            stream.optionalAttribute(QStringLiteral("req_capabilities_per_version"), item->requiredCapabilitiesText());
            // An item that is not an AppItem gets an empty text here, so the v2 attribute is
            // simply left out.
            const auto app = std::dynamic_pointer_cast<AppItem>(item);
            stream.optionalAttribute(QStringLiteral("req_capabilities_per_version_v2"),
                                     app ? app->requiredCapabilitiesV2Text() : QString());
            stream.optionalAttribute(QStringLiteral("precedence"), precedenceName(item->precedence()));
            writeVersionEnd(stream, *item, false, m_operatingMode);
        }
        stream->writeEndElement();
        stream->writeEndElement();
    }
    return stream.finish();
}

QByteArray ManifestWriter::boardManifest(const ManifestDb &database) const
{
    ManifestStream stream(QStringLiteral("boards"));
    for (const auto &group : groupsOfKind<BspGroup>(database)) {
        stream->writeStartElement(QStringLiteral("board"));
        stream.optionalAttribute(QStringLiteral("default_location"), locationName(group->defaultLocation()));
        stream.optionalAttribute(QStringLiteral("precedence"), precedenceName(group->precedence()));
        stream->writeTextElement(QStringLiteral("id"), group->id());
        stream->writeTextElement(QStringLiteral("board_uri"), urlText(group->uri()));
        stream.optionalElement(QStringLiteral("category"), group->categoryText());
        stream->writeTextElement(QStringLiteral("name"), group->displayName());
        stream.optionalElement(QStringLiteral("summary"), group->summary());
        stream.optionalElement(QStringLiteral("prov_capabilities"), group->providedCapabilitiesText());
        stream.optionalElement(QStringLiteral("description"), group->description());
        const QUrl documentation = group->documentationUrl();
        // The documentation URL is written only when it is both valid and non-empty.
        if (documentation.isValid() && !documentation.isEmpty())
            stream->writeTextElement(QStringLiteral("documentation_url"), urlText(documentation));
        const QPair<QString, QString> chips = group->chips();
        stream->writeStartElement(QStringLiteral("chips"));
        // The chip pair's first value is always written as mcu; the radio is optional.
        stream->writeTextElement(QStringLiteral("mcu"), chips.first);
        stream.optionalElement(QStringLiteral("radio"), chips.second);
        stream->writeEndElement();
        stream->writeStartElement(QStringLiteral("versions"));
        for (const auto &item : group->sortedItems()) {
            writeVersionStart(stream, *item, true);
            stream.optionalAttribute(QStringLiteral("prov_capabilities_per_version"), item->providedCapabilitiesText());
            // The per-version location is written only where it differs from the group's, and is
            // still omitted when its name is empty.
            if (item->defaultLocation() != group->defaultLocation())
                stream.optionalAttribute(QStringLiteral("default_location_per_version"),
                                         locationName(item->defaultLocation()));
            // The flag is written as "1" only when set; a cleared flag writes nothing.
            if (item->notForLocking())
                stream->writeAttribute(QStringLiteral("not-for-locking"), QStringLiteral("1"));
            stream.optionalAttribute(QStringLiteral("precedence"), precedenceName(item->precedence()));
            writeVersionEnd(stream, *item, true, m_operatingMode);
        }
        stream->writeEndElement();
        stream->writeEndElement();
    }
    return stream.finish();
}

QByteArray ManifestWriter::middlewareManifest(const ManifestDb &database) const
{
    ManifestStream stream(QStringLiteral("middleware"));
    for (const auto &group : groupsOfKind<LibGroup>(database)) {
        stream->writeStartElement(QStringLiteral("middleware"));
        stream.optionalAttribute(QStringLiteral("req_capabilities_v2"), group->requiredCapabilitiesV2Text());
        stream.optionalAttribute(QStringLiteral("type"), libraryTypeName(group->libraryType()));
        stream.optionalAttribute(QStringLiteral("default_location"), locationName(group->defaultLocation()));
        // hidden is written as "1" only for hidden groups.
        if (group->isHidden())
            stream->writeAttribute(QStringLiteral("hidden"), QStringLiteral("1"));
        stream.optionalAttribute(QStringLiteral("precedence"), precedenceName(group->precedence()));
        stream->writeTextElement(QStringLiteral("name"), group->displayName());
        stream->writeTextElement(QStringLiteral("id"), group->id());
        stream->writeTextElement(QStringLiteral("uri"), urlText(group->uri()));
        stream.optionalElement(QStringLiteral("desc"), group->description());
        stream.optionalElement(QStringLiteral("category"), group->categoryText());
        stream.optionalElement(QStringLiteral("mutex_group"), group->mutexGroup());
        stream.optionalElement(QStringLiteral("req_capabilities"), group->requiredCapabilitiesText());
        stream.optionalElement(QStringLiteral("prov_capabilities"), group->providedCapabilitiesText());
        stream->writeStartElement(QStringLiteral("versions"));
        for (const auto &item : group->sortedItems()) {
            writeVersionStart(stream, *item, true);
            stream.optionalAttribute(QStringLiteral("req_capabilities_per_version"), item->requiredCapabilitiesText());
            const auto library = std::dynamic_pointer_cast<LibItem>(item);
            stream.optionalAttribute(QStringLiteral("req_capabilities_per_version_v2"),
                                     library ? library->requiredCapabilitiesV2Text() : QString());
            stream.optionalAttribute(QStringLiteral("prov_capabilities_per_version"), item->providedCapabilitiesText());
            if (item->notForLocking())
                stream->writeAttribute(QStringLiteral("not-for-locking"), QStringLiteral("1"));
            stream.optionalAttribute(QStringLiteral("precedence"), precedenceName(item->precedence()));
            writeVersionEnd(stream, *item, true, m_operatingMode);
        }
        stream->writeEndElement();
        stream->writeEndElement();
    }
    return stream.finish();
}

QByteArray ManifestWriter::dependencyManifest(const ManifestDb &database)
{
    ManifestStream stream(QStringLiteral("dependencies"));
    // One depender element per group, holding only those items that have dependees; a group where
    // no item has any writes nothing.
    for (const auto &group : database.allGroups()) {
        bool opened = false;
        for (const auto &item : group->sortedItems()) {
            const ItemKey key(item->id(), item->commit());
            QList<ItemKey> dependees = database.dependenciesOf(key);
            if (dependees.isEmpty())
                continue;
            // Dependees are sorted by ItemKey::compare so the output does not depend on the
            // database's order; the sort is stable, so equal keys keep their order.
            std::stable_sort(dependees.begin(), dependees.end(),
                             [](const ItemKey &a, const ItemKey &b) { return ItemKey::compare(a, b) < 0; });
            // The depender's opening is delayed until the first item with dependees, and its id is
            // taken from that item's key.
            if (!opened) {
                stream->writeStartElement(QStringLiteral("depender"));
                stream->writeTextElement(QStringLiteral("id"), key.id);
                stream->writeStartElement(QStringLiteral("versions"));
                opened = true;
            }
            stream->writeStartElement(QStringLiteral("version"));
            stream->writeTextElement(QStringLiteral("commit"), key.version);
            stream->writeStartElement(QStringLiteral("dependees"));
            for (const ItemKey &dependee : dependees) {
                stream->writeStartElement(QStringLiteral("dependee"));
                stream->writeTextElement(QStringLiteral("id"), dependee.id);
                stream->writeTextElement(QStringLiteral("commit"), dependee.version);
                stream->writeEndElement();
            }
            stream->writeEndElement();
            stream->writeEndElement();
        }
        // Closes versions and depender only when they were opened, keeping the elements balanced.
        if (opened) {
            stream->writeEndElement();
            stream->writeEndElement();
        }
    }
    return stream.finish();
}

QByteArray ManifestWriter::capabilitiesFile(const ManifestDb &database,
                                            const QList<CapabilityDefinition> &extraDefinitions)
{
    QList<CapabilityDefinition> definitions;
    QSet<QString> tokens;
    // Database definitions come before the extra ones, so for a repeated token the database's
    // definition is kept and later ones are dropped; first-seen order is preserved.
    for (const QList<CapabilityDefinition> &source : {database.capabilityDefinitions(), extraDefinitions}) {
        for (const CapabilityDefinition &definition : source) {
            if (tokens.contains(definition.token))
                continue;
            tokens.insert(definition.token);
            definitions.append(definition);
        }
    }
    return writeCapabilityDefinitions(definitions);
}

QByteArray ManifestWriter::superManifest()
{
    // The text is fixed and does not depend on the database; its file names match those that
    // writeManifests writes.
    QByteArray text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<super-manifest version=\"2.0\">\n";
    // Each of the three kinds lists its own manifest file, and all three share the one dependency
    // manifest and capabilities file.
    for (const char *kind : {"app", "board", "middleware"}) {
        const QByteArray k(kind);
        text += "  <" + k + "-manifest-list>\n";
        text += "    <" + k + "-manifest dependency-url=\"dependencies-manifest.xml\" "
                "capability-url=\"capabilities-manifest.json\">\n";
        text += "      <uri>" + k + "-manifest.xml</uri>\n";
        text += "    </" + k + "-manifest>\n";
        text += "  </" + k + "-manifest-list>\n";
    }
    text += "</super-manifest>\n";
    return text;
}

void ManifestWriter::writeManifests(const std::shared_ptr<ManifestDb> &database,
                                    const QList<CapabilityDefinition> &extraDefinitions, const QDir &directory,
                                    QueryAPIErrorList &errors)
{
    // A null database is replaced by an empty one, so all six files are still written, the XML
    // ones holding just their root elements.
    static const ManifestDb empty;
    const ManifestDb &db = database ? *database : empty;
    // The lambdas capture by reference and run only inside the loop, so each file's bytes are
    // built just before that file is written.
    const std::pair<QString, std::function<QByteArray()>> files[] = {
        {QStringLiteral("app-manifest.xml"), [&] { return appManifest(db); }},
        {QStringLiteral("board-manifest.xml"), [&] { return boardManifest(db); }},
        {QStringLiteral("middleware-manifest.xml"), [&] { return middlewareManifest(db); }},
        {QStringLiteral("dependencies-manifest.xml"), [&] { return dependencyManifest(db); }},
        {QStringLiteral("capabilities-manifest.json"), [&] { return capabilitiesFile(db, extraDefinitions); }},
        {QStringLiteral("super-manifest-fv2.xml"), [] { return superManifest(); }},
    };
    // The folder owns its manifests; a full disk, a link or anything but a file at a name fails
    // that file and keeps what was there.
    const QString owner = directory.absolutePath();
    // A failing file adds its error and the loop goes on, so the other files are still attempted.
    for (const auto &[name, content] : files) {
        const QString path = directory.filePath(name);
        QString error;
        if (writeAndCommit(owner, path, content(), &error))
            continue;
        // The path is prefixed only when the message does not already name it, so it never appears
        // twice.
        if (!error.contains(path))
            error = path + QStringLiteral(": ") + error;
        // Each failure is recorded at severity 4.
        errors.add(QueryAPIError(4, error));
    }
}

int informationLevel(const std::shared_ptr<ISettings> &settings)
{
    // A null settings object or a missing value gives an empty text, which falls through to the
    // middle level.
    const QString text = settings ? settings->value(SettingInformationLevel).toString() : QString();
    // "low" gives 0 and "high" gives 2, in any case; every other text gives 1.
    if (text.compare(QLatin1String("low"), Qt::CaseInsensitive) == 0)
        return 0;
    if (text.compare(QLatin1String("high"), Qt::CaseInsensitive) == 0)
        return 2;
    return 1;
}

} // namespace tessaly::zel::zelqueryapi
