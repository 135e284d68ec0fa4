#pragma once

#include "query/api/capabilitydefinition.h"
#include "query/api/manifestitems.h"
#include "query/api/manifestorigin.h"
#include "query/api/version.h"
#include "query/core/manifests/manifestparserbase.h"
#include "query/core/manifests/manifestxmltree.h"

#include <QList>
#include <QSet>

#include <functional>
#include <memory>
#include <utility>

namespace tessaly::zel::zelqueryapi {

class ISettings;
class ManifestGroup;
class ManifestItem;

/// Reads one application, board, middleware or dependency manifest: groups with their version
/// items, or pairs of item keys. Versions that declare flow version 1 only are set aside, a
/// repeated commit is skipped, and groups left without items are discarded.
class ManifestParser : public ManifestParserBase
{
    Q_OBJECT

public:
    using ItemKeyPtr = std::shared_ptr<ItemKey>;
    /// Depender key, dependee key.
    using DependencyPair = std::pair<ItemKeyPtr, ItemKeyPtr>;

    ManifestParser(Logger *logger, QUrl url, QByteArray data, int precedence,
                   QList<CapabilityDefinition> capabilityDefinitions, ManifestOrigin origin, int operatingMode,
                   std::shared_ptr<ISettings> settings);
    ~ManifestParser() override;

    /// True when the document was read without a failure. Never throws.
    bool parse() override;

    QList<std::shared_ptr<ManifestGroup>> &groups() { return m_groups; }
    QList<DependencyPair> &dependencies() { return m_dependencies; }
    const QSet<ItemKey> &flowVersionOneItems() const { return m_flowVersionOneItems; }
    int precedence() const { return m_precedence; }
    const ManifestOrigin &origin() const { return m_origin; }
    int operatingMode() const { return m_operatingMode; }

private:
    using XmlElement = ManifestXmlTree::Element;
    using GroupReader = std::shared_ptr<ManifestGroup> (ManifestParser::*)(const XmlElement &, QString &);
    using ItemReader = std::shared_ptr<ManifestItem> (ManifestParser::*)(const std::shared_ptr<ManifestGroup> &,
                                                                         const XmlElement &, QString &);
    /// The element names, readers and messages of one group manifest kind.
    struct Kind
    {
        QString groupTag;
        GroupReader readGroup;
        ItemReader readItem;
        QString start;
        QString groupCreated;
        QString itemCreated;
        QString groupFailure;
        QString itemFailure;
        QString finish;
    };
    static const Kind &appKind();
    static const Kind &bspKind();
    static const Kind &libKind();

    bool readDocument(const XmlElement &root);
    bool readGroupManifest(const XmlElement &root, const Kind &kind);
    std::shared_ptr<ManifestGroup> readAppGroup(const XmlElement &element, QString &id);
    std::shared_ptr<ManifestGroup> readBspGroup(const XmlElement &element, QString &id);
    std::shared_ptr<ManifestGroup> readLibGroup(const XmlElement &element, QString &id);
    std::shared_ptr<ManifestItem> readAppItem(const std::shared_ptr<ManifestGroup> &group, const XmlElement &version,
                                              QString &label);
    std::shared_ptr<ManifestItem> readBspItem(const std::shared_ptr<ManifestGroup> &group, const XmlElement &version,
                                              QString &label);
    std::shared_ptr<ManifestItem> readLibItem(const std::shared_ptr<ManifestGroup> &group, const XmlElement &version,
                                              QString &label);
    /// The item of the version; empty (the failure logged) when it cannot be made.
    std::shared_ptr<ManifestItem> readItem(const Kind &kind, const std::shared_ptr<ManifestGroup> &group,
                                           const XmlElement &version);
    bool readVersions(const std::shared_ptr<ManifestGroup> &group, const XmlElement &element, const Kind &kind);
    bool readDependencies(const XmlElement &root);

    /// Reports unknown child elements and attributes of the element.
    void checkElement(const XmlElement &element);

    // Field readers.
    QString childText(const XmlElement &parent, const QString &name, bool required);
    QString readCommit(const XmlElement &version, const QString &label);
    Version versionAttribute(const XmlElement &element, const QString &name, const QString &defaultText);
    Version toolsVersionAttribute(const XmlElement &element, const QString &name);
    static QList<int> flowVersions(const XmlElement &element);
    static bool flagAttribute(const XmlElement &element, const QString &name);
    static QStringList listAttribute(const XmlElement &element, const QString &name);
    int defaultLocationAttribute(const XmlElement &element, const QString &name, const QString &defaultText);
    static int libraryTypeAttribute(const XmlElement &element, const QString &name);
    ManifestOrigin sourceOf(const XmlElement &version);
    /// The version's origin when the rule reads it from the document, else the parser's.
    ManifestOrigin itemOrigin(const XmlElement &version, bool middleware);

    QList<std::shared_ptr<ManifestGroup>> m_groups;
    QList<DependencyPair> m_dependencies;
    int m_precedence = 0;
    QList<CapabilityDefinition> m_capabilityDefinitions;
    QSet<ItemKey> m_flowVersionOneItems;
    int m_currentLine = 0;
    ManifestOrigin m_origin;
    int m_operatingMode = 1;
    std::shared_ptr<ISettings> m_settings;
};

} // namespace tessaly::zel::zelqueryapi
