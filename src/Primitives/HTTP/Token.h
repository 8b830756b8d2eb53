#pragma once

#include <cstdint>
#include <string>

// The grammar elements the HTTP parser recognises. `text` holds the octets exactly as read (for a
// header line: name, colon and the value with its white space reduced).
namespace NmHTTP
{
struct SmToken
{
    SmToken() = default;
    SmToken(const SmToken&) = default;
    SmToken(SmToken&&) noexcept = default;
    SmToken& operator=(const SmToken&) = default;
    SmToken& operator=(SmToken&&) noexcept = default;
    virtual ~SmToken() = default;

    std::string text;
};

struct SmHTTPVersion : SmToken
{
    uint32_t major = 0;
    uint32_t minor = 0;
};

struct SmStatusCode : SmToken
{
    uint32_t code = 0;
};

struct SmChunkSize : SmToken
{
    uint64_t size = 0;
};

struct SmMessageHeader : SmToken
{
    std::string name;
    std::string value;
};
} // namespace NmHTTP
