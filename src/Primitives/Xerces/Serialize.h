#pragma once

#include <xercesc/dom/DOMNode.hpp>

#include <string>

// Writes `node` and its subtree with the library's DOM serialiser in its default settings (the
// XML declaration for a document, no pretty printing) in the named encoding, and returns the
// bytes. False when the serialiser could not write the node whole (an encoding it does not know,
// a name the encoding cannot hold); `text` is then unspecified. Library exceptions pass.
bool ToString(const xercesc::DOMNode* node, const std::string& encoding, std::string& text);
