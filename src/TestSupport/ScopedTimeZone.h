#pragma once

#include "TestSupport/ScopedEnvironmentVariable.h"

#include <optional>
#include <string>

namespace NmTestSupport
{
// Sets the machine's zone (TZ) for a test's scope and restores what was there before, so tests
// pass whatever zone the machine itself is in. Not for tests that run threads meanwhile.
class CmScopedTimeZone
{
public:
    explicit CmScopedTimeZone(const std::string& zone);
    ~CmScopedTimeZone();
    CmScopedTimeZone(const CmScopedTimeZone&) = delete;
    CmScopedTimeZone& operator=(const CmScopedTimeZone&) = delete;

private:
    std::optional<CmScopedEnvironmentVariable> m_variable;
};
} // namespace NmTestSupport
