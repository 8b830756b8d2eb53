#pragma once

#include <xercesc/dom/DOMNode.hpp>

#include <string>
#include <vector>

namespace NmXerces
{
// A path of element names joined by single "/", optionally absolute: "a", "/a", "a/b_2/c". Each
// step starts with an ASCII letter and goes on with letters, digits and "_".
struct SmSimplePath
{
    bool m_absolute = false;
    std::vector<std::u16string> m_steps;
};

// False when the text is not a simple path (the XPath engine must answer it).
bool SplitSimplePath(const std::string& text, SmSimplePath& path);

// The elements the path selects from `context`, in document order; with `firstOnly` it stops
// at the first. Element names compare as written, namespaces are not looked at.
std::vector<xercesc::DOMNode*> WalkSimplePath(const xercesc::DOMNode* context, const SmSimplePath& path,
                                              bool firstOnly);
} // namespace NmXerces
