#pragma once

// Reading a studio view.xml from the events of one SAX2 parse, validating or not.

#include "toolkit/devicedb/viewstudio/kvstudioview.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <optional>

#include <xercesc/sax2/Attributes.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>

namespace velden::config_toolkit::devicedb::viewstudio {

namespace xc = XERCES_CPP_NAMESPACE;

/// The types lists of a view.xml: a text split at commas, each part trimmed, empty parts
/// kept. Neighbouring entries mostly repeat a text; it then gets the same (shared) list, and
/// a part equal to the last list's part at its place shares that string.
class KvTypesLists
{
public:
    QStringList list(QStringView text);

private:
    QString m_lastText;
    QStringList m_lastList;
    bool m_hasLast = false;
};

/// The members of a view.xml from the events of a SAX2 parse, as the stream reader reads
/// them (KvStudioView::readView). It gives up on anything the stream reader would report or
/// read otherwise (an unknown root or pad category, a location outside the libraries, an
/// element inside a text, a profile whose diagrams lack a default or with an empty diagram
/// type); the stream reader then reads the file, with every message and position. Content
/// callbacks never throw, so that a validating parse runs to its end; errors of an
/// unvalidated parse end it (GiveUpParse).
class KvStudioViewSaxReader : public xc::DefaultHandler
{
public:
    /// Locations resolve against the view folder, the Svd file relative to the root folder;
    /// inside answers whether a path stays in the device libraries.
    KvStudioViewSaxReader(QString viewFolder, QString rootFolder, std::function<bool(const QString &)> inside);

    bool gaveUp() const { return m_gaveUp; }
    /// The members read, unless the reading gave up.
    std::optional<KvStudioView::Members> take();

    void startElement(const XMLCh *const uri, const XMLCh *const localname, const XMLCh *const qname,
                      const xc::Attributes &attributes) override;
    void endElement(const XMLCh *const uri, const XMLCh *const localname, const XMLCh *const qname) override;
    void characters(const XMLCh *const chars, const XMLSize_t length) override;
    void warning(const xc::SAXParseException &) override {}
    void error(const xc::SAXParseException &) override;
    void fatalError(const xc::SAXParseException &) override;

private:
    enum class Section {
        None,
        Parameters,
        ExposedParameterKeys,
        DeviceComponents,
        DeviceDefines,
        DeviceCapabilities,
        DeviceFeatures,
        ToolIds,
        MigrationTargets,
        Files,
        PadFunctionTypes,
        PadTypes,
        Profiles,
        Types,
        Provides,
        Requires,
    };

    void start(int depth, QStringView name, const xc::Attributes &attributes);
    void end(int depth);
    void startViewChild(int depth, QStringView name, const xc::Attributes &attributes);
    void startSectionChild(int depth, QStringView name, const xc::Attributes &attributes);
    void startProfile(const xc::Attributes &attributes);
    void startFile(QStringView name, const xc::Attributes &attributes);
    void startPadFunctionType(const xc::Attributes &attributes);
    void startPadType(const xc::Attributes &attributes);
    void addTypesEntry(std::optional<KvStudioView::TypesMap> &member, const xc::Attributes &attributes);
    void addKeyValue(std::optional<KvStudioView::StringMap> &member, const xc::Attributes &attributes,
                     const char16_t *keyName, const char16_t *valueName);
    void collectText(int depth, std::optional<QString> *target);
    std::optional<QString> checked(const QString &path);
    void openSection(int depth, Section section);
    void skipElement() { m_skipFrom = m_depth; }
    void giveUp() { m_gaveUp = true; }

    QString m_viewFolder;
    QString m_rootFolder;
    std::function<bool(const QString &)> m_inside;
    KvStudioView::Members m_members;
    KvTypesLists m_types;
    // The entry added last to a types map, where the next one mostly follows.
    const KvStudioView::TypesMap *m_lastEntryMap = nullptr;
    KvStudioView::TypesMap::iterator m_lastEntry;

    int m_depth = 0;
    /// While not 0, the depth of the element whose content is left out.
    int m_skipFrom = 0;
    bool m_gaveUp = false;
    Section m_section = Section::None;
    int m_sectionDepth = 0;

    // A text element being read: its depth (0 when none), its target and text.
    int m_textDepth = 0;
    std::optional<QString> *m_textTarget = nullptr;
    QString m_text;
    std::optional<QString> m_migrationTarget;

    // The profile being read, and the requires group being read.
    std::optional<KvHwResourceCategory> m_category;
    QRegularExpression m_categoryResources;
    bool m_inIncludes = false;
    bool m_inDiagrams = false;
    std::optional<std::set<QString>> m_oneOf;
    int m_padTypeIndex = 0;
};

/// Parses the bytes into the reader without validation: false at a defect or document type,
/// an encoding the parsers may read apart, or when the XML library does not run.
bool parseStudioViewUnvalidated(const QByteArray &content, KvStudioViewSaxReader &reader);

} // namespace velden::config_toolkit::devicedb::viewstudio
