#pragma once

#include <xercesc/dom/DOMNode.hpp>

#include <string>
#include <vector>

namespace NmPlatform
{
// Selections answered on the DOM itself, without the engine's copy of the document, for location
// paths of one exactly defined form: element names, each after "/" or "//" (the first may also
// stand alone, relative to the context node), each followed by any number of attribute tests
// "[@name]" or "[@name='text']" (or "text" in double quotes). Names are an ASCII letter followed
// by letters, digits and "_", the text is printable ASCII without its quote; no white space, at
// most 32 steps. The answer is the engine's: elements and attributes of that name in no namespace,
// namespace declarations not being attributes, in document order, each once; with `firstOnly` at
// most the first. False, and nothing selected, for any other expression and for what only the
// engine's copy can answer (entity references met on the way, a context node that is not an
// element or document, or not inside its document).
bool SelectDirectly(const xercesc::DOMNode& context, const std::string& expression, bool firstOnly,
                    std::vector<xercesc::DOMNode*>& nodes);
} // namespace NmPlatform
