#include "Primitives/Common/Location.h"

#include <string_view>

namespace NmError
{
namespace
{
// Position of the '(' that opens the parameter list closed by the ')' at `close`.
size_t MatchingOpen(std::string_view s, size_t close)
{
    int depth = 0;
    for (size_t i = close + 1; i-- > 0;)
    {
        if (s[i] == ')')
            ++depth;
        else if (s[i] == '(' && --depth == 0)
            return i;
    }
    return std::string_view::npos;
}

// Start of the qualified name that ends at `end`: after the last blank outside template
// brackets, but never inside an "operator ..." name.
size_t NameStart(std::string_view s, size_t end)
{
    size_t limit = end;
    const size_t op = s.substr(0, end).rfind("operator");
    if (op != std::string_view::npos && (op == 0 || s[op - 1] == ':' || s[op - 1] == ' '))
        limit = op;
    int depth = 0;
    for (size_t i = limit; i-- > 0;)
    {
        const char c = s[i];
        if (c == '>')
            ++depth;
        else if (c == '<')
            --depth;
        else if (c == ' ' && depth == 0)
            return i + 1;
    }
    return 0;
}
} // namespace

std::string ReduceFunctionName(const char* prettyFunction)
{
    std::string_view s(prettyFunction);
    if (const size_t with = s.rfind(" [with "); with != std::string_view::npos)
        s = s.substr(0, with);
    const size_t close = s.rfind(')');
    // Lambdas end in "::<lambda(...)>" and keep their enclosing function's text whole.
    if (close == std::string_view::npos || (s.back() == '>' && s.rfind("<lambda") != std::string_view::npos))
        return std::string(s);
    const size_t open = MatchingOpen(s, close);
    if (open == std::string_view::npos || open == 0)
        return std::string(s);
    const size_t start = NameStart(s, open);
    return std::string(s.substr(start, open - start));
}

std::string MakeLocation(const char* prettyFunction, const char* file, int line)
{
    std::string location = ReduceFunctionName(prettyFunction);
    location += " (line ";
    location += file;
    location += ", ";
    location += std::to_string(line);
    location += ")";
    return location;
}
} // namespace NmError
