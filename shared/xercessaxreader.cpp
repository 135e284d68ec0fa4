/*
 * Builds and runs Xerces SAX2 readers that load no external DTD or schema, resolve no default
 * entities and cap entity expansion. parseUnvalidated uses the lighter well-formedness scanner
 * only when prologWithoutDoctype finds a plain prolog in a declaration saxDecodesLikeStreamReader
 * accepts; DoctypeRefusingReader then makes the reserved-namespace checks that scanner skips,
 * catching the locator at startDocument so its errors carry positions. Xerces' start and stop are
 * serialised by one mutex and happen once per process through a function-local static. Parse
 * failures, including the refusal callback's GiveUpParse, come back as false.
 */
#include "shared/xercessaxreader.h"

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/framework/XMLAttr.hpp>
#include <xercesc/framework/XMLErrorCodes.hpp>
#include <xercesc/sax/Locator.hpp>
#include <xercesc/sax2/ContentHandler.hpp>
#include <xercesc/sax/SAXException.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLMsgLoader.hpp>
#include <xercesc/util/XMLNetAccessor.hpp>
#include <xercesc/util/XMLString.hpp>
#include <xercesc/util/XMLUni.hpp>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace tessaly::zel::shared_toolkit::xml_utils {

namespace {

// Entity expansions allowed per document; nested entity bombs end as a fatal error.
constexpr XMLSize_t kEntityExpansionLimit = 10000;

// Guards Xerces' unsynchronised count of starts and stops.
std::mutex xercesCountMutex;

} // namespace

namespace {

/// Takes the locator the reader hands the content handler at the start of a document.
class LocatorCatcher : public xc::DefaultHandler
{
public:
    void setDocumentLocator(const xc::Locator *const locator) override { caught = locator; }
    const xc::Locator *caught = nullptr;
};

} // namespace

void DoctypeRefusingReader::useWellFormednessScanner()
{
    // The property takes a mutable XMLCh pointer, hence the cast; the flag turns on the checks in
    // startDocument and startElement.
    setProperty(xc::XMLUni::fgXercesScannerName, const_cast<XMLCh *>(xc::XMLUni::fgWFXMLScanner));
    m_checkReservedNamespaces = true;
}

void DoctypeRefusingReader::startDocument()
{
    xc::ContentHandler *const handler = getContentHandler();
    if (m_checkReservedNamespaces && handler) {
        // The locator goes to the content handler only: it is caught on its way.
        LocatorCatcher catcher;
        // The base call hands the locator to the installed content handler, so the catcher stands
        // in for that one call; the real handler then gets the locator and startDocument by hand,
        // since the base's start went to the catcher. Without this m_locator stays null and misuse
        // errors carry no position.
        setContentHandler(&catcher);
        xc::SAX2XMLReaderImpl::startDocument();
        setContentHandler(handler);
        m_locator = catcher.caught;
        handler->setDocumentLocator(m_locator);
        handler->startDocument();
        return;
    }
    xc::SAX2XMLReaderImpl::startDocument();
}

int DoctypeRefusingReader::reservedNamespaceMisuse(const xc::RefVectorOf<xc::XMLAttr> &attrList,
                                                   XMLSize_t attrCount) const
{
    // The well-formedness scanner refuses the prefix xmlns, the prefix xml on another namespace and
    // the default namespace on either reserved one; another prefix on them it lets pass.
    for (XMLSize_t i = 0; i < attrCount; ++i) {
        // Only namespace declarations with the xmlns prefix and a name other than xml are tested;
        // the first misuse in attribute order wins. Example: xmlns:p set to the xml namespace
        // gives XMLURINotMatchXMLPrefix, while xmlns:xml set to it is skipped.
        const xc::XMLAttr *const attribute = attrList.elementAt(i);
        const XMLCh *const prefix = attribute->getPrefix();
        // Most attributes have no prefix: the test is inline.
        if (!prefix || prefix[0] != u'x' || !xc::XMLString::equals(prefix, xc::XMLUni::fgXMLNSString)
            || xc::XMLString::equals(attribute->getName(), xc::XMLUni::fgXMLString))
            continue;
        const XMLCh *const uri = attribute->getValue();
        if (xc::XMLString::equals(uri, xc::XMLUni::fgXMLNSURIName))
            return xc::XMLErrs::NoUseOfxmlnsURI;
        if (xc::XMLString::equals(uri, xc::XMLUni::fgXMLURIName))
            return xc::XMLErrs::XMLURINotMatchXMLPrefix;
    }
    return xc::XMLErrs::NoError;
}

void DoctypeRefusingReader::startElement(const xc::XMLElementDecl &elemDecl, const unsigned int urlId,
                                         const XMLCh *const elemPrefix, const xc::RefVectorOf<xc::XMLAttr> &attrList,
                                         const XMLSize_t attrCount, const bool isEmpty, const bool isRoot)
{
    if (m_checkReservedNamespaces) {
        if (const int misuse = reservedNamespaceMisuse(attrList, attrCount); misuse != xc::XMLErrs::NoError) {
            // As the full scanner does: the fatal error at the end of the start tag, then the parse ends.
            const auto code = xc::XMLErrs::Codes(misuse);
            // The zeroed buffer and a limit of 1023 keep the text terminated; when no message set
            // loads, the report goes out without text, and the unique_ptr frees the set it loaded.
            XMLCh text[1024] = {};
            const std::unique_ptr<xc::XMLMsgLoader> messages(
                xc::XMLPlatformUtils::loadMsgSet(xc::XMLUni::fgXMLErrDomain));
            if (messages)
                messages->loadMsg(code, text, 1023);
            // Position fields fall back to null and zero when no locator was caught.
            error(code, xc::XMLUni::fgXMLErrDomain, xc::XMLErrs::errorType(code), text,
                  m_locator ? m_locator->getSystemId() : nullptr, m_locator ? m_locator->getPublicId() : nullptr,
                  m_locator ? m_locator->getLineNumber() : 0, m_locator ? m_locator->getColumnNumber() : 0);
            throw code;
        }
    }
    xc::SAX2XMLReaderImpl::startElement(elemDecl, urlId, elemPrefix, attrList, attrCount, isEmpty, isRoot);
}

// True only when, past an optional leading three-byte mark, nothing but whitespace, processing
// instructions and comments comes before a root '<'. Example: "<?xml version='1.0'?>\n<!-- c
// -->\n<r/>" skips the declaration at 757, the newline, the comment at 759 and returns true at
// "<r"; "<!DOCTYPE" falls to the final else.
bool prologWithoutDoctype(const char *data, std::size_t size)
{
    // Other encodings and versions keep the full scanner.
    if (!saxDecodesLikeStreamReader(data, size))
        return false;
    std::size_t at = 0;
    if (size >= 3 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0)
        at = 3;
    const auto startsWith = [&](const char *text) {
        const std::size_t length = std::strlen(text);
        // size - at cannot wrap: the loop keeps at below size when this runs.
        return size - at >= length && std::memcmp(data + at, text, length) == 0;
    };
    // Past the end of the first `close` after `from`, or size when there is none.
    const auto skipPast = [&](std::size_t from, const char *close) {
        const std::string_view rest(data + from, size - from);
        const std::size_t found = rest.find(close);
        return found == std::string_view::npos ? size : from + found + std::strlen(close);
    };
    while (at < size) {
        const char c = data[at];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            ++at;
        } else if (startsWith("<?")) {
            // An unclosed instruction or comment jumps to size, ending the loop with false.
            at = skipPast(at + 2, "?>");
        } else if (startsWith("<!--")) {
            at = skipPast(at + 4, "-->");
        } else if (c == '<' && at + 1 < size && data[at + 1] != '!' && data[at + 1] != '?' && data[at + 1] != 0) {
            return true;
        } else {
            // A DOCTYPE, a stray "<!" or text before the root, or another encoding.
            return false;
        }
    }
    // Reached when the bytes end before a root tag, including empty input.
    return false;
}

void initialiseXerces()
{
    const std::lock_guard<std::mutex> lock(xercesCountMutex);
    xc::XMLPlatformUtils::Initialize("en_US");
    // Any network accessor Xerces set up is deleted and nulled, so it has none to fetch remote
    // resources with.
    if (xc::XMLPlatformUtils::fgNetAccessor) {
        delete xc::XMLPlatformUtils::fgNetAccessor;
        xc::XMLPlatformUtils::fgNetAccessor = nullptr;
    }
}

void terminateXerces()
{
    const std::lock_guard<std::mutex> lock(xercesCountMutex);
    xc::XMLPlatformUtils::Terminate();
}

// The static Scope starts Xerces on the first call only, under C++ thread-safe static
// initialisation, and stops it at process exit only if that start succeeded; a failed start is
// remembered and never retried.
bool xercesStartedForProcess()
{
    struct Scope
    {
        Scope()
        {
            try {
                initialiseXerces();
                started = true;
            } catch (const xc::XMLException &) {
                started = false;
            }
        }
        ~Scope()
        {
            if (started)
                terminateXerces();
        }
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;
        bool started = false;
    };
    static const Scope scope;
    return scope.started;
}

// Hands the one-time start to the KvBackgroundStart base; the result is dropped and read again at
// the next call.
XercesWarmUp::XercesWarmUp() : KvBackgroundStart([] { xercesStartedForProcess(); }) {}

// True when there is no declaration, or version reads exactly 1.0 and encoding is absent or,
// compared without case, is utf-16 for UTF-16 input and utf-8, iso-8859-1 or us-ascii otherwise.
bool saxDecodesLikeStreamReader(const char *data, std::size_t size)
{
    // The declaration in single bytes: UTF-16 (with or without its byte order mark) narrowed to
    // its low bytes, as long as they stay ASCII.
    std::string declaration;
    bool utf16 = false;
    std::size_t at = 0;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(data[i]); };
    // A leading three-byte mark is skipped; either UTF-16 mark, or a '<' paired with a zero byte,
    // selects UTF-16, with the first byte picking the byte order.
    if (size >= 3 && byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF) {
        at = 3;
    } else if (size >= 2 && ((byte(0) == 0xFF && byte(1) == 0xFE) || (byte(0) == 0xFE && byte(1) == 0xFF))) {
        utf16 = true;
    } else if (size >= 2 && ((byte(0) == '<' && byte(1) == 0) || (byte(0) == 0 && byte(1) == '<'))) {
        utf16 = true;
    }
    if (utf16) {
        const bool bom = byte(0) != '<' && byte(0) != 0;
        const bool littleEndian = bom ? byte(0) == 0xFF : byte(0) == '<';
        // Each unit needs a zero high byte and a non-zero ASCII low byte; copying stops at any
        // other unit, just after "?>", or at 256 characters. Example: little-endian "<\0?\0x\0"
        // yields "<?x".
        for (std::size_t i = bom ? 2 : 0; i + 1 < size && declaration.size() < 256; i += 2) {
            const unsigned char low = littleEndian ? byte(i) : byte(i + 1);
            const unsigned char high = littleEndian ? byte(i + 1) : byte(i);
            if (high != 0 || low == 0 || low > 0x7F)
                break;
            declaration.push_back(char(low));
            if (declaration.size() >= 2 && declaration.compare(declaration.size() - 2, 2, "?>") == 0)
                break;
        }
    } else {
        // Copied as is, capped at 256 bytes, so a longer declaration has no "?>" in the copy and
        // gives false.
        declaration.assign(data + at, std::min<std::size_t>(size - at, 256));
    }
    // Without a declaration both detect UTF-8 or UTF-16 alike.
    if (declaration.compare(0, 5, "<?xml") != 0)
        return true;
    const std::size_t close = declaration.find("?>");
    if (close == std::string::npos)
        return false;
    declaration.resize(close);
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    // The quoted value of a pseudo-attribute; "?" when it cannot be read.
    const auto pseudoAttribute = [&](const char *name) -> std::optional<std::string> {
        const std::size_t found = declaration.find(name);
        if (found == std::string::npos)
            return std::nullopt;
        std::size_t i = found + std::strlen(name);
        while (i < declaration.size() && space(declaration[i]))
            ++i;
        if (i >= declaration.size() || declaration[i] != '=')
            return std::string("?");
        ++i;
        while (i < declaration.size() && space(declaration[i]))
            ++i;
        if (i >= declaration.size() || (declaration[i] != '"' && declaration[i] != '\''))
            return std::string("?");
        const std::size_t end = declaration.find(declaration[i], i + 1);
        return end == std::string::npos ? std::string("?") : declaration.substr(i + 1, end - i - 1);
    };
    // A missing version, an unreadable one ("?") or "1.1" all give false.
    if (pseudoAttribute("version") != std::string("1.0"))
        return false;
    const std::optional<std::string> encoding = pseudoAttribute("encoding");
    // No encoding leaves the detected one; an unreadable value "?" fails both tests below.
    if (!encoding)
        return true;
    std::string name = *encoding;
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (utf16)
        return name == "utf-16";
    return name == "utf-8" || name == "iso-8859-1" || name == "us-ascii";
}

std::unique_ptr<xc::SAX2XMLReader> makeUnvalidatingReader(xc::DefaultHandler &handler, std::function<void()> refuse,
                                                          xc::SecurityManager &security, bool wellFormedOnly)
{
    // Only the manager's address goes to the reader below, so the caller's manager must outlive
    // it.
    security.setEntityExpansionLimit(kEntityExpansionLimit);
    auto made = std::make_unique<DoctypeRefusingReader>(std::move(refuse));
    if (wellFormedOnly)
        made->useWellFormednessScanner();
    std::unique_ptr<xc::SAX2XMLReader> reader = std::move(made);
    // One handler takes content, errors and lexical events, and the reader keeps only its address,
    // so it must outlive the reader.
    reader->setContentHandler(&handler);
    reader->setErrorHandler(&handler);
    reader->setLexicalHandler(&handler);
    // Namespaces on; validation, schema processing and external DTD and schema loading off;
    // default entity resolution disabled.
    reader->setFeature(xc::XMLUni::fgSAX2CoreNameSpaces, true);
    reader->setFeature(xc::XMLUni::fgSAX2CoreValidation, false);
    reader->setFeature(xc::XMLUni::fgXercesSchema, false);
    reader->setFeature(xc::XMLUni::fgXercesLoadExternalDTD, false);
    reader->setFeature(xc::XMLUni::fgXercesDisableDefaultEntityResolution, true);
    reader->setFeature(xc::XMLUni::fgXercesLoadSchema, false);
    reader->setProperty(xc::XMLUni::fgXercesSecurityManager, &security);
    return reader;
}

bool parseBuffer(xc::SAX2XMLReader &reader, const char *data, std::size_t size, const XMLCh *systemId,
                 bool *outOfMemory)
{
    // True only when parse returns normally; the four caught kinds become false, out of memory
    // also setting *outOfMemory when given, and any other exception propagates.
    try {
        xc::MemBufInputSource source(reinterpret_cast<const XMLByte *>(data), XMLSize_t(size), systemId);
        // The bytes outlive the parse: no copy of them.
        source.setCopyBufToStream(false);
        reader.parse(source);
    } catch (const GiveUpParse &) {
        return false;
    } catch (const xc::SAXException &) {
        return false;
    } catch (const xc::XMLException &) {
        return false;
    } catch (const xc::OutOfMemoryException &) {
        if (outOfMemory)
            *outOfMemory = true;
        return false;
    }
    return true;
}

bool parseUnvalidated(xc::DefaultHandler &handler, const char *data, std::size_t size, const XMLCh *systemId)
{
    try {
        xc::SecurityManager security;
        const std::unique_ptr<xc::SAX2XMLReader> reader =
            makeUnvalidatingReader(handler, [] { throw GiveUpParse(); }, security, prologWithoutDoctype(data, size));
        return parseBuffer(*reader, data, size, systemId);
    } catch (const xc::XMLException &) {
        return false;
    } catch (const xc::OutOfMemoryException &) {
        return false;
    }
}

} // namespace tessaly::zel::shared_toolkit::xml_utils
