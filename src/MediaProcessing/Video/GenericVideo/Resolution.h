#pragma once

#include <cstdint>

namespace NmMediaProcessing
{
// A picture size in pixels, as analyzers report it; 0 x 0 until one is known.
struct SmResolution
{
    uint64_t width = 0;
    uint64_t height = 0;
};
} // namespace NmMediaProcessing
