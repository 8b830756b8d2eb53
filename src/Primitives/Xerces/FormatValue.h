#pragma once

#include <charconv>
#include <sstream>
#include <string>
#include <type_traits>

namespace NmXerces
{
// A value's text for the XML wrapper's typed writes: what a default output string stream
// writes, except that floating-point values get the shortest text that reads back to the same
// value (the stream's six digits would lose data).
template <class T> std::string FormatValue(const T& value)
{
    if constexpr (std::is_floating_point_v<T>)
    {
        char buffer[64];
        const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
        return std::string(buffer, result.ptr);
    }
    else
    {
        std::ostringstream stream;
        stream << value;
        return stream.str();
    }
}
} // namespace NmXerces
