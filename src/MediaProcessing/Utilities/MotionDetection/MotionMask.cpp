/*
 * Paints the pixels that differ between two images into a mask image and counts them. PrepareMask
 * runs first: it keeps or reallocates the mask and returns the bytes that a changed pixel gets.
 * MarkChangedPixels then takes these bytes with a rectangle and a threshold, picks the pixel
 * layout from the current image's format and the colour length from the vector, and runs the
 * matching Mark loop. The colour must come from the PrepareMask call for the same mask, since its
 * length has to suit the mask's pixels.
 */
#include "MediaProcessing/Utilities/MotionDetection/MotionMask.h"

#include "MediaProcessing/Image/Image.h"
#include "MediaProcessing/Image/ImageBufferHelpers.h"
#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"

#include <algorithm>

namespace NmMediaProcessing::NmMotionMask
{
namespace
{
using Plane = ImImageMemoryAllocation::CmPlane;

// The alpha flag wins over the colour flag, so both together still give BGRA.
color_format_t FormatFor(uint32_t flags)
{
    if ((flags & AlphaMask) != 0)
        return BGRA;
    return (flags & ColourMask) != 0 ? BGR32 : Gray;
}

// Accepts more formats than FormatFor would choose, so a caller may bring a mask in its own
// channel order. This works because the colours PrepareMask returns read the same in RGB and BGR
// order.
bool Reusable(const CmImage& mask, uint32_t flags)
{
    const color_format_t format = mask.GetColorFormat();
    if ((flags & AlphaMask) != 0)
        return format == RGBA || format == BGRA;
    if ((flags & ColourMask) != 0)
        return format == RGB24 || format == BGR24 || format == RGB32 || format == BGR32;
    const color_subformat_t subformat = mask.GetAttributes().m_subColorFormat;
    return format == Gray && (subformat == FullRange || subformat == JFIF);
}

// The difference measure of the region detectors for one pixel layout.
struct SmLuma
{
    static constexpr uint64_t Bytes = 1;
    static uint32_t At(const uint8_t* p, const uint8_t* c)
    {
        // The operands promote to int, so the subtraction cannot wrap. The result lies in 0 to
        // 255, and the threshold is on that scale.
        return static_cast<uint32_t>(p[0] > c[0] ? p[0] - c[0] : c[0] - p[0]);
    }
};

// Green is at index 1 in both orders, so the position of red settles blue: Red 0 gives Blue 2, and
// Red 2 gives Blue 0.
template <uint64_t PixelBytes, uint64_t Red> struct SmWeighted
{
    static constexpr uint64_t Bytes = PixelBytes;
    static uint32_t At(const uint8_t* p, const uint8_t* c)
    {
        constexpr uint64_t Blue = 2 - Red;
        // The weights add up to 1000000, so a grey change of 26 gives 26000000 and the threshold
        // must be on this scale too. The largest sum, 255000000, fits int32_t. Signs are kept
        // until the end, so opposite changes in the channels partly cancel.
        const int32_t d = 299000 * (int32_t{p[Red]} - int32_t{c[Red]}) + 587000 * (int32_t{p[1]} - int32_t{c[1]}) +
                          114000 * (int32_t{p[Blue]} - int32_t{c[Blue]});
        return static_cast<uint32_t>(d < 0 ? -d : d);
    }
};

// `r` excludes its right and bottom edges and must lie inside all three images. Pixels within it
// are written whether changed or not, which wipes earlier marks there; the rest of the mask stays
// as it was.
template <class Layout, uint64_t ColourBytes>
uint64_t Mark(const Plane& previous, const Plane& current, const ImImageMemoryAllocation::CmWriteablePlane& mask,
              const CmSimpleImageRegion::SmPixelRectangle& r, uint32_t threshold, const uint8_t* colour)
{
    uint64_t changed = 0;
    for (uint64_t y = r.top; y < r.bottom; ++y)
    {
        const uint8_t* p = previous.GetPixelAddress(r.left, y);
        const uint8_t* c = current.GetPixelAddress(r.left, y);
        uint8_t* m = mask.GetPixelAddress(r.left, y);
        // The mask steps by its own stride because its format need not match the images: a grey
        // pair may have a four-byte mask.
        for (uint64_t x = r.left; x < r.right; ++x, p += Layout::Bytes, c += Layout::Bytes, m += mask.GetPixelStride())
        {
            // Strictly greater: with threshold 25 on the luma scale, a difference of 26 is marked
            // and 25 is not.
            const bool moved = Layout::At(p, c) > threshold;
            changed += moved;
            for (uint64_t i = 0; i < ColourBytes; ++i)
                m[i] = moved ? colour[i] : 0;
        }
    }
    return changed;
}

// Turns the run-time colour length into a template argument, so the inner loop of Mark has a fixed
// count. PrepareMask returns 1, 3 or 4 bytes, and the default case stands for 4.
template <class Layout>
uint64_t MarkWithColour(const Plane& previous, const Plane& current,
                        const ImImageMemoryAllocation::CmWriteablePlane& mask,
                        const CmSimpleImageRegion::SmPixelRectangle& r, uint32_t threshold,
                        const std::vector<uint8_t>& colour)
{
    switch (colour.size())
    {
    case 1: return Mark<Layout, 1>(previous, current, mask, r, threshold, colour.data());
    case 3: return Mark<Layout, 3>(previous, current, mask, r, threshold, colour.data());
    default: return Mark<Layout, 4>(previous, current, mask, r, threshold, colour.data());
    }
}
} // namespace

void AllocateMask(const CmImage& current, CmImage& mask, uint32_t flags)
{
    mask.Allocate(current.GetWidth(), current.GetHeight(), FormatFor(flags), 0);
    // Reusable accepts a grey mask only as FullRange or JFIF, so this lets PrepareMask keep the
    // mask on the next call.
    if (mask.GetColorFormat() == Gray)
        mask.GetAttributes().m_subColorFormat = FullRange;
    // Mark writes only inside its rectangle, so the remaining pixels need a defined value from
    // here.
    CmImageBufferHelpers::SetPlaneContents(0, mask.Allocator().GetWriteablePlane(0));
    // PrepareMask compares these two attributes as well; without the copy, a mask for a turned
    // image would be allocated anew each time.
    mask.GetAttributes().m_orientation = current.GetAttributes().m_orientation;
    mask.GetAttributes().m_pixelAspectFactor1 = current.GetAttributes().m_pixelAspectFactor1;
}

std::vector<uint8_t> PrepareMask(const CmImage& current, CmImage& mask, uint32_t flags)
{
    // IsValid comes first, so an unusable mask is not asked for the rest. A mask that fits is not
    // cleared and keeps the marks outside the rectangles painted next.
    const bool fits = mask.IsValid() && mask.GetWidth() == current.GetWidth() &&
                      mask.GetHeight() == current.GetHeight() && Reusable(mask, flags) &&
                      mask.GetAttributes().m_orientation == current.GetAttributes().m_orientation &&
                      mask.GetAttributes().m_pixelAspectFactor1 == current.GetAttributes().m_pixelAspectFactor1;
    if (!fits)
        AllocateMask(current, mask, flags);
    const bool alpha = (flags & AlphaMask) != 0;
    const color_format_t format = mask.GetColorFormat();
    const bool withAlphaByte = format == RGBA || format == BGRA;
    if ((flags & ColourMask) != 0)
    {
        // A light green, the same in RGB and BGR order.
        std::vector<uint8_t> colour = alpha ? std::vector<uint8_t>{75, 191, 75} : std::vector<uint8_t>{100, 255, 100};
        // A mask with an unused fourth byte gets a three-byte colour, so Mark leaves that byte
        // alone.
        if (withAlphaByte)
            colour.push_back(191);
        return colour;
    }
    // Without the colour flag all bytes are equal: one 255 for a grey mask, four times 191 for one
    // with alpha.
    return std::vector<uint8_t>(mask.Allocator().GetPlane(0).GetBytesPerPixel(), alpha ? 191 : 255);
}

uint64_t MarkChangedPixels(const CmImage& previous, const CmImage& current, CmImage& mask,
                           const CmSimpleImageRegion::SmPixelRectangle& r, uint32_t threshold,
                           const std::vector<uint8_t>& colour)
{
    // Only the first plane is compared, so in the planar YCbCr formats a change of chroma alone
    // goes unnoticed.
    const Plane& before = previous.Allocator().GetPlane(0);
    const Plane& after = current.Allocator().GetPlane(0);
    const ImImageMemoryAllocation::CmWriteablePlane& marks = mask.Allocator().GetWriteablePlane(0);
    // Only the current image's format is looked at; the previous one must have the same layout, or
    // its bytes would be misread. An unsupported format throws before any mask pixel is written.
    switch (current.GetColorFormat())
    {
    case Gray:
    case YCbCr420_Planar:
    case YCbCr422_Planar:
    case YCbCr444_Planar: return MarkWithColour<SmLuma>(before, after, marks, r, threshold, colour);
    case RGB24: return MarkWithColour<SmWeighted<3, 0>>(before, after, marks, r, threshold, colour);
    case BGR24: return MarkWithColour<SmWeighted<3, 2>>(before, after, marks, r, threshold, colour);
    case RGB32:
    case RGBA: return MarkWithColour<SmWeighted<4, 0>>(before, after, marks, r, threshold, colour);
    case BGR32:
    case BGRA: return MarkWithColour<SmWeighted<4, 2>>(before, after, marks, r, threshold, colour);
    default: throw NmError::CmIntegrityError(QM_LOCATION, "Unsupported color format for the motion mask", 1);
    }
}
} // namespace NmMediaProcessing::NmMotionMask
