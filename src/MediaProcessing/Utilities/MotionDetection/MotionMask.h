#pragma once

#include "MediaProcessing/Image/ImageMemoryAllocation.h"
#include "MediaProcessing/Utilities/MotionDetection/SimpleImageRegion.h"

#include <cstdint>
#include <vector>

// The motion mask that region detectors draw: an image of the analysed image's size in which
// the changed pixels of the regions carry a mask value and the others 0.
namespace NmMediaProcessing::NmMotionMask
{
// Mask flags.
constexpr uint32_t ColourMask = 1;
constexpr uint32_t AlphaMask = 2;

// Keeps `mask` when it already fits `current` for `flags` (size, format, orientation, first
// scale factor), else allocates it anew and clears it; returns the bytes a changed pixel gets.
std::vector<uint8_t> PrepareMask(const CmImage& current, CmImage& mask, uint32_t flags);

// Allocates `mask` anew for `current` in the format of `flags` alone, cleared.
void AllocateMask(const CmImage& current, CmImage& mask, uint32_t flags);

// Marks the pixels of rectangle `r` whose difference between the images exceeds `threshold` (in
// the units of the current image's format, as the region detectors count) with `colour`, the
// others with zeros; returns how many changed.
uint64_t MarkChangedPixels(const CmImage& previous, const CmImage& current, CmImage& mask,
                           const CmSimpleImageRegion::SmPixelRectangle& r, uint32_t threshold,
                           const std::vector<uint8_t>& colour);
} // namespace NmMediaProcessing::NmMotionMask
