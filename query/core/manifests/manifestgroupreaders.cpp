// The readers of the application, board and middleware manifests.
#include "query/core/manifestdb/appgroup.h"
#include "query/core/manifestdb/appitem.h"
#include "query/core/manifestdb/bspgroup.h"
#include "query/core/manifestdb/bspitem.h"
#include "query/core/manifestdb/libgroup.h"
#include "query/core/manifestdb/libitem.h"
#include "query/core/manifests/manifestparser.h"
#include "shared/logginglevels.h"

#include <stdexcept>

namespace tessaly::zel::zelqueryapi {

// Kind bundles the group tag, member pointers to the group and item readers, and the message
// templates of one manifest type. The function-local static is built once, on first use. Here
// groups are "app" children of an "apps" root.
const ManifestParser::Kind &ManifestParser::appKind()
{
    static const Kind kind{QStringLiteral("app"),
                           &ManifestParser::readAppGroup,
                           &ManifestParser::readAppItem,
                           QStringLiteral("Processing Application manifest: %1"),
                           QStringLiteral("Created Application group ID: '%1'"),
                           QStringLiteral("Created Application item with commit: '%1'"),
                           QStringLiteral("ManifestParser: Failed to parse APP group '%1'. Error: %2"),
                           QStringLiteral("ManifestParser: Failed to parse APP item '%1' ver '%2'. Error: %3"),
                           QStringLiteral("Finished processing Application manifest")};
    return kind;
}

// Board groups are "board" children of a "boards" root. Unlike the app template, the item failure
// template leaves the group id unquoted.
const ManifestParser::Kind &ManifestParser::bspKind()
{
    static const Kind kind{QStringLiteral("board"),
                           &ManifestParser::readBspGroup,
                           &ManifestParser::readBspItem,
                           QStringLiteral("Processing BSP manifest: %1"),
                           QStringLiteral("Created BSP group ID: '%1'"),
                           QStringLiteral("Created BSP item with commit: '%1'"),
                           QStringLiteral("ManifestParser: Failed to parse BSP group '%1'. Error: %2"),
                           QStringLiteral("ManifestParser: Failed to parse BSP item %1 ver '%2'. Error: %3"),
                           QStringLiteral("Finished processing BSP manifest")};
    return kind;
}

// Middleware groups are "middleware" children of a root that has the same tag.
const ManifestParser::Kind &ManifestParser::libKind()
{
    static const Kind kind{QStringLiteral("middleware"),
                           &ManifestParser::readLibGroup,
                           &ManifestParser::readLibItem,
                           QStringLiteral("Processing Lib manifest: %1"),
                           QStringLiteral("Created Lib group ID: '%1'"),
                           QStringLiteral("Created Lib item with commit: '%1'"),
                           QStringLiteral("ManifestParser: Failed to parse Lib group '%1'. Error: %2"),
                           QStringLiteral("ManifestParser: Failed to parse Lib item %1 ver '%2'. Error: %3"),
                           QStringLiteral("Finished processing Lib manifest")};
    return kind;
}

// Chooses the manifest type by the root's tag. Any other root, known or not, goes to
// readDependencies.
bool ManifestParser::readDocument(const XmlElement &root)
{
    const QString tag = root.tagName();
    if (tag == QLatin1String("apps"))
        return readGroupManifest(root, appKind());
    if (tag == QLatin1String("boards"))
        return readGroupManifest(root, bspKind());
    if (tag == QLatin1String("middleware"))
        return readGroupManifest(root, libKind());
    return readDependencies(root);
}

bool ManifestParser::readGroupManifest(const XmlElement &root, const Kind &kind)
{
    checkElement(root);
    emitStartStep(5, kind.start.arg(urlText()));
    bool result = true;
    // Only children with the type's group tag are visited; other children are ignored here.
    for (XmlElement element = root.firstChildElement(kind.groupTag); !element.isNull();
         element = element.nextSiblingElement(kind.groupTag)) {
        m_currentLine = element.lineNumber();
        QString id;
        std::shared_ptr<ManifestGroup> group;
        // When a group reader throws, the failure is logged with whatever id it had read so far,
        // the result becomes false and the next group is read. For apps and middleware the name is
        // read before the id, so a failure there logs an empty id.
        try {
            group = (this->*kind.readGroup)(element, id);
        } catch (const std::exception &e) {
            log(shared_toolkit::ERROR, 0, kind.groupFailure.arg(id, QString::fromUtf8(e.what())));
            result = false;
            continue;
        }
        emitVerboseOutput(6, kind.groupCreated.arg(group->id()));
        // readVersions comes first so it runs for every group even after an earlier failure;
        // written as result && readVersions(...), it would be skipped.
        result = readVersions(group, element, kind) && result;
    }
    // The step succeeds only if every group and all their versions were read.
    emitFinishStep(5, kind.finish, result);
    return result;
}

std::shared_ptr<ManifestItem> ManifestParser::readItem(const Kind &kind, const std::shared_ptr<ManifestGroup> &group,
                                                       const XmlElement &version)
{
    // An out-parameter, so the failure message can name the version even though the reader threw.
    // Each item reader assigns it first, from "num".
    QString label;
    try {
        return (this->*kind.readItem)(group, version, label);
    } catch (const std::exception &e) {
        log(shared_toolkit::ERROR, 0, kind.itemFailure.arg(group->id(), label, QString::fromUtf8(e.what())));
    }
    // A failed item gives a null pointer; the caller must handle it.
    return {};
}

std::shared_ptr<ManifestGroup> ManifestParser::readAppGroup(const XmlElement &element, QString &id)
{
    const QString name = childText(element, QStringLiteral("name"), true);
    id = childText(element, QStringLiteral("id"), true);
    const QUrl uri(childText(element, QStringLiteral("uri"), true), QUrl::TolerantMode);
    const QString description = childText(element, QStringLiteral("description"), false);
    // Unlike req_capabilities, the v2 requirements are read as an attribute, not as a child
    // element.
    const QString required = childText(element, QStringLiteral("req_capabilities"), false);
    const QString category = childText(element, QStringLiteral("category"), false);
    const QString requiredV2 = element.attribute(QStringLiteral("req_capabilities_v2"));
    const QStringList keywords = listAttribute(element, QStringLiteral("keywords"));
    checkElement(element);
    // Every group from this parser shares the parser's precedence and capability definitions.
    return std::make_shared<AppGroup>(logger(), id, name, uri, description, category, required, m_precedence,
                                      m_capabilityDefinitions, keywords, requiredV2);
}

std::shared_ptr<ManifestGroup> ManifestParser::readBspGroup(const XmlElement &element, QString &id)
{
    // Board ids are read first, so every later failure in this group is logged with its id.
    id = childText(element, QStringLiteral("id"), true);
    const QUrl uri(childText(element, QStringLiteral("board_uri"), true), QUrl::TolerantMode);
    const QString category = childText(element, QStringLiteral("category"), false);
    const QString name = childText(element, QStringLiteral("name"), true);
    const QString summary = childText(element, QStringLiteral("summary"), false);
    const QString provided = childText(element, QStringLiteral("prov_capabilities"), false);
    const QString description = childText(element, QStringLiteral("description"), false);
    const QUrl documentation(childText(element, QStringLiteral("documentation_url"), false), QUrl::TolerantMode);
    const XmlElement chips = element.firstChildElement(QStringLiteral("chips"));
    // Without chips the error is recorded at the board's line and the reader throws, so
    // readGroupManifest logs it and skips the whole board.
    if (chips.isNull()) {
        addError(QStringLiteral("The required element \"chips\" is missing for the '%1' ID.").arg(id),
                 element.lineNumber(), 4);
        throw std::runtime_error("The required field 'chips' is missing");
    }
    checkElement(chips);
    const QString mcu = childText(chips, QStringLiteral("mcu"), true);
    const QString radio = childText(chips, QStringLiteral("radio"), false);
    // A board without default_location falls back to "shared". The per-version attribute in
    // readBspItem has no fallback, and the item receives both values.
    const int location = defaultLocationAttribute(element, QStringLiteral("default_location"), QStringLiteral("shared"));
    checkElement(element);
    return std::make_shared<BspGroup>(logger(), id, name, uri, description, category, provided, m_precedence,
                                      m_capabilityDefinitions, qMakePair(mcu, radio), documentation, summary,
                                      location);
}

std::shared_ptr<ManifestGroup> ManifestParser::readLibGroup(const XmlElement &element, QString &id)
{
    const QString name = childText(element, QStringLiteral("name"), true);
    id = childText(element, QStringLiteral("id"), true);
    const QUrl uri(childText(element, QStringLiteral("uri"), true), QUrl::TolerantMode);
    const QString description = childText(element, QStringLiteral("desc"), false);
    const QString category = childText(element, QStringLiteral("category"), false);
    const QString mutexGroup = childText(element, QStringLiteral("mutex_group"), false);
    const QString required = childText(element, QStringLiteral("req_capabilities"), false);
    const QString requiredV2 = element.attribute(QStringLiteral("req_capabilities_v2"));
    const QString provided = childText(element, QStringLiteral("prov_capabilities"), false);
    const int type = libraryTypeAttribute(element, QStringLiteral("type"));
    const int location = defaultLocationAttribute(element, QStringLiteral("default_location"), QStringLiteral("shared"));
    const bool hidden = flagAttribute(element, QStringLiteral("hidden"));
    checkElement(element);
    return std::make_shared<LibGroup>(logger(), id, name, uri, description, category, required, provided,
                                      m_precedence, m_capabilityDefinitions, mutexGroup, requiredV2, type, location,
                                      hidden);
}

std::shared_ptr<ManifestItem> ManifestParser::readAppItem(const std::shared_ptr<ManifestGroup> &group,
                                                          const XmlElement &version, QString &label)
{
    // Set first, so a failure on any later field is logged with this version number.
    label = childText(version, QStringLiteral("num"), true);
    const QString commit = readCommit(version, label);
    const Version toolsMin = toolsVersionAttribute(version, QStringLiteral("tools_min_version"));
    const Version toolsMax = toolsVersionAttribute(version, QStringLiteral("tools_max_version"));
    const QString required = version.attribute(QStringLiteral("req_capabilities_per_version"));
    const QString requiredV2 = version.attribute(QStringLiteral("req_capabilities_per_version_v2"));
    const QList<int> flows = flowVersions(version);
    // The second argument is false for app and board items and true for middleware items.
    const ManifestOrigin origin = itemOrigin(version, false);
    // The cast is unchecked. It holds only because appKind pairs readAppGroup with readAppItem, so
    // the group is always an AppGroup. App versions have no own description and take the group's.
    return std::make_shared<AppItem>(std::static_pointer_cast<AppGroup>(group), label, commit, group->description(),
                                     flows, toolsMin, toolsMax, required, requiredV2, url(), m_precedence, origin);
}

std::shared_ptr<ManifestItem> ManifestParser::readBspItem(const std::shared_ptr<ManifestGroup> &group,
                                                          const XmlElement &version, QString &label)
{
    // Unchecked like the app cast: bspKind pairs readBspGroup with this reader, so the group is a
    // BspGroup.
    const auto board = std::static_pointer_cast<BspGroup>(group);
    label = childText(version, QStringLiteral("num"), true);
    const QString commit = readCommit(version, label);
    const QString description = childText(version, QStringLiteral("desc"), false);
    const QList<int> flows = flowVersions(version);
    const QString prefix = version.attribute(QStringLiteral("prefix"));
    const Version toolsMin = toolsVersionAttribute(version, QStringLiteral("tools_min_version"));
    const Version toolsMax = toolsVersionAttribute(version, QStringLiteral("tools_max_version"));
    const QString provided = version.attribute(QStringLiteral("prov_capabilities_per_version"));
    const int location = defaultLocationAttribute(version, QStringLiteral("default_location_per_version"), QString());
    const bool notForLocking = flagAttribute(version, QStringLiteral("not-for-locking"));
    const ManifestOrigin origin = itemOrigin(version, false);
    // url() is the manifest being read, recorded as each item's source. The board's default
    // location is passed alongside the version's own one.
    return std::make_shared<BspItem>(board, label, commit, prefix, description, flows, toolsMin, toolsMax, provided,
                                     url(), notForLocking, board->defaultLocation(), location, m_precedence, origin);
}

std::shared_ptr<ManifestItem> ManifestParser::readLibItem(const std::shared_ptr<ManifestGroup> &group,
                                                          const XmlElement &version, QString &label)
{
    // The same pairing in libKind makes this a LibGroup.
    const auto library = std::static_pointer_cast<LibGroup>(group);
    label = childText(version, QStringLiteral("num"), true);
    const QString commit = readCommit(version, label);
    const QString description = childText(version, QStringLiteral("desc"), false);
    const QList<int> flows = flowVersions(version);
    const QString prefix = version.attribute(QStringLiteral("prefix"));
    const Version toolsMin = toolsVersionAttribute(version, QStringLiteral("tools_min_version"));
    const Version toolsMax = toolsVersionAttribute(version, QStringLiteral("tools_max_version"));
    const QString required = version.attribute(QStringLiteral("req_capabilities_per_version"));
    const QString requiredV2 = version.attribute(QStringLiteral("req_capabilities_per_version_v2"));
    const QString provided = version.attribute(QStringLiteral("prov_capabilities_per_version"));
    const bool notForLocking = flagAttribute(version, QStringLiteral("not-for-locking"));
    const ManifestOrigin origin = itemOrigin(version, true);
    // The library type, default location and hidden flag come from the group, so every version of
    // a library shares them.
    return std::make_shared<LibItem>(library, label, commit, prefix, description, flows, toolsMin, toolsMax, required,
                                     requiredV2, provided, url(), notForLocking, library->libraryType(),
                                     library->defaultLocation(), library->isHidden(), m_precedence, origin);
}

} // namespace tessaly::zel::zelqueryapi
