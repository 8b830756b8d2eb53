/*
 * Stands between the SAX2 reader and the callback: it tracks how many elements are open, wraps the
 * reader's pointers as views and passes each event on. Exceptions from the tag events are
 * translated here, while those from text events travel on to the code that started the parse.
 */
#include "Primitives/Xerces/SaxAdapter.h"

#include "Primitives/Common/Location.h"
#include "Primitives/Xerces/ElementDepth.h"
#include "Primitives/Xerces/SaxErrors.h"
#include "Primitives/Xerces/XmlError.h"

#include <xercesc/sax2/Attributes.hpp>
#include <xercesc/util/XMLString.hpp>

namespace NmXerces
{
void CmSaxAdapter::characters(const XMLCh* const chars, const XMLSize_t length)
{
    m_callback->OnText(CmSaxText(chars, length));
}

void CmSaxAdapter::endElement(const XMLCh* const, const XMLCh* const, const XMLCh* const qname)
{
    // Undoes the increment of the matching start tag, so siblings do not add up.
    --m_depth;
    try
    {
        m_callback->OnEndTag(CmSaxText(qname, xercesc::XMLString::stringLen(qname)));
    }
    catch (...)
    {
        const std::string location = QM_LOCATION;
        // Throws for system and library exceptions; the next line is reached for others, such as a
        // std::runtime_error from the callback.
        RethrowSaxException(location);
        throw NmError::CmError(location, "Error parsing end element of bank cache file!");
    }
}

void CmSaxAdapter::startElement(const XMLCh* const, const XMLCh* const, const XMLCh* const qname,
                                const xercesc::Attributes& attributes)
{
    // The reader itself nests without limit.
    if (++m_depth > MaxElementDepth)
        throw CmXmlError(QM_LOCATION, DepthRefused(), 3);
    try
    {
        m_callback->OnStartTag(CmSaxText(qname, xercesc::XMLString::stringLen(qname)), CmSaxAttributes(attributes));
    }
    catch (...)
    {
        const std::string location = QM_LOCATION;
        RethrowSaxException(location);
        throw NmError::CmError(location, "Error parsing start element of bank cache file!");
    }
}

void CmSaxAdapter::startDTD(const XMLCh* const, const XMLCh* const, const XMLCh* const)
{
    throw CmXmlError(QM_LOCATION, DoctypeRefused, 3);
}
} // namespace NmXerces
