#pragma once

#include <version>
#if defined(__cpp_lib_source_location)
#include <source_location>
#endif

namespace NmError
{
// Where a function was called from, for helpers that throw on their caller's behalf (a default
// argument `CmCallSite where = CmCallSite::current()`): std::source_location, or, where the
// standard library lacks it (clang 14 over libstdc++ 12, the fuzz build), the same facts from the
// compiler's builtins, whose function name is not qualified.
#if defined(__cpp_lib_source_location)
using CmCallSite = std::source_location;
#else
class CmCallSite
{
public:
    static constexpr CmCallSite current(const char* function = __builtin_FUNCTION(),
                                        const char* file = __builtin_FILE(), unsigned line = __builtin_LINE()) noexcept
    {
        CmCallSite site;
        site.m_function = function;
        site.m_file = file;
        site.m_line = line;
        return site;
    }
    constexpr const char* function_name() const noexcept { return m_function; }
    constexpr const char* file_name() const noexcept { return m_file; }
    constexpr unsigned line() const noexcept { return m_line; }

private:
    const char* m_function = "";
    const char* m_file = "";
    unsigned m_line = 0;
};
#endif
} // namespace NmError
