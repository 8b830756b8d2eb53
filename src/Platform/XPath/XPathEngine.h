#pragma once

#include <xercesc/dom/DOMNode.hpp>

#include <exception>
#include <string>
#include <utility>
#include <vector>

// Stand-in for the XPath engine the system evaluates its non-trivial selections with: XPath 1.0
// over the XML library's own DOM. Text crosses in the library's UTF-16.
namespace NmPlatform
{
// Start and give back the XML library's platform layer and the XPath engine. Both count their
// starts, so every module of the process that starts them holds its own share and the last stop
// shuts them down; a library unloaded and loaded again starts them afresh. Not thread-safe:
// callers guard them, and pair every start with one stop.
void StartXPathEngine();
void StopXPathEngine();

// An expression the engine cannot compile or evaluate; the engine's own message.
class CmXPathEngineError : public std::exception
{
public:
    explicit CmXPathEngineError(std::u16string message)
        : m_message(std::move(message))
    {
    }
    const char* what() const noexcept override { return "XPath engine error"; }
    const std::u16string& GetMessage() const { return m_message; }

private:
    std::u16string m_message;
};

// (prefix, namespace URI) pairs that an expression may use besides the prefixes declared in scope
// at its context node; a pair here wins over a declaration of the same prefix.
using XPathBindings = std::vector<std::pair<std::u16string, std::u16string>>;

// The nodes the expression selects from `contextNode`, in document order; with `firstOnly` at
// most the first of them. An expression whose value is not a node set is an engine error, as are
// selections of nodes the DOM does not hold (namespace nodes). The document must not change
// while this runs; between calls it may.
std::vector<xercesc::DOMNode*> SelectNodes(xercesc::DOMNode* contextNode, const char16_t* expression,
                                           const XPathBindings& bindings, bool firstOnly);
} // namespace NmPlatform
