#pragma once

#include "Primitives/Xerces/SaxEvents.h"

#include <xercesc/sax2/DefaultHandler.hpp>

namespace NmXerces
{
// Hands the SAX2 reader's element and character events to a callback (borrowed) as views over
// the reader's own texts. Everything
// else keeps the library's default handling: warnings and errors ignored, fatal errors thrown.
// A document type declaration, or elements nested deeper than MaxElementDepth, end the read with
// CmXmlError code 3.
class CmSaxAdapter : public xercesc::DefaultHandler
{
public:
    explicit CmSaxAdapter(CmSaxEventCallback* callback)
        : m_callback(callback)
    {
    }
    ~CmSaxAdapter() override = default;

    void characters(const XMLCh* const chars, const XMLSize_t length) override;
    void endElement(const XMLCh* const uri, const XMLCh* const localname, const XMLCh* const qname) override;
    void startElement(const XMLCh* const uri, const XMLCh* const localname, const XMLCh* const qname,
                      const xercesc::Attributes& attributes) override;
    // The reader offers no switch that refuses a DTD, so the adapter stops at its start, before
    // any entity is declared.
    void startDTD(const XMLCh* const name, const XMLCh* const publicId, const XMLCh* const systemId) override;

private:
    CmSaxEventCallback* m_callback;
    size_t m_depth = 0;
};
} // namespace NmXerces
