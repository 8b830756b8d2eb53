#pragma once

#include <cstddef>
#include <string>

namespace NmXerces
{
// The deepest nesting of elements that the wrapper and the streaming reader accept from outside
// (the document element is level 1). No configuration or protocol text of the system comes near
// it; deeper trees would exhaust the stack in the library's recursive serialiser and copies.
inline constexpr size_t MaxElementDepth = 1000;

// The message of a refused document, with CmXmlError code 3.
std::string DepthRefused();
} // namespace NmXerces
