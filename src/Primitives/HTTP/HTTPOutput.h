#pragma once

#include "Primitives/Common/OutputStream.h"

#include <cstdint>
#include <string>

namespace NmHTTP
{
// Hands all `size` bytes to the stream, calling Write for the rest until it has taken them. The
// stream must be blocking: a write that takes nothing is a CmHTTPError (code ParserError) rather
// than an endless loop.
void WriteAll(NmCommon::ImOutputStream& stream, const void* data, uint64_t size);
inline void WriteAll(NmCommon::ImOutputStream& stream, const std::string& text)
{
    WriteAll(stream, text.data(), text.size());
}
} // namespace NmHTTP
