#pragma once

#include <xercesc/dom/DOMLSParserFilter.hpp>

#include <cstddef>
#include <string>

namespace NmXerces
{
// The deepest nesting of elements that the wrapper and the streaming reader accept from outside
// (the document element is level 1). No configuration or protocol text of the system comes near
// it; deeper trees would exhaust the stack in the library's recursive serialiser and copies.
inline constexpr size_t MaxElementDepth = 1000;

// The message of a refused document, with CmXmlError code 3.
std::string DepthRefused();

// Counts the nesting while the DOM parser builds a document and interrupts the parse at the
// first element deeper than MaxElementDepth; the parser itself nests without limit, and resolves
// each element's namespace by a walk up its open elements, so an unbounded depth costs the
// square of its length. Lives for one parse; keeps every node.
class CmElementDepthFilter : public xercesc::DOMLSParserFilter
{
public:
    FilterAction startElement(xercesc::DOMElement* element) override;
    // The parser hands each element here once it has ended.
    FilterAction acceptNode(xercesc::DOMNode* node) override;
    xercesc::DOMNodeFilter::ShowType getWhatToShow() const override;

    bool Exceeded() const { return m_exceeded; }

private:
    size_t m_depth = 0;
    bool m_exceeded = false;
};
} // namespace NmXerces
