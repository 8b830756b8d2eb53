#pragma once

#include <exception>
#include <string>
#include <utility>
#include <vector>

// Stand-in for the XPath engine the system evaluates its non-trivial selections with: XPath 1.0
// over the XML library's DOM (see CmXPathDocument). Text crosses in UTF-8.
namespace NmPlatform
{
// Start and give back the XML library's platform layer and the XPath engine. The XML library
// counts its starts, so every module of the process that starts it holds its own share and the
// last stop shuts it down; a library unloaded and loaded again starts it afresh. Not thread-safe:
// callers guard them, and pair every start with one stop.
void StartXPathEngine();
void StopXPathEngine();

// An expression the engine cannot compile or evaluate; the engine's own message.
class CmXPathEngineError : public std::exception
{
public:
    explicit CmXPathEngineError(std::string message)
        : m_message(std::move(message))
    {
    }
    const char* what() const noexcept override { return m_message.c_str(); }
    const std::string& GetMessage() const { return m_message; }

private:
    std::string m_message;
};

// (prefix, namespace URI) pairs that an expression may use besides the prefixes declared in scope
// at its context node; a pair here wins over a declaration of the same prefix.
using XPathBindings = std::vector<std::pair<std::string, std::string>>;
} // namespace NmPlatform
