/*
 * Keeps a running depth across the parser's callbacks: an element's start raises it, its end
 * lowers it, and passing the limit sets a flag.
 */
#include "Primitives/Xerces/ElementDepthFilter.h"

namespace NmXerces
{
std::string DepthRefused()
{
    return "Elements are nested deeper than " + std::to_string(MaxElementDepth) + " levels";
}

xercesc::DOMLSParserFilter::FilterAction CmElementDepthFilter::startElement(xercesc::DOMElement*)
{
    if (++m_depth > MaxElementDepth)
    {
        m_exceeded = true;
        return FILTER_INTERRUPT;
    }
    return FILTER_ACCEPT;
}

xercesc::DOMLSParserFilter::FilterAction CmElementDepthFilter::acceptNode(xercesc::DOMNode*)
{
    --m_depth;
    return FILTER_ACCEPT;
}

xercesc::DOMNodeFilter::ShowType CmElementDepthFilter::getWhatToShow() const
{
    // With texts shown too, acceptNode would lower the count for nodes that never raised it.
    return xercesc::DOMNodeFilter::SHOW_ELEMENT;
}
} // namespace NmXerces
