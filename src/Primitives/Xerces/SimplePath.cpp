/*
 * Answers plain element paths by walking the DOM directly. SplitSimplePath cuts the text into
 * steps and refuses whatever lies outside its narrow grammar; WalkSimplePath then matches one step
 * per tree level, depth first. Walk only a path for which the split returned true, since the first
 * step is read without a check.
 */
#include "Primitives/Xerces/SimplePath.h"

#include "Primitives/Xerces/XmlStart.h"

#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/dom/DOMElement.hpp>
#include <xercesc/util/XMLString.hpp>

namespace NmXerces
{
namespace
{
bool IsLetter(char c)
{
    // The range test comes first, so a byte of a multi-byte UTF-8 character is refused whatever
    // the locale says.
    return static_cast<unsigned char>(c) < 0x80 && std::isalpha(c, ClassicLocale());
}

bool IsStepCharacter(char c)
{
    return c == '_' || (static_cast<unsigned char>(c) < 0x80 && std::isalnum(c, ClassicLocale()));
}

bool IsElementNamed(const xercesc::DOMNode* node, const std::u16string& name)
{
    return node->getNodeType() == xercesc::DOMNode::ELEMENT_NODE &&
           xercesc::XMLString::equals(node->getNodeName(), name.c_str());
}

// Returns true when `firstOnly` is satisfied and the walk can stop.
bool Walk(const xercesc::DOMNode* node, const SmSimplePath& path, size_t step, bool firstOnly,
          std::vector<xercesc::DOMNode*>& found)
{
    // For "a/b", step 0 descends into each child a and step 1 collects the b children.
    const bool last = step + 1 == path.m_steps.size();
    for (xercesc::DOMNode* child = node->getFirstChild(); child != nullptr; child = child->getNextSibling())
    {
        if (!IsElementNamed(child, path.m_steps[step]))
            continue;
        if (last)
        {
            found.push_back(child);
            if (firstOnly)
                return true;
        }
        else if (Walk(child, path, step + 1, firstOnly, found))
            return true;
    }
    return false;
}
} // namespace

bool SplitSimplePath(const std::string& text, SmSimplePath& path)
{
    path = SmSimplePath();
    if (text.empty())
        return false;
    size_t i = 0;
    // A lone "/" is too short for this branch and fails the letter check below.
    if (text.size() >= 2 && text[0] == '/')
    {
        path.m_absolute = true;
        i = 1;
    }
    while (true)
    {
        // Runs at the start of each step, so it also refuses "//a", "a//b" and "a/1".
        if (i >= text.size() || !IsLetter(text[i]))
            return false;
        const size_t start = i;
        while (i < text.size() && IsStepCharacter(text[i]))
            ++i;
        // Steps are pure ASCII, so widening each char gives correct UTF-16.
        path.m_steps.emplace_back(text.begin() + start, text.begin() + i);
        if (i == text.size())
            return true;
        // Refuses "a/" and "a[1]"; the steps read so far stay in `path`.
        if (text[i] != '/' || i + 1 == text.size())
            return false;
        ++i;
    }
}

std::vector<xercesc::DOMNode*> WalkSimplePath(const xercesc::DOMNode* context, const SmSimplePath& path, bool firstOnly)
{
    std::vector<xercesc::DOMNode*> found;
    if (!path.m_absolute)
    {
        // A relative path starts at the children; the context's own name is not compared.
        Walk(context, path, 0, firstOnly, found);
        return found;
    }
    // A document node has no owner document, so it is used itself.
    const xercesc::DOMDocument* document = context->getNodeType() == xercesc::DOMNode::DOCUMENT_NODE
                                               ? static_cast<const xercesc::DOMDocument*>(context)
                                               : context->getOwnerDocument();
    xercesc::DOMElement* root = document != nullptr ? document->getDocumentElement() : nullptr;
    if (root == nullptr || !IsElementNamed(root, path.m_steps[0]))
        return found;
    if (path.m_steps.size() == 1)
        found.push_back(root);
    else
        Walk(root, path, 1, firstOnly, found);
    return found;
}
} // namespace NmXerces
