#pragma once

#include "Toolkits/MetadataSearch/Host/SearchEnginePlugin.h"

#include <string>

namespace NmToolkit
{
// A buffer over a text the caller keeps alive for the plug-in call (zero-terminated; length cut
// to 32 bits).
inline kvxrBuffer_t BufferOf(const std::string& text)
{
    return kvxrBuffer_t{static_cast<uint32_t>(text.size()), text.c_str()};
}

// The bytes a plug-in handed in, read for exactly their length.
inline std::string TextOf(const kvxrBuffer_t& buffer)
{
    return buffer.length == 0 ? std::string() : std::string(buffer.data, buffer.length);
}
} // namespace NmToolkit
