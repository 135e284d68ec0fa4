/*
 * Reads a studio view.xml into KvStudioView::Members through Xerces SAX events, producing the
 * members the QXmlStreamReader path in readView produces. Where that path would raise an error or
 * warn, this reader gives up, and take then yields nothing. startElement counts depth: openSection
 * records a section's depth, its children go to startSectionChild, and deeper elements of profiles
 * and one-of groups are handled in start. endElement passes each depth to end, which closes text
 * collection, profiles, one-of groups and sections. While m_skipFrom is set, events under that
 * element are ignored until it ends, and parseStudioViewUnvalidated runs the buffer through a
 * parser reused per thread and lent to the handler for one parse.
 */
#include "toolkit/devicedb/viewstudio/kvstudioviewsaxread.h"

#include "shared/xercessaxreader.h"
#include "shared/xmlutils.h"
#include "toolkit/core/kvstringutils.h"
#include "toolkit/devicedb/viewstudio/kvhwresourcecategory.h"

#include <QDir>
#include <QLatin1String>

#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLString.hpp>

#include <array>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <memory>
#include <utility>

namespace velden::config_toolkit::devicedb::viewstudio {

namespace xu = tessaly::zel::shared_toolkit::xml_utils;

namespace {

/// The value of the attribute, null when it is absent.
const XMLCh *value(const xc::Attributes &attributes, const char16_t *name)
{
    // The casts rely on XMLCh and char16_t both being 16-bit UTF-16 units. getValue looks the name
    // up by qualified name.
    return attributes.getValue(reinterpret_cast<const XMLCh *>(name));
}

/// The text as a view (empty for null).
QStringView view(const XMLCh *text)
{
    // The text is null-terminated, so the view's length is found by scanning to the terminator.
    return text ? QStringView(reinterpret_cast<const char16_t *>(text)) : QStringView();
}

/// The attribute's value as a string (empty when absent).
QString text(const xc::Attributes &attributes, const char16_t *name)
{
    return view(value(attributes, name)).toString();
}

/// The values of the named attributes (null where absent), found in one pass over the
/// attributes; names are compared as getValue(name) compares them, by qualified name.
template <std::size_t N>
std::array<const XMLCh *, N> values(const xc::Attributes &attributes, const char16_t *const (&names)[N])
{
    // Value-initialised, so names that are absent stay null.
    std::array<const XMLCh *, N> found{};
    const XMLSize_t count = attributes.getLength();
    for (XMLSize_t i = 0; i < count; ++i) {
        const XMLCh *qname = attributes.getQName(i);
        for (std::size_t n = 0; n < N; ++n) {
            // Comparing the first character first avoids most equals calls. found[n] being set
            // means the first attribute of a name wins. For <DevComp types="a" name="x"/>,
            // values(attrs, {u"name", u"types"}) gives {"x", "a"}.
            if (!found[n] && qname[0] == names[n][0]
                && xc::XMLString::equals(qname, reinterpret_cast<const XMLCh *>(names[n]))) {
                found[n] = attributes.getValue(i);
                // An attribute can match only one of the names, so the search moves on to the next
                // attribute.
                break;
            }
        }
    }
    return found;
}

/// The text as a string (empty for null).
QString string(const XMLCh *text)
{
    return view(text).toString();
}

// As the profile reader's purposeOf: an absent purpose gives NONE, as does any unknown text.
int purposeOf(const XMLCh *purpose)
{
    if (!purpose)
        return NONE;
    return purposeFromText(view(purpose));
}

} // namespace

// Splits at commas and trims each part. Text equal to the previous call's returns the cached list
// whole. After "a, b", the text "a, c" reuses the string "a" from the last list and makes only "c"
// new.
QStringList KvTypesLists::list(QStringView text)
{
    if (m_hasLast && text == m_lastText)
        return m_lastList;
    QStringList parts;
    // One part per comma plus one, so the list never reallocates.
    parts.reserve(text.count(QLatin1Char(',')) + 1);
    qsizetype from = 0;
    while (true) {
        const qsizetype comma = text.indexOf(QLatin1Char(','), from);
        // A part runs to the next comma or the end. "a,,b" gives "a", "" and "b", a trailing comma
        // gives a trailing "", and "" gives one empty part.
        const QStringView part = text.mid(from, comma < 0 ? text.size() - from : comma - from).trimmed();
        // Neighbouring texts mostly differ in one part: the others share the last list's strings.
        const qsizetype index = parts.size();
        if (m_hasLast && index < m_lastList.size() && m_lastList.at(index) == part)
            parts.append(m_lastList.at(index));
        else
            parts.append(part.toString());
        if (comma < 0)
            break;
        from = comma + 1;
    }
    // Kept in the same buffer from text to text.
    m_lastText.resize(0);
    m_lastText.append(text);
    // The last list and its text are kept for the next call on this object, so one KvTypesLists
    // must be used for texts of the same section.
    m_lastList = parts;
    m_hasLast = true;
    return parts;
}

KvStudioViewSaxReader::KvStudioViewSaxReader(QString viewFolder, QString rootFolder,
                                             std::function<bool(const QString &)> inside)
    : m_viewFolder(std::move(viewFolder)), m_rootFolder(std::move(rootFolder)), m_inside(std::move(inside))
{
}

// After giving up, this is nullopt. Otherwise m_members is moved out, so a second call returns the
// moved-from members.
std::optional<KvStudioView::Members> KvStudioViewSaxReader::take()
{
    if (m_gaveUp)
        return std::nullopt;
    return std::move(m_members);
}

// Any recoverable parse error ends the parse by throwing GiveUpParse out of the parser.
void KvStudioViewSaxReader::error(const xc::SAXParseException &)
{
    throw xu::GiveUpParse();
}

// Fatal errors end the parse the same way as recoverable ones.
void KvStudioViewSaxReader::fatalError(const xc::SAXParseException &)
{
    throw xu::GiveUpParse();
}

void KvStudioViewSaxReader::startElement(const XMLCh *const, const XMLCh *const localname, const XMLCh *const,
                                         const xc::Attributes &attributes)
{
    // Depth is counted even for ignored elements, so endElement stays paired with it.
    ++m_depth;
    if (m_gaveUp || m_skipFrom != 0)
        return;
    // The stream reader wants text only.
    if (m_textDepth != 0) {
        // An element inside a text-collected element such as DeviceCategory ends the read.
        giveUp();
        return;
    }
    start(m_depth, view(localname), attributes);
}

void KvStudioViewSaxReader::endElement(const XMLCh *const, const XMLCh *const, const XMLCh *const)
{
    // The end of the element m_skipFrom marks only stops the skipping; end is not called for it.
    // Otherwise end runs before depth drops, so it sees the closing element's own depth.
    if (m_skipFrom == m_depth)
        m_skipFrom = 0;
    else if (m_skipFrom == 0 && !m_gaveUp)
        end(m_depth);
    --m_depth;
}

void KvStudioViewSaxReader::characters(const XMLCh *const chars, const XMLSize_t length)
{
    // Xerces may deliver an element's text in several calls, so pieces are appended.
    if (m_textDepth != 0 && m_skipFrom == 0 && !m_gaveUp)
        m_text.append(QStringView(reinterpret_cast<const char16_t *>(chars), qsizetype(length)));
}

void KvStudioViewSaxReader::openSection(int depth, Section section)
{
    // Without the reset, addTypesEntry could use m_lastEntry into a map that ToolIDs has since
    // replaced.
    m_section = section;
    m_sectionDepth = depth;
    // A section may replace its map (ToolIDs).
    m_lastEntryMap = nullptr;
}

void KvStudioViewSaxReader::collectText(int depth, std::optional<QString> *target)
{
    // The text gathered up to the end of the element at this depth is stored into target by end.
    m_textDepth = depth;
    m_textTarget = target;
    m_text.clear();
}

std::optional<QString> KvStudioViewSaxReader::checked(const QString &path)
{
    // m_inside decides which paths are accepted. A rejected one gives up the whole read, not just
    // that entry.
    if (m_inside(path))
        return path;
    // The stream reader reports it with its position.
    giveUp();
    return std::nullopt;
}

void KvStudioViewSaxReader::start(int depth, QStringView name, const xc::Attributes &attributes)
{
    // The root may be View, or Parameters, which is read as a section. Any other root gives up.
    if (depth == 1) {
        if (name == QLatin1String("Parameters"))
            openSection(depth, Section::Parameters);
        else if (name != QLatin1String("View"))
            giveUp();
        return;
    }
    // With no open section and depth above 1, the element is a direct child of View.
    if (m_section == Section::None) {
        startViewChild(depth, name, attributes);
        return;
    }
    if (depth == m_sectionDepth + 1) {
        startSectionChild(depth, name, attributes);
        return;
    }
    // Grandchildren: of a profile, and of a one-of group.
    if (m_section == Section::Profiles && m_category) {
        // Children of a Profile: Includes and Diagrams return without skipping, so their own
        // children reach start. Anything else is skipped whole.
        if (depth == m_sectionDepth + 2) {
            if (name == QLatin1String("Includes")) {
                // A second Includes replaces the earlier list, as in readProfileIncludes.
                m_category->includes.emplace();
                m_inIncludes = true;
            } else if (name == QLatin1String("Diagrams")) {
                m_inDiagrams = true;
            } else {
                skipElement();
            }
            return;
        }
        // The flags set by the parent decide whether an Include or a Diagram counts.
        if (m_inIncludes && name == QLatin1String("Include")) {
            const auto [isPublic, includeValue] = values(attributes, {u"public", u"value"});
            // parseBoolAttribute gets an empty view when public is absent. A missing value gives
            // an empty string.
            m_category->includes->push_back(KvProfileInclude{xu::parseBoolAttribute(view(isPublic)), string(includeValue)});
        } else if (m_inDiagrams && name == QLatin1String("Diagram")) {
            const auto [resources, type] = values(attributes, {u"resources", u"type"});
            m_category->diagrams.append({resourcePattern(string(resources)), string(type)});
        }
    } else if (m_section == Section::Requires && m_oneOf && name == QLatin1String("require")) {
        if (QString key = text(attributes, u"key"); !key.isEmpty())
            m_oneOf->insert(std::move(key));
    }
    // Grandchildren are skipped after their attributes are read, so anything inside them is
    // ignored.
    skipElement();
}

void KvStudioViewSaxReader::startViewChild(int depth, QStringView name, const xc::Attributes &attributes)
{
    KvStudioView::Members &m = m_members;
    // Makes the shared capability keys before a types, provides or requires section writes into
    // them.
    const auto capabilityKeys = [&m] {
        if (!m.capabilityKeys)
            m.capabilityKeys.emplace();
    };
    const auto location = [&]() -> std::optional<QString> {
        // A location is joined to the view folder with filePath and must pass checked. An absent
        // location yields the folder itself, and a rejected one gives up.
        return checked(QDir(m_viewFolder).filePath(text(attributes, u"location")));
    };
    const auto nonEmptyValue = [&](std::optional<QString> &member) {
        if (QString v = text(attributes, u"value"); !v.isEmpty())
            member = std::move(v);
    };
    // Sections read their children; the other elements are read here, their content left out.
    if (name == QLatin1String("Parameters")) {
        openSection(depth, Section::Parameters);
    } else if (name == QLatin1String("ExposedParameterKeys")) {
        openSection(depth, Section::ExposedParameterKeys);
    } else if (name == QLatin1String("DeviceComponents")) {
        openSection(depth, Section::DeviceComponents);
    } else if (name == QLatin1String("DeviceDefines")) {
        openSection(depth, Section::DeviceDefines);
    } else if (name == QLatin1String("DeviceCapabilities")) {
        openSection(depth, Section::DeviceCapabilities);
    } else if (name == QLatin1String("DeviceFeatures")) {
        openSection(depth, Section::DeviceFeatures);
    } else if (name == QLatin1String("DeviceCategory")) {
        collectText(depth, &m.deviceCategory);
    } else if (name == QLatin1String("TemplateAssetTag")) {
        collectText(depth, &m.templateAssetTag);
    } else if (name == QLatin1String("TemplateAssetId")) {
        collectText(depth, &m.templateAssetId);
    } else if (name == QLatin1String("MigrationGroup")) {
        collectText(depth, &m.migrationGroup);
    } else if (name == QLatin1String("MigrationTargets")) {
        // Starts an empty list so end can append each MigrationTarget. A second MigrationTargets
        // element drops the earlier targets.
        m.migrationTargets = QStringList();
        openSection(depth, Section::MigrationTargets);
    } else if (name == QLatin1String("Files")) {
        openSection(depth, Section::Files);
    } else if (name == QLatin1String("PadFunctionTypes")) {
        if (const XMLCh *ipBlock = value(attributes, u"ipBlock"))
            m.padFunctionIpBlock = view(ipBlock).toString();
        // Each PadFunctionTypes element starts a fresh map, and ipBlock is kept from earlier when
        // absent.
        m.padFunctionTypes.emplace();
        openSection(depth, Section::PadFunctionTypes);
    } else if (name == QLatin1String("PadTypes")) {
        m.padTypes.emplace();
        // Pad type indexes restart at 0 for each PadTypes element.
        m_padTypeIndex = 0;
        openSection(depth, Section::PadTypes);
    } else if (name == QLatin1String("Profiles")) {
        openSection(depth, Section::Profiles);
    } else if (name == QLatin1String("types")) {
        capabilityKeys();
        openSection(depth, Section::Types);
    } else if (name == QLatin1String("provides")) {
        capabilityKeys();
        openSection(depth, Section::Provides);
    } else if (name == QLatin1String("requires")) {
        capabilityKeys();
        openSection(depth, Section::Requires);
    } else if (name == QLatin1String("ToolIDs")) {
        // A later ToolIDs section replaces the earlier map instead of adding to it.
        m.toolIds = KvStudioView::TypesMap();
        openSection(depth, Section::ToolIds);
    } else {
        // The element is marked skipped first, so its children are ignored. Its attributes are
        // still read below.
        skipElement();
        if (name == QLatin1String("PclkPerPeriGroup")) {
            // An absent value is a null view, which gives 0, as does non-decimal text.
            m.pclkPerPeriGroup = view(value(attributes, u"value")).toInt(nullptr, 10);
        } else if (name == QLatin1String("IomuxPerPin")) {
            m.iomuxPerPin = view(value(attributes, u"value")).toInt(nullptr, 10);
        } else if (name == QLatin1String("PadsPerPort")) {
            m.padsPerPort = view(value(attributes, u"value")).toInt(nullptr, 10);
        } else if (name == QLatin1String("Connectivity")) {
            if (auto path = location())
                m.connectivityFile = std::move(path);
        } else if (name == QLatin1String("Wounding")) {
            if (auto path = location())
                m.woundingFile = std::move(path);
        } else if (name == QLatin1String("MpcLocations")) {
            if (auto path = location())
                m.mpcLocationsFile = std::move(path);
        } else if (name == QLatin1String("PinResourceType")) {
            // Every "$d" is removed: "P$d_$d" becomes "P_".
            m.pinResourceType = text(attributes, u"value").remove(QLatin1String("$d"));
        } else if (name == QLatin1String("PortResourceType")) {
            m.portResourceType = text(attributes, u"value").remove(QLatin1String("$d"));
        } else if (name == QLatin1String("TrigMuxConnectTemplate")) {
            nonEmptyValue(m.trigMuxConnectTemplate);
        } else if (name == QLatin1String("TrigMuxSelectTemplate")) {
            nonEmptyValue(m.trigMuxSelectTemplate);
        } else if (name == QLatin1String("CodeGenPrefix")) {
            nonEmptyValue(m.codeGenPrefix);
        } else if (name == QLatin1String("CustomData")) {
            const QString path = text(attributes, u"location");
            if (!path.isEmpty()) {
                // CustomData paths are made absolute, unlike the filePath joins for Connectivity
                // or Module.
                if (auto checkedPath = checked(QDir(m_viewFolder).absoluteFilePath(path))) {
                    if (!m.customDataLocations)
                        m.customDataLocations.emplace();
                    m.customDataLocations->append(std::move(*checkedPath));
                }
            }
        } else if (name == QLatin1String("HasUserControllableMcu")) {
            m.hasUserControllableMcu = parseBool(text(attributes, u"value"));
        }
    }
}

void KvStudioViewSaxReader::startSectionChild(int depth, QStringView name, const xc::Attributes &attributes)
{
    KvStudioView::Members &m = m_members;
    const auto is = [name](const char *childName) { return name == QLatin1String(childName); };
    const auto addKey = [&](std::set<QString> &keys) {
        if (QString key = text(attributes, u"key"); !key.isEmpty())
            keys.insert(std::move(key));
    };
    switch (m_section) {
    case Section::Parameters:
        if (is("Param"))
            addKeyValue(m.parameters, attributes, u"name", u"value");
        break;
    case Section::ExposedParameterKeys:
        if (is("ExposedParamKey"))
            addKeyValue(m.exposedParameterKeys, attributes, u"id", u"param_name");
        break;
    case Section::DeviceComponents:
        if (is("DevComp"))
            addTypesEntry(m.deviceComponents, attributes);
        break;
    case Section::DeviceDefines:
        if (is("DevDef")) {
            if (!m.deviceDefines)
                m.deviceDefines.emplace();
            const auto [defineName, defineValue, types] = values(attributes, {u"name", u"value", u"types"});
            m.deviceDefines->emplace(string(defineName),
                                     KvDeviceDefine{string(defineValue),
                                                    types ? m_types.list(view(types)) : QStringList()});
        }
        break;
    case Section::DeviceCapabilities:
        if (is("DevCap"))
            addTypesEntry(m.deviceCapabilities, attributes);
        break;
    case Section::DeviceFeatures:
        if (is("Feature"))
            addTypesEntry(m.deviceFeatures, attributes);
        break;
    case Section::ToolIds:
        if (is("ToolID"))
            addTypesEntry(m.toolIds, attributes);
        break;
    case Section::MigrationTargets:
        if (is("MigrationTarget")) {
            // Returns without skipping, so the target's text is gathered. The text is appended to
            // migrationTargets when the element ends.
            collectText(depth, &m_migrationTarget);
            return;
        }
        break;
    case Section::Files:
        startFile(name, attributes);
        break;
    case Section::PadFunctionTypes:
        if (is("PadFunctionType"))
            startPadFunctionType(attributes);
        break;
    case Section::PadTypes:
        if (is("PadType"))
            startPadType(attributes);
        break;
    case Section::Profiles:
        if (is("Profile") || is("Profile2")) {
            // Returns without skipping, so the profile's Includes and Diagrams reach start.
            startProfile(attributes);
            return;
        }
        break;
    case Section::Types:
        if (is("type")) {
            if (QString key = text(attributes, u"name"); !key.isEmpty())
                m.capabilityKeys->types.insert(std::move(key));
        }
        break;
    case Section::Provides:
        if (is("provide"))
            addKey(m.capabilityKeys->provides);
        break;
    case Section::Requires:
        if (is("require")) {
            addKey(m.capabilityKeys->requires);
        } else if (is("one-of")) {
            // Opens a group that start fills from its require children. end stores the group when
            // the one-of element closes.
            m_oneOf.emplace();
            return;
        }
        break;
    case Section::None:
        break;
    }
    // Section children are skipped after their attributes are read, so their content is ignored.
    skipElement();
}

void KvStudioViewSaxReader::addKeyValue(std::optional<KvStudioView::StringMap> &member,
                                        const xc::Attributes &attributes, const char16_t *keyName,
                                        const char16_t *valueName)
{
    if (!member)
        member.emplace();
    // A missing key attribute becomes the empty key. Only the first value of a key is kept.
    const auto [keyText, valueText] = values(attributes, {keyName, valueName});
    QString key = string(keyText);
    const auto place = member->lower_bound(key);
    if (place == member->end() || place->first != key)
        member->emplace_hint(place, std::move(key), string(valueText));
}

void KvStudioViewSaxReader::addTypesEntry(std::optional<KvStudioView::TypesMap> &member,
                                          const xc::Attributes &attributes)
{
    if (!member)
        member.emplace();
    const auto [nameText, types] = values(attributes, {u"name", u"types"});
    QString name = string(nameText);
    // Entries mostly come in order: the place after the last one is the first to try.
    auto place = member->end();
    if (m_lastEntryMap == &*member && m_lastEntry->first < name) {
        place = std::next(m_lastEntry);
        // If the position after the last entry holds a key not greater than the name, the hint is
        // wrong and lower_bound finds the place.
        if (place != member->end() && !(name < place->first))
            place = member->lower_bound(name);
    } else if (!member->empty() && !(std::prev(place)->first < name)) {
        place = member->lower_bound(name);
    }
    // A repeated name keeps its first types list, and m_lastEntry stays on the earlier entry.
    if (place != member->end() && place->first == name)
        return;
    m_lastEntry = member->emplace_hint(place, std::move(name), types ? m_types.list(view(types)) : QStringList());
    // The map's address is remembered so another member's map never reuses this iterator.
    m_lastEntryMap = &*member;
}

void KvStudioViewSaxReader::startFile(QStringView name, const xc::Attributes &attributes)
{
    KvStudioView::Members &m = m_members;
    const QDir folder(m_viewFolder);
    if (name == QLatin1String("Clocks") || name == QLatin1String("Analog") || name == QLatin1String("Diagram")) {
        // A Diagram is keyed by its id; Clocks and Analog by "CLOCKS" and "ANALOG".
        const QString key = name == QLatin1String("Diagram") ? text(attributes, u"id") : name.toString().toUpper();
        if (!m.diagramFiles)
            m.diagramFiles.emplace();
        KvDiagramPaths paths;
        const std::pair<const char16_t *, QString *> fields[] = {
            {u"visPath", &paths.visPath}, {u"semPath", &paths.semPath}, {u"ipPath", &paths.ipPath}};
        for (const auto &[attributeName, field] : fields) {
            // A rejected path has already given up the read inside checked, so the entry is
            // abandoned.
            std::optional<QString> path = checked(folder.filePath(text(attributes, attributeName)));
            if (!path)
                return;
            *field = std::move(*path);
        }
        // emplace keeps the first entry of a key.
        m.diagramFiles->emplace(key, std::move(paths));
    } else if (name == QLatin1String("Module")) {
        if (!m.moduleFiles)
            m.moduleFiles.emplace();
        if (auto path = checked(folder.filePath(text(attributes, u"path"))))
            m.moduleFiles->emplace(text(attributes, u"name"), std::move(*path));
    } else if (name == QLatin1String("Svd")) {
        // Stored relative to the root folder: a view folder "/db/views/a", root "/db" and path
        // "x.svd" give "views/a/x.svd".
        const QString joined = m_viewFolder + QLatin1Char('/') + text(attributes, u"path");
        if (checked(joined))
            m.svdFile = QDir(m_rootFolder).relativeFilePath(joined);
    }
}

void KvStudioViewSaxReader::startPadFunctionType(const xc::Attributes &attributes)
{
    KvPadFunctionType type;
    type.name = text(attributes, u"name");
    // An absent, negative or non-decimal value gives 0.
    type.connectionsPerPin = view(value(attributes, u"connectionsPerPin")).toUInt(nullptr, 10);
    type.port = text(attributes, u"port");
    type.inputPort = text(attributes, u"inputPort");
    type.outputPort = text(attributes, u"outputPort");
    type.definePostfix = text(attributes, u"definePostfix");
    // An empty or absent definePostfix falls back to the name.
    if (type.definePostfix.isEmpty())
        type.definePostfix = type.name;
    const QString key = type.name;
    // The first PadFunctionType of a name is kept.
    m_members.padFunctionTypes->emplace(key, std::move(type));
}

void KvStudioViewSaxReader::startPadType(const xc::Attributes &attributes)
{
    KvPadType type;
    type.value = text(attributes, u"value");
    type.category = KvPadType::categoryFromKey(text(attributes, u"category"));
    // The stream reader raises an unknown category.
    if (type.category < 0) {
        giveUp();
        return;
    }
    // The index counts only accepted pad types.
    type.index = m_padTypeIndex++;
    const QString key = type.value;
    m_members.padTypes->emplace(key, std::move(type));
}

void KvStudioViewSaxReader::startProfile(const xc::Attributes &attributes)
{
    // All eight attributes are found in one pass over the element's attributes.
    const auto [displayName, fileName, description, evalPriority, displayPriority, purpose, diagramType, resources] =
        values(attributes, {u"displayName", u"fileName", u"description", u"evalPriority", u"displayPriority",
                            u"purpose", u"diagramType", u"resources"});
    // emplace replaces any previous category, so each Profile starts from defaults.
    KvHwResourceCategory &category = m_category.emplace();
    category.displayName = string(displayName);
    category.fileName = string(fileName);
    category.description = string(description);
    category.evalPriority = view(evalPriority).toInt(nullptr, 10);
    category.displayPriority = view(displayPriority).toInt(nullptr, 10);
    category.purpose = purposeOf(purpose);
    if (diagramType) {
        // The stream reader warns of an empty one.
        if (view(diagramType).isEmpty()) {
            giveUp();
            return;
        }
        // A non-empty diagramType makes the ".*" default the first diagram. This satisfies the
        // default-diagram check when the Diagrams end.
        category.diagrams.append({defaultDiagramPattern(), view(diagramType).toString()});
    }
    if (!m_members.profiles)
        m_members.profiles.emplace();
    // An absent resources attribute gives the pattern "^$".
    m_categoryResources = resourcePattern(string(resources));
}

void KvStudioViewSaxReader::end(int depth)
{
    // At the end of a text-collected element, a MigrationTarget is appended to the list, and other
    // text replaces its target member. m_text is reset after the move so the next collection
    // starts empty.
    if (depth == m_textDepth) {
        if (m_textTarget == &m_migrationTarget)
            m_members.migrationTargets->append(std::move(m_text));
        else
            *m_textTarget = std::move(m_text);
        m_text = QString();
        m_textDepth = 0;
        m_textTarget = nullptr;
        return;
    }
    if (m_section == Section::None)
        return;
    // Closing the section element returns to View-level dispatch.
    if (depth == m_sectionDepth) {
        m_section = Section::None;
        return;
    }
    if (m_section == Section::Profiles && m_category) {
        // A Profile's end adds the category with everything its Includes and Diagrams added.
        if (depth == m_sectionDepth + 1) {
            m_members.profiles->addCategory(std::move(*m_category), std::move(m_categoryResources));
            // The pattern was moved out; the next profile sets its own.
            m_category.reset();
        } else if (depth == m_sectionDepth + 2) {
            // The stream reader raises diagrams without a default one.
            if (m_inDiagrams && !m_category->diagrams.isEmpty() && !hasDefaultDiagram(m_category->diagrams))
                giveUp();
            m_inIncludes = false;
            m_inDiagrams = false;
        }
    } else if (m_section == Section::Requires && m_oneOf && depth == m_sectionDepth + 1) {
        // An empty one-of group is dropped, as readOneOf does.
        if (!m_oneOf->empty())
            m_members.capabilityKeys->oneOfs.push_back(std::move(*m_oneOf));
        m_oneOf.reset();
    }
}

namespace {

/// One unvalidating parser per thread, set up once and reused for every view read on it:
/// making one allocates a few hundred blocks and some hundred kilobytes. A view without a
/// DOCTYPE is read with the well-formedness scanner, one with the full scanner.
struct ReusedParser
{
    // The reader is built with the placeholder handler and the security manager, so it never
    // points at a handler that is gone.
    explicit ReusedParser(bool wellFormedOnly)
        : reader(xu::makeUnvalidatingReader(placeholder, [] { throw xu::GiveUpParse(); }, security, wellFormedOnly))
    {
    }
    // security and placeholder are declared before reader, so they exist when reader is built from
    // them and are destroyed after it.
    xc::SecurityManager security;
    xc::DefaultHandler placeholder;
    std::unique_ptr<xc::SAX2XMLReader> reader;
    // Set while a parse is leased out on this parser.
    bool busy = false;
};

/// Points the parser's events at the handler for one parse, and away from it after.
class ParserLease
{
public:
    // Leases are scoped: the destructor puts the placeholder handler back and clears busy, even
    // when the parse throws.
    ParserLease(ReusedParser &parser, xc::DefaultHandler &handler) : m_parser(parser)
    {
        m_parser.busy = true;
        setHandler(handler);
    }
    ~ParserLease()
    {
        setHandler(m_parser.placeholder);
        m_parser.busy = false;
    }
    ParserLease(const ParserLease &) = delete;
    ParserLease &operator=(const ParserLease &) = delete;

private:
    void setHandler(xc::DefaultHandler &handler)
    {
        m_parser.reader->setContentHandler(&handler);
        m_parser.reader->setErrorHandler(&handler);
        m_parser.reader->setLexicalHandler(&handler);
    }
    ReusedParser &m_parser;
};

} // namespace

bool parseStudioViewUnvalidated(const QByteArray &content, KvStudioViewSaxReader &reader)
{
    // Returns false without parsing when Xerces would decode the bytes differently from the stream
    // reader, or when Xerces has not been started.
    if (!xu::saxDecodesLikeStreamReader(content.constData(), size_t(content.size())) || !xu::xercesStartedForProcess())
        return false;
    static const XMLCh systemId[] = {u'v', u'i', u'e', u'w', u'.', u'x', u'm', u'l', 0};
    // Each thread keeps two parsers, index 1 for views without a DOCTYPE and index 0 for the full
    // scanner.
    thread_local std::unique_ptr<ReusedParser> parsers[2];
    const bool wellFormedOnly = xu::prologWithoutDoctype(content.constData(), size_t(content.size()));
    std::unique_ptr<ReusedParser> &parser = parsers[wellFormedOnly ? 1 : 0];
    // A parse within a parse on this thread gets a parser of its own.
    if (parser && parser->busy)
        return xu::parseUnvalidated(reader, content.constData(), size_t(content.size()), systemId) && !reader.gaveUp();
    // A failure while making the parser gives false, and the slot stays empty so the next call
    // tries again.
    try {
        if (!parser)
            parser = std::make_unique<ReusedParser>(wellFormedOnly);
    } catch (const xc::XMLException &) {
        return false;
    } catch (const xc::OutOfMemoryException &) {
        return false;
    }
    bool outOfMemory = false;
    bool parsed = false;
    {
        // The lease ends before parser.reset below, because its destructor still uses the parser.
        const ParserLease lease(*parser, reader);
        parsed = xu::parseBuffer(*parser->reader, content.constData(), size_t(content.size()), systemId,
                                 &outOfMemory);
    }
    // A parser that ran out of memory stays marked as parsing: the next parse gets a new one.
    if (outOfMemory)
        parser.reset();
    // Succeeds only when the buffer parsed and the handler never gave up.
    return parsed && !reader.gaveUp();
}

} // namespace velden::config_toolkit::devicedb::viewstudio
