#pragma once

#include <cstdint>
#include <string>

namespace NmPlatform
{
// The system's text for an error code, ended by CR LF as system texts are. Returns false when
// the code has no text, leaving `text` unchanged. Never throws.
bool FormatSystemMessage(uint32_t code, std::string& text) noexcept;
} // namespace NmPlatform
