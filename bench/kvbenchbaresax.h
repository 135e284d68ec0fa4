#pragma once

// The baseline parser of the XML benchmarks: Xerces SAX2 without validation, with
// the safe set-up of the schema set (no network, no external entities or DTDs,
// bounded entity expansion) and a handler that only counts problems.

#include "shared/xercessaxreader.h"

#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/sax2/XMLReaderFactory.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLUni.hpp>

#include <memory>

namespace kvbench {

namespace xc = XERCES_CPP_NAMESPACE;

/// Whether the XML library runs (started once for the process, without network access).
inline bool xercesStarted()
{
    return tessaly::zel::shared_toolkit::xml_utils::xercesStartedForProcess();
}

/// Counts problems only, as the schema set's handler does no work on content either.
class CountingHandler : public xc::DefaultHandler
{
public:
    void warning(const xc::SAXParseException &) override { ++m_problems; }
    void error(const xc::SAXParseException &) override { ++m_problems; }
    void fatalError(const xc::SAXParseException &) override { ++m_problems; }
    void resetErrors() override { m_problems = 0; }
    int problems() const { return m_problems; }

private:
    int m_problems = 0;
};

/// A non-validating SAX2 reader reporting to the handler; call after xercesStarted().
inline std::unique_ptr<xc::SAX2XMLReader> makeBareSaxReader(CountingHandler &handler, xc::SecurityManager &security)
{
    constexpr XMLSize_t kEntityExpansionLimit = 10000;
    security.setEntityExpansionLimit(kEntityExpansionLimit);
    std::unique_ptr<xc::SAX2XMLReader> reader(xc::XMLReaderFactory::createXMLReader());
    reader->setContentHandler(&handler);
    reader->setErrorHandler(&handler);
    reader->setFeature(xc::XMLUni::fgSAX2CoreNameSpaces, true);
    reader->setFeature(xc::XMLUni::fgSAX2CoreValidation, false);
    reader->setFeature(xc::XMLUni::fgXercesSchema, false);
    reader->setFeature(xc::XMLUni::fgXercesLoadExternalDTD, false);
    reader->setFeature(xc::XMLUni::fgXercesDisableDefaultEntityResolution, true);
    reader->setFeature(xc::XMLUni::fgXercesLoadSchema, false);
    reader->setProperty(xc::XMLUni::fgXercesSecurityManager, &security);
    return reader;
}

} // namespace kvbench
