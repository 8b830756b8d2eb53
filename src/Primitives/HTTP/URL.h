#pragma once

#include <cstdint>
#include <string>

// Server addresses as users type them and configurations hold them, taken apart by RFC 3986.
namespace NmHTTP
{
struct SmURL
{
    enum : uint32_t
    {
        HostNone = 0, // only before a parse
        HostIPv4 = 1,
        HostIPv6 = 2,
        HostIPvFuture = 3,
        HostName = 4, // a registered name, or no host at all
    };

    std::string scheme;
    std::string user;
    std::string password;
    std::string host; // as written, without brackets
    uint32_t hostType = HostNone;
    std::string hostData; // IPv4: 4 bytes, IPv6: 16 bytes in network order; IPvFuture: its text
    uint16_t port = 0;    // 0 when absent or out of range
    std::string portText; // the port's digits as written; empty when absent
    std::string path;     // "/" before every segment; empty without segments
    std::string query;    // still percent-encoded, without "?"
    std::string fragment; // still percent-encoded, without "#"
    bool absolutePath = false;
};

// True and `url` filled when `text` is a URI reference; false and `url` untouched otherwise.
bool ParseURL(const std::string& text, SmURL& url);

// The trimmed text, with "http://" in front unless it already holds "://" (a scheme).
std::string EnsureURLScheme(const std::string& text);

// Percent-encoding of one component; a space becomes "+". Everything but letters, digits and
// "-._~" is encoded.
std::string EscapeURLComponent(const std::string& text);
// The reverse: "%XX" decoded, "+" read as a space, malformed escapes left as they stand.
std::string UnescapeURLComponent(const std::string& text);
} // namespace NmHTTP
