#pragma once

#include <cstddef>
#include <string>

namespace NmXercesTest
{
// `depth` elements e, each the only child of the one before, the innermost holding a text.
inline std::string NestedElements(size_t depth)
{
    std::string xml;
    xml.reserve(depth * 7 + 4);
    for (size_t i = 0; i < depth; ++i)
        xml += "<e>";
    xml += "deep";
    for (size_t i = 0; i < depth; ++i)
        xml += "</e>";
    return xml;
}
} // namespace NmXercesTest
