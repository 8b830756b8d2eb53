#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace NmCommon
{
// Base64 of the standard alphabet with "=" padding, on one line. Decoding skips line breaks,
// blanks and tabs between characters and refuses anything else that is not Base64 with an
// NmError::CmError. Error texts name the operation and the input's length, never its content:
// the input is often an authorization text or key material.
class CmBase64
{
public:
    CmBase64() = default;
    virtual ~CmBase64() = default;

    std::string Encode(const std::string& bytes) const;
    std::string Decode(const std::string& text) const;

    // The text of `length` bytes, NUL-terminated.
    std::unique_ptr<char[]> DoEncode(const void* data, uint32_t length) const;
    // The bytes of `length` characters of `text`, followed by one NUL; `length` becomes the number
    // of bytes.
    std::unique_ptr<uint8_t[]> DoDecode(const char* text, uint32_t& length) const;

private:
    static size_t EncodeTo(const uint8_t* data, size_t length, char* out);
    // Returns the number of bytes written, or throws for text that is not Base64.
    static size_t DecodeTo(const char* text, size_t length, uint8_t* out);
    static size_t DecodedSizeBound(size_t length) { return length / 4 * 3 + 3; }
};
} // namespace NmCommon
