#pragma once

#include <xercesc/dom/DOMErrorHandler.hpp>

#include <cstdint>
#include <sstream>
#include <string>

// Collects the fatal errors of one parse: every one is counted, the first five are written as
// one line each. Warnings and recoverable errors are ignored.
class CmParseErrorHandler : public xercesc::DOMErrorHandler
{
public:
    CmParseErrorHandler() = default;
    ~CmParseErrorHandler() override = default;

    bool handleError(const xercesc::DOMError& error) override;

    uint64_t GetFatalErrorCount() const { return m_fatalErrors; }
    // "Fatal parse error in '<input>', line L, position P, message: <text>." lines, each ending
    // in a line feed.
    std::string GetMessages() const { return m_messages.str(); }

private:
    uint64_t m_fatalErrors = 0;
    std::ostringstream m_messages;
};
