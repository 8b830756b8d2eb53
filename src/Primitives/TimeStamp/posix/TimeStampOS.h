#pragma once

#include <cstdint>

namespace NmTimeStamp
{
// The platform half of a time stamp: its tick count, laid out as a file time (low 32 bits first)
// so the stamp can be handed to the file-time functions as it is.
class CmTimeStampOS
{
protected:
    constexpr explicit CmTimeStampOS(uint64_t ticks)
        : m_ticks(ticks)
    {
    }

    uint64_t m_ticks;
};
} // namespace NmTimeStamp
