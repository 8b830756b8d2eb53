#include "Primitives/Thread/ThreadQueueLocation.h"

#include "Primitives/Common/Location.h"

#include <algorithm>
#include <string_view>

namespace NmThread
{
std::string ThreadQueueLocation(const char* prettyFunction, const char* file, int line)
{
    std::string location = NmError::MakeLocation(prettyFunction, file, line);
    // The compiler names the element type after the signature: "... [with T = int]".
    const std::string_view signature(prettyFunction);
    constexpr std::string_view with = " [with T = ";
    const size_t start = signature.rfind(with);
    const size_t parameter = location.find("<T>");
    if (start == std::string_view::npos || parameter == std::string::npos || signature.back() != ']')
        return location;
    // Further names follow after "; " ("[with T = int; std::string = ...]").
    std::string_view type = signature.substr(start + with.size());
    type = type.substr(0, std::min(type.find("; "), type.size() - 1));
    location.replace(parameter + 1, 1, type);
    return location;
}
} // namespace NmThread
