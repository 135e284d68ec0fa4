#include "shared/xercessaxreader.h"

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/sax/SAXException.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLNetAccessor.hpp>
#include <xercesc/util/XMLUni.hpp>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>

namespace tessaly::zel::shared_toolkit::xml_utils {

namespace {

// Entity expansions allowed per document; nested entity bombs end as a fatal error.
constexpr XMLSize_t kEntityExpansionLimit = 10000;

// Guards Xerces' unsynchronised count of starts and stops.
std::mutex xercesCountMutex;

} // namespace

void initialiseXerces()
{
    const std::lock_guard<std::mutex> lock(xercesCountMutex);
    xc::XMLPlatformUtils::Initialize("en_US");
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

XercesWarmUp::XercesWarmUp() : KvBackgroundStart([] { xercesStartedForProcess(); }) {}

bool saxDecodesLikeStreamReader(const char *data, std::size_t size)
{
    // The declaration in single bytes: UTF-16 (with or without its byte order mark) narrowed to
    // its low bytes, as long as they stay ASCII.
    std::string declaration;
    bool utf16 = false;
    std::size_t at = 0;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(data[i]); };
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
    if (pseudoAttribute("version") != std::string("1.0"))
        return false;
    const std::optional<std::string> encoding = pseudoAttribute("encoding");
    if (!encoding)
        return true;
    std::string name = *encoding;
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (utf16)
        return name == "utf-16";
    return name == "utf-8" || name == "iso-8859-1" || name == "us-ascii";
}

std::unique_ptr<xc::SAX2XMLReader> makeUnvalidatingReader(xc::DefaultHandler &handler, std::function<void()> refuse,
                                                          xc::SecurityManager &security)
{
    security.setEntityExpansionLimit(kEntityExpansionLimit);
    std::unique_ptr<xc::SAX2XMLReader> reader = std::make_unique<DoctypeRefusingReader>(std::move(refuse));
    reader->setContentHandler(&handler);
    reader->setErrorHandler(&handler);
    reader->setLexicalHandler(&handler);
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
            makeUnvalidatingReader(handler, [] { throw GiveUpParse(); }, security);
        return parseBuffer(*reader, data, size, systemId);
    } catch (const xc::XMLException &) {
        return false;
    } catch (const xc::OutOfMemoryException &) {
        return false;
    }
}

} // namespace tessaly::zel::shared_toolkit::xml_utils
