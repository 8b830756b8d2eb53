/*
 * Turns a SAX parse into a yes or no: the handler's callbacks throw SmStop, which unwinds out of
 * the parse carrying the answer of whichever event came first.
 */
#include "Primitives/Xerces/DoctypeProbe.h"

#include "Primitives/Xerces/XmlStart.h"

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/sax2/XMLReaderFactory.hpp>
#include <xercesc/util/XMLUni.hpp>

#include <memory>

namespace NmXerces
{
namespace
{
struct SmStop
{
    bool m_doctype;
};

class CmProbeHandler : public xercesc::DefaultHandler
{
public:
    void startDTD(const XMLCh* const, const XMLCh* const, const XMLCh* const) override { throw SmStop{true}; }
    void startElement(const XMLCh* const, const XMLCh* const, const XMLCh* const, const xercesc::Attributes&) override
    {
        throw SmStop{false};
    }
};
} // namespace

bool HasDoctype(const std::string& xml)
{
    InitializeXPath();
    // Declared before the reader, which keeps plain pointers to it, so that it is destroyed after
    // the reader.
    CmProbeHandler handler;
    const std::unique_ptr<xercesc::SAX2XMLReader> reader(xercesc::XMLReaderFactory::createXMLReader());
    reader->setContentHandler(&handler);
    reader->setErrorHandler(&handler);
    // startDTD is a lexical event; without this registration it would not be called.
    reader->setLexicalHandler(&handler);
    reader->setFeature(xercesc::XMLUni::fgXercesLoadExternalDTD, false);
    xercesc::MemBufInputSource input(reinterpret_cast<const XMLByte*>(xml.data()), xml.size(), u"probe", false);
    try
    {
        reader->parse(input);
    }
    catch (const SmStop& stop)
    {
        return stop.m_doctype;
    }
    catch (...)
    {
    }
    // Reached when the parse fails before either event, as for an empty text.
    return false;
}
} // namespace NmXerces
