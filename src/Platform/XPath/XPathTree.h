#pragma once

#include <libxml/tree.h>
#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/dom/DOMNode.hpp>

#include <memory>

// The engine evaluates on its own tree form of a document; these make that tree from the XML
// library's DOM and find a DOM node's place in it. Every node of the tree keeps its DOM node in
// `_private`.
namespace NmPlatform
{
struct SmTreeRelease
{
    void operator()(xmlDoc* tree) const { xmlFreeDoc(tree); }
};
using TreePtr = std::unique_ptr<xmlDoc, SmTreeRelease>;

// The whole of `document` in tree form, each text, comment and attribute its own node as in the
// DOM; entity references are replaced by their contents, the document type is left out.
TreePtr CopyToTree(const xercesc::DOMDocument& document);

// The tree's node for `node`; null when the tree does not hold it.
xmlNode* FindInTree(xmlDoc& tree, const xercesc::DOMNode* node);
} // namespace NmPlatform
