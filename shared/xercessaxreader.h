#pragma once

#include "toolkit/core/kvbackgroundstart.h"

#include <cstddef>
#include <functional>
#include <memory>

#include <xercesc/parsers/SAX2XMLReaderImpl.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/SecurityManager.hpp>

namespace tessaly::zel::shared_toolkit::xml_utils {

namespace xc = XERCES_CPP_NAMESPACE;

/// A reader that refuses every DOCTYPE as soon as its name is read, before any of
/// its declarations: documents need none, and entities would only let a small file
/// expand to gigabytes (Xerces bounds their number, not their size). The reader
/// passes the DOCTYPE on only while a lexical handler is set.
class DoctypeRefusingReader : public xc::SAX2XMLReaderImpl
{
public:
    /// The grammars go to pool when one is given (it must outlive the reader).
    explicit DoctypeRefusingReader(std::function<void()> refuse, xc::XMLGrammarPool *pool = nullptr)
        : xc::SAX2XMLReaderImpl(xc::XMLPlatformUtils::fgMemoryManager, pool), m_refuse(std::move(refuse))
    {
    }

    /// Reads with Xerces' well-formedness scanner from now on: it does less work per element
    /// and attribute, but skips a DOCTYPE without reporting it, so it is only for documents
    /// whose prolog has none (see prologWithoutDoctype), and only without validation. The
    /// namespace declarations the full scanner refuses and this one lets pass are refused
    /// here with the same fatal error. Call before the features are set.
    void useWellFormednessScanner();

    void doctypeDecl(const xc::DTDElementDecl &, const XMLCh *const, const XMLCh *const, const bool,
                     const bool) override
    {
        m_refuse();
    }

    void startDocument() override;
    void startElement(const xc::XMLElementDecl &elemDecl, const unsigned int urlId, const XMLCh *const elemPrefix,
                      const xc::RefVectorOf<xc::XMLAttr> &attrList, const XMLSize_t attrCount, const bool isEmpty,
                      const bool isRoot) override;

private:
    /// The first prefix declaration binding a reserved namespace to another prefix, as an error.
    int reservedNamespaceMisuse(const xc::RefVectorOf<xc::XMLAttr> &attrList, XMLSize_t attrCount) const;

    std::function<void()> m_refuse;
    bool m_checkReservedNamespaces = false;
    const xc::Locator *m_locator = nullptr;
};

/// Starts the XML library (counted by Xerces) and drops its network access, so no
/// document or schema can make the parser open a URL. Throws XMLException. Xerces
/// counts its starts and stops without a lock: every start and stop goes through this
/// function and terminateXerces, which take one lock.
void initialiseXerces();

/// Stops the XML library once (the last stop ends it); pairs with initialiseXerces.
void terminateXerces();

/// Whether the XML library runs for the rest of the process (started once, on the
/// first call; stopped at exit).
bool xercesStartedForProcess();

/// Runs xercesStartedForProcess on a thread of its own while the program starts; a use of
/// the library meanwhile waits for that start. Without a thread to run on, nothing is
/// started. The object's end waits for the thread; the library stays until the process ends.
class XercesWarmUp : public velden::config_toolkit::KvBackgroundStart
{
public:
    XercesWarmUp();
};

/// A SAX2 reader without validation that reports content, errors and the DOCTYPE to
/// the handler and calls refuse on a DOCTYPE; it never reads another file or URL and
/// bounds entity expansion through the security manager, which must outlive it. With
/// wellFormedOnly it reads with the well-formedness scanner: only for documents for
/// which prologWithoutDoctype holds.
std::unique_ptr<xc::SAX2XMLReader> makeUnvalidatingReader(xc::DefaultHandler &handler, std::function<void()> refuse,
                                                          xc::SecurityManager &security, bool wellFormedOnly = false);

/// Whether the bytes hold a UTF-8 document (a byte order mark allowed) whose prolog has no
/// DOCTYPE: up to the root element only an XML declaration, comments, processing instructions
/// and white space. False when in doubt (another encoding, no root element).
bool prologWithoutDoctype(const char *data, std::size_t size);

/// Whether Xerces decodes the bytes as Qt's stream reader does: no XML declaration, or one of
/// version 1.0 in UTF-8, ISO-8859-1 or US-ASCII, or UTF-16 in UTF-16 bytes. Xerces also reads
/// XML 1.1 and encodings the stream reader refuses: such files are for the stream reader.
bool saxDecodesLikeStreamReader(const char *data, std::size_t size);

/// Thrown by a handler to end a parse whose document another reader must read instead.
struct GiveUpParse
{
};

/// Parses the bytes in place with the reader (they must outlive the parse). False when the
/// parse gave up (GiveUpParse) or the XML library failed on the bytes; `outOfMemory` is set
/// when it ran out of memory (the reader then stays marked as parsing: drop it).
bool parseBuffer(xc::SAX2XMLReader &reader, const char *data, std::size_t size, const XMLCh *systemId,
                 bool *outOfMemory = nullptr);

/// Parses the bytes with a reader of makeUnvalidatingReader, a DOCTYPE giving up. False
/// when the parse gave up (GiveUpParse) or the XML library failed on the bytes.
bool parseUnvalidated(xc::DefaultHandler &handler, const char *data, std::size_t size, const XMLCh *systemId);

} // namespace tessaly::zel::shared_toolkit::xml_utils
