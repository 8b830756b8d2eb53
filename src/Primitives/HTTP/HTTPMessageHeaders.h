#pragma once

#include "Primitives/Common/OutputStream.h"
#include "Primitives/HTTP/HTTPParser.h"
#include "Primitives/HTTP/Token.h"

#include <cstdint>
#include <string>
#include <vector>

namespace NmHTTP
{
// "name: value" and the line's CR LF. A carriage return or line feed inside either would end the
// line early and let the text add header lines of its own: such a header is refused with
// CmHTTPError code SendHeaders, naming it.
std::string HeaderLine(const std::string& name, const std::string& value);

// The header lines of a message, in arrival or insertion order; a name may occur more than once.
class CmHTTPMessageHeaders
{
public:
    // The most header lines accepted from a peer in one block.
    static constexpr uint64_t DefaultMaximumCount = 128;

    void AddHeader(const std::string& name, const std::string& value);
    // The value of the first header of that name (compared without case); empty when none.
    std::string GetHeaderValue(const std::string& name) const;
    // "Content-Length" read as a signed 32-bit decimal number (clamped to its range, leading
    // white space and a sign allowed, reading up to the first other character); 0 when missing,
    // empty, without digits or negative.
    uint64_t GetContentLength() const;
    void Clear() { m_headers.clear(); }
    const std::vector<SmMessageHeader>& GetHeaders() const { return m_headers; }

    void SetMaximumCount(uint64_t count) { m_maximumCount = count; }
    uint64_t GetMaximumCount() const { return m_maximumCount; }

    // Replaces the headers with the lines up to and including the empty line. Throws CmHTTPError
    // code ReceiveHeaders, also for more lines than the maximum count.
    void Receive(CmHTTPParser& parser);
    // Writes every header (HeaderLine) and the empty line in one block. Throws CmHTTPError code
    // SendHeaders.
    void Send(NmCommon::ImOutputStream& stream) const;

private:
    std::vector<SmMessageHeader> m_headers;
    uint64_t m_maximumCount = DefaultMaximumCount;
};
} // namespace NmHTTP
