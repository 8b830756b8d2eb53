#pragma once

#include "Primitives/Xerces/XmlTypes.h"

#include <xercesc/dom/DOMNode.hpp>

#include <string>
#include <vector>

namespace NmXerces
{
class CmXmlDocumentWrapper;

// The nodes `xpath` selects from `context` (not null, a node of `document`'s DOM), in document
// order; with `firstOnly` at most one. Simple element paths without namespace bindings are walked
// over the DOM, names as written; without bindings, the paths that NmPlatform::SelectDirectly
// knows are answered on the DOM as the engine answers them; anything else goes to the XPath
// engine, on the document's copy for the engine.
// False with the engine's message when the engine fails.
bool SelectFromNode(CmXmlDocumentWrapper& document, xercesc::DOMNode* context, const std::string& xpath,
                    const namespace_list_t& namespaces, bool firstOnly, std::vector<xercesc::DOMNode*>& nodes,
                    std::string& error);
} // namespace NmXerces
