#pragma once

#include <cstdint>

namespace NmMediaProcessing
{
// Bits of SmOverlayParameters::m_flags. Alignments refer to the picture as shown; without a
// horizontal (vertical) bit the overlay is centred horizontally (vertically).
enum overlay_flags_t : uint32_t
{
    AlignLeft = 1,
    AlignRight = 2,
    AlignTop = 4,
    AlignBottom = 8,
    // The overlay is fitted to the image and multiplied by the scaling factor.
    Scale = 16,
    // The overlay's shape is not kept: with Scale it is the image size times the factor,
    // without Scale its own pixel size; the pixel-aspect tolerance of a prepared copy is skipped.
    IgnoreAspectRatio = 32,
};

// Where and how large an overlay lies on the image. Exact positions are fractions of the shown
// picture's width and height for the overlay's left and top edge; -1.0 means not set.
struct SmOverlayParameters
{
    SmOverlayParameters() = default;
    explicit SmOverlayParameters(uint32_t flags)
        : m_flags(flags)
    {
    }

    double m_scalingFactor = 1.0; // multiplies the fitted size when Scale is set
    double m_horizontalPosition = -1.0;
    double m_verticalPosition = -1.0;
    uint32_t m_flags = 0; // overlay_flags_t bits
};
} // namespace NmMediaProcessing
