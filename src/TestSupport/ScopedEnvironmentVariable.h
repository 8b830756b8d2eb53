#pragma once

#include <optional>
#include <string>

namespace NmTestSupport
{
// Sets an environment variable (or unsets it, for nullopt) for a test's scope and puts back what
// was there before, so no setting leaks into the next test of the same process. Not for tests
// that run threads meanwhile.
class CmScopedEnvironmentVariable
{
public:
    CmScopedEnvironmentVariable(std::string name, const std::optional<std::string>& value);
    ~CmScopedEnvironmentVariable();
    CmScopedEnvironmentVariable(const CmScopedEnvironmentVariable&) = delete;
    CmScopedEnvironmentVariable& operator=(const CmScopedEnvironmentVariable&) = delete;

    // Changes the variable again; the scope still restores what was there at its start.
    void Set(const std::optional<std::string>& value);

private:
    std::string m_name;
    std::optional<std::string> m_previous;
};
} // namespace NmTestSupport
