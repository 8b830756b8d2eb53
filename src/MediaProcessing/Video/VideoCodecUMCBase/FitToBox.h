#pragma once

#include <cstdint>
#include <utility>

namespace NmMediaProcessing
{
// The size of a `width` x `height` picture fitted into a `boxWidth` x `boxHeight` box keeping its
// shape, larger or smaller; odd sides move one away from zero. A box side of 0 means no box.
std::pair<int64_t, int64_t> FitToBox(int64_t width, int64_t height, int64_t boxWidth, int64_t boxHeight);
} // namespace NmMediaProcessing
