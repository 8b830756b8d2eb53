#pragma once

#include "MediaProcessing/Video/GenericVideo/VideoDecoderSettings.h"

#include <cstdint>

namespace NmMediaProcessing
{
// The box a decoder's output must fit and the output size the settings give a coded size.
struct SmOutputSize
{
    uint32_t m_boxWidth = 0;
    uint32_t m_boxHeight = 0;
    uint32_t m_width = 0;
    uint32_t m_height = 0;

    bool operator==(const SmOutputSize&) const = default;
};

// The output size of a `width` x `height` picture under `settings`: without a box the coded size
// divided by the scale divisor is the box; pictures shrink into the box keeping their aspect
// ratio and are never enlarged; every side that comes out odd is made even upwards.
SmOutputSize ComputeOutputSize(const SmVideoDecoderSettings& settings, uint32_t width, uint32_t height);
} // namespace NmMediaProcessing
