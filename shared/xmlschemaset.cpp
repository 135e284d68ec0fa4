#include "shared/xmlschemaset.h"

#include "shared/iodevicesource.h"
#include "shared/sharedtoolkit.h"
#include "shared/xercessaxreader.h"
#include "shared/xercestext.h"
#include "shared/xmlparseexception.h"
#include "shared/xmlutils.h"
#include "toolkit/core/kvinputfile.h"
#include "toolkit/core/kvxmlroot.h"
#include "toolkit/core/logcategories.h"

#include <QFile>
#include <QObject>
#include <QRegularExpression>

#include <functional>

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/framework/XMLGrammarPoolImpl.hpp>
#include <xercesc/parsers/SAX2XMLReaderImpl.hpp>
#include <xercesc/sax/Locator.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLNetAccessor.hpp>
#include <xercesc/util/XMLUni.hpp>
#include <xercesc/validators/schema/SchemaElementDecl.hpp>
#include <xercesc/validators/schema/SchemaGrammar.hpp>

namespace tessaly::zel::shared_toolkit::xml_utils {

namespace xc = XERCES_CPP_NAMESPACE;
using velden::config_toolkit::makeErrorInfo;

namespace {

// Entity expansions allowed per document; nested entity bombs end as a fatal error.
// Documents cannot declare entities (no DOCTYPE), so this guards only the schemas.
constexpr XMLSize_t kEntityExpansionLimit = 10000;
// Problems kept in the result, each cut to a sane length; the rest are counted.
constexpr int kMaxShownProblems = 100;
constexpr int kMaxProblemLength = 1000;
// So many problems can only mean the document is not of this kind: stop reading it.
constexpr int kMaxProblems = 1000;

// Thrown from the error handler to end a parse that has produced enough problems.
struct TooManyProblems
{
};

// Whether a grammar of the pool declares a key, keyref or unique constraint.
bool hasIdentityConstraints(const xc::XMLGrammarPool &pool)
{
    xc::RefHashTableOfEnumerator<xc::Grammar> grammars = pool.getGrammarEnumerator();
    while (grammars.hasMoreElements()) {
        xc::Grammar &grammar = grammars.nextElement();
        if (grammar.getGrammarType() != xc::Grammar::SchemaGrammarType)
            continue;
        xc::RefHash3KeysIdPoolEnumerator<xc::SchemaElementDecl> elements =
            static_cast<xc::SchemaGrammar &>(grammar).getElemEnumerator();
        while (elements.hasMoreElements()) {
            if (elements.nextElement().getIdentityConstraintCount() != 0)
                return true;
        }
    }
    return false;
}

} // namespace

class XmlSchemaSet::impl : public xc::DefaultHandler
{
public:
    explicit impl(const QString &schemaPath);
    ~impl() override;

    impl(const impl &) = delete;
    impl &operator=(const impl &) = delete;

    const QString &schemaNamespace() const { return m_namespace; }

    KvErrorInfo validate(const xc::InputSource &source, xc::ContentHandler *content = nullptr);

    xc::InputSource *resolveEntity(const XMLCh *const publicId, const XMLCh *const systemId) override;
    void warning(const xc::SAXParseException &exc) override;
    void error(const xc::SAXParseException &exc) override;
    void fatalError(const xc::SAXParseException &exc) override;
    void resetErrors() override;
    void setDocumentLocator(const xc::Locator *const locator) override;
    void startDocument() override;

private:
    xc::SAX2XMLReader *parser();
    void record(const QString &message);
    [[noreturn]] void refuseDoctype();
    KvErrorInfo problems() const;

    QString m_schemaPath;
    QString m_namespace;
    QStringList m_messages;
    int m_problemCount = 0;
    bool m_stopped = false;
    const xc::Locator *m_locator = nullptr;
    /// The reader's handler of the document being validated, if any.
    xc::ContentHandler *m_content = nullptr;
    std::unique_ptr<xc::SecurityManager> m_securityManager;
    /// The parser's compiled grammars; outlives the parser.
    std::unique_ptr<xc::XMLGrammarPool> m_grammars;
    std::unique_ptr<xc::SAX2XMLReader> m_parser;
};

XmlSchemaSet::impl::impl(const QString &schemaPath) : m_schemaPath(schemaPath)
{
    try {
        initialiseXerces();
    } catch (const xc::XMLException &e) {
        throw XmlParseException(e);
    }
    try {
        // Schemas are the program's own (its Qt resources), never a file from outside.
        QFile file(schemaPath);
        if (file.open(QIODevice::ReadOnly))
            m_namespace = readRootNamespace(file, QString());
        m_securityManager = std::make_unique<xc::SecurityManager>();
        m_securityManager->setEntityExpansionLimit(kEntityExpansionLimit);
    } catch (...) {
        terminateXerces();
        throw;
    }
}

XmlSchemaSet::impl::~impl()
{
    m_parser.reset();
    m_grammars.reset();
    m_securityManager.reset();
    terminateXerces();
}

xc::SAX2XMLReader *XmlSchemaSet::impl::parser()
{
    if (m_parser)
        return m_parser.get();

    // A new parser gets a new pool (any old parser is gone by now).
    m_grammars = std::make_unique<xc::XMLGrammarPoolImpl>(xc::XMLPlatformUtils::fgMemoryManager);
    std::unique_ptr<xc::SAX2XMLReader> reader =
        std::make_unique<DoctypeRefusingReader>([this] { refuseDoctype(); }, m_grammars.get());
    reader->setEntityResolver(this);
    reader->setErrorHandler(this);
    // The reader passes the DOCTYPE on only while a lexical handler is set; the
    // content handler (set per document) gives the locator, so the refusal names
    // line and column.
    reader->setLexicalHandler(this);
    reader->setFeature(xc::XMLUni::fgSAX2CoreNameSpaces, true);
    reader->setFeature(xc::XMLUni::fgSAX2CoreValidation, true);
    reader->setFeature(xc::XMLUni::fgXercesUseCachedGrammarInParse, true);
    reader->setFeature(xc::XMLUni::fgXercesSchema, true);
    // Documents come from downloaded libraries: they never make the parser read
    // another file or URL, and entity expansion is bounded. Schemas are taken only
    // from the grammar loaded here and from resources (resolveEntity).
    reader->setFeature(xc::XMLUni::fgXercesLoadExternalDTD, false);
    reader->setFeature(xc::XMLUni::fgXercesDisableDefaultEntityResolution, true);
    reader->setFeature(xc::XMLUni::fgXercesLoadSchema, false);
    reader->setProperty(xc::XMLUni::fgXercesSecurityManager, m_securityManager.get());

    // The schema is the program's own (a Qt resource), never a file from outside.
    QFile file(m_schemaPath);
    if (!file.open(QIODevice::ReadOnly)) {
        qCDebug(lcLocal).noquote() << QStringLiteral("%1: %2").arg(m_schemaPath, file.errorString());
        return nullptr;
    }
    resetErrors();
    try {
        IoDeviceSource source(file);
        const bool loaded = reader->loadGrammar(source, xc::Grammar::SchemaGrammarType, true) != nullptr;
        if (!m_messages.isEmpty())
            qCDebug(lcLocal).noquote() << m_messages.join(QLatin1Char('\n'));
        if (!loaded)
            return nullptr;
        // Without keys or unique constraints the check only costs time per element.
        if (!hasIdentityConstraints(*m_grammars))
            reader->setFeature(xc::XMLUni::fgXercesIdentityConstraintChecking, false);
    } catch (const xc::SAXException &e) {
        qCDebug(lcLocal).noquote() << fromXmlCh(e.getMessage());
        return nullptr;
    } catch (const xc::XMLException &e) {
        qCDebug(lcLocal).noquote() << fromXmlCh(e.getMessage());
        return nullptr;
    } catch (const xc::OutOfMemoryException &) {
        qCDebug(lcLocal) << "Out of memory while loading" << m_schemaPath;
        return nullptr;
    }
    m_parser = std::move(reader);
    return m_parser.get();
}

KvErrorInfo XmlSchemaSet::impl::validate(const xc::InputSource &source, xc::ContentHandler *content)
{
    xc::SAX2XMLReader *reader = nullptr;
    try {
        reader = parser();
    } catch (...) {
        reader = nullptr;
    }
    if (!reader)
        return makeErrorInfo(QObject::tr("Failed to load XML schema %1").arg(m_schemaPath));

    resetErrors();
    // Set again for each document: it is only needed until the locator arrives.
    m_locator = nullptr;
    m_content = content;
    reader->setContentHandler(this);
    try {
        reader->parse(source);
    } catch (const TooManyProblems &) {
        m_stopped = true;
    } catch (const xc::SAXParseException &e) {
        record(XmlParseException(e).message());
    } catch (const xc::SAXException &e) {
        return makeErrorInfo(fromXmlCh(e.getMessage()));
    } catch (const xc::XMLException &e) {
        return KvErrorInfo::fromXmlParseException(XmlParseException(e));
    } catch (const xc::OutOfMemoryException &) {
        // The parser's state is unknown after this; build a new one next time.
        m_parser.reset();
        return makeErrorInfo(QObject::tr("Out of memory while validating the document."));
    } catch (const std::exception &e) {
        m_parser.reset();
        return makeErrorInfo(QString::fromUtf8(e.what()));
    }

    return problems();
}

KvErrorInfo XmlSchemaSet::impl::problems() const
{
    if (m_messages.isEmpty())
        return successErrorInfo();
    QStringList lines = m_messages;
    const int hidden = m_problemCount - int(m_messages.size());
    if (m_stopped)
        lines.append(QObject::tr("%1 more problems not shown; validation stopped after %2 problems")
                         .arg(hidden)
                         .arg(m_problemCount));
    else if (hidden > 0)
        lines.append(QObject::tr("%1 more problems not shown").arg(hidden));
    return makeErrorInfo(QObject::tr("schema validation failed: \n%1").arg(lines.join(QLatin1Char('\n'))));
}

void XmlSchemaSet::impl::record(const QString &message)
{
    ++m_problemCount;
    if (m_messages.size() < kMaxShownProblems)
        m_messages.append(message.size() > kMaxProblemLength ? message.left(kMaxProblemLength) + QStringLiteral("...")
                                                             : message);
    if (m_problemCount >= kMaxProblems)
        throw TooManyProblems();
}

xc::InputSource *XmlSchemaSet::impl::resolveEntity(const XMLCh *const, const XMLCh *const systemId)
{
    // Only a plain name, served from the resource root (a schema importing another).
    static const QRegularExpression plainName(QStringLiteral("^[-A-Za-z0-9_.]+$"));
    const QString name = fromXmlCh(systemId);
    if (name.isEmpty() || !plainName.match(name).hasMatch())
        return nullptr;
    // A Qt resource: the program's own.
    auto file = std::make_unique<QFile>(QStringLiteral(":/") + name);
    if (!file->open(QIODevice::ReadOnly))
        return nullptr;
    const QString fileName = file->fileName();
    return new IoDeviceSource(file.release(), fileName, true);
}

void XmlSchemaSet::impl::warning(const xc::SAXParseException &exc)
{
    record(XmlParseException(exc).message());
}

void XmlSchemaSet::impl::error(const xc::SAXParseException &exc)
{
    record(XmlParseException(exc).message());
}

void XmlSchemaSet::impl::fatalError(const xc::SAXParseException &exc)
{
    record(XmlParseException(exc).message());
}

void XmlSchemaSet::impl::resetErrors()
{
    m_messages.clear();
    m_problemCount = 0;
    m_stopped = false;
}

void XmlSchemaSet::impl::setDocumentLocator(const xc::Locator *const locator)
{
    m_locator = locator;
}

void XmlSchemaSet::impl::startDocument()
{
    // The locator has come; nothing here uses the content, so the parser passes it
    // straight to the document's reader, or to nobody (it checks its handler before
    // each call).
    if (m_parser)
        m_parser->setContentHandler(m_content);
    if (m_content) {
        if (m_locator)
            m_content->setDocumentLocator(m_locator);
        m_content->startDocument();
    }
}

void XmlSchemaSet::impl::refuseDoctype()
{
    const QString message = velden::config_toolkit::doctypeRefusalText();
    if (!m_locator)
        throw xc::SAXParseException(toXmlCh(message), nullptr, nullptr, 0, 0);
    throw xc::SAXParseException(toXmlCh(message), *m_locator);
}

XmlSchemaSet::XmlSchemaSet() = default;

XmlSchemaSet::~XmlSchemaSet() = default;

void XmlSchemaSet::addSchema(const QString &schemaPath)
{
    auto schema = std::make_unique<impl>(schemaPath);
    const QString xmlns = schema->schemaNamespace();
    if (m_schemas.count(xmlns))
        qCDebug(lcLocal) << "Schema already exists in set:" << xmlns;
    m_schemas[xmlns] = std::move(schema);
}

bool XmlSchemaSet::hasSchemaFor(const QString &xmlns) const
{
    return m_schemas.count(xmlns) != 0;
}

bool XmlSchemaSet::isEmpty() const
{
    return m_schemas.empty();
}

KvErrorInfo XmlSchemaSet::validate(QIODevice &device, const QString &fileName, const QString &xmlns)
{
    if (!device.isOpen())
        return makeErrorInfo(QObject::tr("%1: file is not open").arg(fileName));

    QString ns = xmlns;
    if (ns.isEmpty()) {
        try {
            ns = readRootNamespace(device, QString());
        } catch (const XmlParseException &e) {
            // A refused document type is a validation problem like the validator's own refusal.
            if (e.message().endsWith(velden::config_toolkit::doctypeRefusalText()))
                return makeErrorInfo(QObject::tr("schema validation failed: \n%1").arg(e.message()));
            return makeErrorInfo(e.message());
        }
    }

    const auto it = m_schemas.find(ns);
    if (it == m_schemas.end())
        return makeErrorInfo(QObject::tr("Cannot find schema file for xmlns=%1.").arg(ns));

    KvErrorInfo result;
    {
        IoDeviceSource source(&device, fileName, false);
        result = it->second->validate(source);
    }
    device.seek(0);
    return result;
}

KvErrorInfo XmlSchemaSet::validateBuffer(const QByteArray &data, const QString &fileName, const QString &xmlns)
{
    const auto it = m_schemas.find(xmlns);
    if (it == m_schemas.end())
        return makeErrorInfo(QObject::tr("Cannot find schema file for xmlns=%1.").arg(xmlns));

    xc::MemBufInputSource source(reinterpret_cast<const XMLByte *>(data.constData()), XMLSize_t(data.size()),
                                 toXmlCh(fileName), false);
    // The bytes outlive the parse: no copy of them.
    source.setCopyBufToStream(false);
    return it->second->validate(source);
}

KvErrorInfo XmlSchemaSet::validateBuffer(const QByteArray &data, const QString &fileName, const QString &xmlns,
                                         xc::ContentHandler &content)
{
    const auto it = m_schemas.find(xmlns);
    if (it == m_schemas.end())
        return makeErrorInfo(QObject::tr("Cannot find schema file for xmlns=%1.").arg(xmlns));

    xc::MemBufInputSource source(reinterpret_cast<const XMLByte *>(data.constData()), XMLSize_t(data.size()),
                                 toXmlCh(fileName), false);
    // The bytes outlive the parse: no copy of them.
    source.setCopyBufToStream(false);
    return it->second->validate(source, &content);
}

KvErrorInfo XmlSchemaSet::validateFile(const QString &path)
{
    velden::config_toolkit::KvInputFile file(path, velden::config_toolkit::kvinputbound::kDataFile);
    if (!file.isOpen())
        return makeErrorInfo(file.reason());
    return validate(file.device(), path, QString());
}

} // namespace tessaly::zel::shared_toolkit::xml_utils
