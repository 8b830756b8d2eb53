#include "TestSupport/ScopedTimeZone.h"

#include <ctime>

namespace NmTestSupport
{
CmScopedTimeZone::CmScopedTimeZone(const std::string& zone)
{
    m_variable.emplace("TZ", zone);
    tzset();
}

CmScopedTimeZone::~CmScopedTimeZone()
{
    // The C library reads TZ again only when told to, after the variable is back.
    m_variable.reset();
    tzset();
}
} // namespace NmTestSupport
