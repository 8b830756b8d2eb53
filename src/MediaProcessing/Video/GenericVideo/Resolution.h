#pragma once

#include <cstdint>

namespace NmMediaProcessing
{
// A picture size in pixels; 0 by 0 while unknown.
struct SmResolution
{
    uint64_t m_width = 0;
    uint64_t m_height = 0;

    bool operator==(const SmResolution&) const = default;
};
} // namespace NmMediaProcessing
