/*
 * Saves the variable's present value before changing it and writes that value, or its absence,
 * back on destruction.
 */
#include "TestSupport/ScopedEnvironmentVariable.h"

#include <cstdlib>
#include <utility>

namespace NmTestSupport
{
CmScopedEnvironmentVariable::CmScopedEnvironmentVariable(std::string name, const std::optional<std::string>& value)
    : m_name(std::move(name))
{
    // Copied before Set, which may invalidate getenv's pointer; a variable that was unset leaves
    // m_previous empty.
    if (const char* previous = std::getenv(m_name.c_str()))
        m_previous = previous;
    Set(value);
}

CmScopedEnvironmentVariable::~CmScopedEnvironmentVariable()
{
    Set(m_previous);
}

void CmScopedEnvironmentVariable::Set(const std::optional<std::string>& value)
{
    if (value)
        ::setenv(m_name.c_str(), value->c_str(), 1);
    else
        ::unsetenv(m_name.c_str());
}
} // namespace NmTestSupport
