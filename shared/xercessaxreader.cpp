#include "shared/xercessaxreader.h"

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/sax/SAXException.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLNetAccessor.hpp>
#include <xercesc/util/XMLUni.hpp>

namespace tessaly::zel::shared_toolkit::xml_utils {

namespace {

// Entity expansions allowed per document; nested entity bombs end as a fatal error.
constexpr XMLSize_t kEntityExpansionLimit = 10000;

} // namespace

void initialiseXerces()
{
    xc::XMLPlatformUtils::Initialize("en_US");
    if (xc::XMLPlatformUtils::fgNetAccessor) {
        delete xc::XMLPlatformUtils::fgNetAccessor;
        xc::XMLPlatformUtils::fgNetAccessor = nullptr;
    }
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
                xc::XMLPlatformUtils::Terminate();
        }
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;
        bool started = false;
    };
    static const Scope scope;
    return scope.started;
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
