#pragma once

#include <cstdint>

namespace NmToolkit
{
// A rectangle of a back buffer: left and top inside, right and bottom just outside.
struct SmRenderRect
{
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    bool operator==(const SmRenderRect&) const = default;
    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }
};
} // namespace NmToolkit
