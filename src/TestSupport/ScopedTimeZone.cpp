#include "TestSupport/ScopedTimeZone.h"

#include <cstdlib>
#include <ctime>

namespace NmTestSupport
{
CmScopedTimeZone::CmScopedTimeZone(const std::string& zone)
{
    if (const char* previous = std::getenv("TZ"))
        m_previous = previous;
    setenv("TZ", zone.c_str(), 1);
    tzset();
}

CmScopedTimeZone::~CmScopedTimeZone()
{
    if (m_previous)
        setenv("TZ", m_previous->c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}
} // namespace NmTestSupport
