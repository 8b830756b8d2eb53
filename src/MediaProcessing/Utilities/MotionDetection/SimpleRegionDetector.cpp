/*
 * Counts the pixels of one region that differ between two images by more than a threshold derived
 * from the sensitivity. Images are validated first, then the region becomes a pixel rectangle, and
 * the colour format selects a luma or a weighted colour count. The mask path shares the
 * validation, rectangle and threshold, but leaves counting and drawing to the mask helpers.
 * Detection keeps no state between calls; the sensitivity is the only setting besides the region
 * itself.
 */
#include "MediaProcessing/Utilities/MotionDetection/SimpleRegionDetector.h"

#include "MediaProcessing/IPP/IPPError.h"
#include "MediaProcessing/Image/Image.h"
#include "MediaProcessing/Utilities/MotionDetection/DetectorHelpers.h"
#include "MediaProcessing/Utilities/MotionDetection/LumaDifference.h"
#include "MediaProcessing/Utilities/MotionDetection/MotionMask.h"
#include "Platform/Ipp/IppiAbsDiff.h"
#include "Platform/Ipp/IppiCountInRange.h"
#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"

#include <algorithm>
#include <vector>

namespace NmMediaProcessing
{
namespace
{
using Plane = ImImageMemoryAllocation::CmPlane;

// IPP reports errors as negative values and warnings as positive ones, so warnings pass.
void Check(IppStatus status)
{
    if (status < 0)
        NmIPP::ThrowIPPStatus(status);
}

// Keeps 1 - sensitivity within 0..1, so the thresholds computed from it are never negative.
double Clamped(double sensitivity)
{
    return std::clamp(sensitivity, 0.0, 1.0);
}

using NmLumaDifference::SmPlanes;

// Pixels whose samples differ by more than `threshold`, through the difference of strips of
// rows of about 20000 bytes.
uint64_t CountLuma(const SmPlanes& a, uint32_t threshold)
{
    // Byte samples cannot differ by more than 255. Without this exit, threshold + 1 would wrap to
    // 0 in 8 bits below and every pixel would count.
    if (threshold >= 255)
        return 0;
    // A stride of 1920 gives strips of 10 rows. Strides above 20000 divide to 0, and the minimum
    // of 1 keeps the loop advancing.
    const uint64_t stripRows = std::max<uint64_t>(1, 20000 / a.currentStride);
    const int stride = static_cast<int>(a.currentStride);
    // Rows are laid out with the current image's stride, so `stride` serves as the step of the
    // buffer as well. One strip is enough, as each is counted before the next overwrites it.
    std::vector<Ipp8u> differences(a.currentStride * std::min(stripRows, a.height));
    uint64_t changed = 0;
    for (uint64_t y = 0; y < a.height; y += stripRows)
    {
        // The last strip may be shorter: 25 rows in strips of 10 run as 10, 10 and 5.
        const IppiSize size{static_cast<int>(a.width), static_cast<int>(std::min(stripRows, a.height - y))};
        Check(ippiAbsDiff_8u_C1R(a.previous + y * a.previousStride, static_cast<int>(a.previousStride),
                                 a.current + y * a.currentStride, stride, differences.data(), stride, size));
        int counted = 0;
        // The range is inclusive at both ends, so "more than threshold" starts at threshold + 1: a
        // threshold of 25 counts 26 to 255.
        Check(ippiCountInRange_8u_C1R(differences.data(), stride, size, &counted, static_cast<Ipp8u>(threshold + 1),
                                      255));
        changed += static_cast<uint64_t>(counted);
    }
    return changed;
}

// Pixels of `Bytes` bytes whose weighted colour difference exceeds `threshold`; red at byte
// `Red`, green at 1, blue at 2 - `Red`, a fourth byte ignored.
template <uint64_t Bytes, uint64_t Red> uint64_t CountWeighted(const SmPlanes& a, uint32_t threshold)
{
    constexpr uint64_t Blue = 2 - Red;
    uint64_t changed = 0;
    for (uint64_t y = 0; y < a.height; ++y)
    {
        const uint8_t* p = a.previous + y * a.previousStride;
        const uint8_t* c = a.current + y * a.currentStride;
        for (uint64_t x = 0; x < a.width; ++x, p += Bytes, c += Bytes)
        {
            // The weights add up to 1000000, so the sum stays within 255000000 either way and fits
            // 32 bits. Channels are summed with their signs, so opposite changes offset each
            // other: red 38 and blue -100 leave 11362000 - 11400000 = -38000.
            const int32_t d = 299000 * (int32_t{p[Red]} - int32_t{c[Red]}) + 587000 * (int32_t{p[1]} - int32_t{c[1]}) +
                              114000 * (int32_t{p[Blue]} - int32_t{c[Blue]});
            changed += static_cast<uint32_t>(d < 0 ? -d : d) > threshold;
        }
    }
    return changed;
}

// Drops the fraction: 0.1 x 255 = 25.5 becomes 25, so a difference of 26 is the first to count.
uint32_t Threshold(double product)
{
    return static_cast<uint32_t>(static_cast<int64_t>(product));
}
} // namespace

CmSimpleRegionDetector::CmSimpleRegionDetector(const CmSimpleImageRegion& region, double sensitivity)
    : CmSimpleImageRegion(region)
    , m_sensitivity(Clamped(sensitivity))
{
}

SmMotionPixelCount CmSimpleRegionDetector::DetectExt(const CmImage& previous, const CmImage& current) const
{
    // Comes before any pixel access, because both images are read below with the one rectangle
    // taken from the current image.
    CmDetectorHelpers::ValidateImageCompatibility(previous, current);
    const SmPixelRectangle r = GetPixelRectangle(current);
    // A thin region can round to nothing: 0 to 1/100 of 20 columns ends at (20 + 50) / 100 = 0. It
    // then yields zero counts.
    if (r.right <= r.left || r.bottom <= r.top)
        return {};
    // Only plane 0 is compared, so in the planar YCbCr formats a change of chroma alone goes
    // unnoticed.
    const Plane& before = previous.Allocator().GetPlane(0);
    const Plane& after = current.Allocator().GetPlane(0);
    // The addresses point at the region's first pixel, while the strides still span whole image
    // rows.
    const SmPlanes area{before.GetPixelAddress(r.left, r.top),
                        before.GetRowStride(),
                        after.GetPixelAddress(r.left, r.top),
                        after.GetRowStride(),
                        r.right - r.left,
                        r.bottom - r.top};
    const uint32_t threshold = ThresholdFor(current);
    uint64_t changed = 0;
    switch (current.GetColorFormat())
    {
    case Gray:
    case YCbCr420_Planar:
    case YCbCr422_Planar:
    case YCbCr444_Planar: changed = CountLuma(area, threshold); break;
    case RGB24: changed = CountWeighted<3, 0>(area, threshold); break;
    case BGR24: changed = CountWeighted<3, 2>(area, threshold); break;
    case RGB32:
    case RGBA: changed = CountWeighted<4, 0>(area, threshold); break;
    case BGR32:
    case BGRA: changed = CountWeighted<4, 2>(area, threshold); break;
    default:
        // The compatibility check lets no other format through.
        throw NmError::CmIntegrityError(QM_LOCATION, "Unsupported color format for region motion detection", 1);
    }
    return {changed, area.width * area.height};
}

uint32_t CmSimpleRegionDetector::ThresholdFor(const CmImage& current) const
{
    // Sensitivity 1 gives a threshold of 0, where any difference counts.
    const double rest = 1.0 - m_sensitivity;
    switch (current.GetColorFormat())
    {
    case Gray:
    case YCbCr420_Planar:
    case YCbCr422_Planar:
    case YCbCr444_Planar: return Threshold(rest * (current.GetAttributes().m_subColorFormat == BT601 ? 219 : 255));
    // Uses the scale of the sums in CountWeighted, so the two must change together. At 0.9 the
    // threshold is about 25500000: green alone counts from a change of 44 (25828000), not 43
    // (25241000).
    default: return Threshold(rest * 255000000);
    }
}

SmMotionPixelCount CmSimpleRegionDetector::UpdateMotionMaskExt(const CmImage& previous, const CmImage& current,
                                                               CmImage& mask, uint32_t flags) const
{
    // Validating first means that images refused here leave the mask untouched.
    CmDetectorHelpers::ValidateImageCompatibility(previous, current);
    // Runs before the test for an empty region, so the caller gets a prepared mask even when
    // nothing is drawn.
    const std::vector<uint8_t> colour = NmMotionMask::PrepareMask(current, mask, flags);
    const SmPixelRectangle r = GetPixelRectangle(current);
    if (r.right <= r.left || r.bottom <= r.top)
        return {};
    const uint64_t changed = NmMotionMask::MarkChangedPixels(previous, current, mask, r, ThresholdFor(current), colour);
    return {changed, (r.right - r.left) * (r.bottom - r.top)};
}

double CmSimpleRegionDetector::UpdateMotionMask(const CmImage& previous, const CmImage& current, CmImage& mask,
                                                uint32_t flags) const
{
    const SmMotionPixelCount count = UpdateMotionMaskExt(previous, current, mask, flags);
    // An empty region has a total of 0, and dividing would give NaN.
    return count.total == 0 ? 0.0 : static_cast<double>(count.changed) / static_cast<double>(count.total);
}

double CmSimpleRegionDetector::Detect(const CmImage& previous, const CmImage& current) const
{
    const SmMotionPixelCount count = DetectExt(previous, current);
    return count.total == 0 ? 0.0 : static_cast<double>(count.changed) / static_cast<double>(count.total);
}

void CmSimpleRegionDetector::SetNoiseSensitivity(double sensitivity)
{
    m_sensitivity = Clamped(sensitivity);
}

CmSimpleRegionDetector* CmSimpleRegionDetector::Clone() const
{
    // The constructor takes just the region part of *this, so the sensitivity is passed
    // separately; a new member would have to be carried over here too. The caller owns the result.
    return new CmSimpleRegionDetector(*this, m_sensitivity);
}
} // namespace NmMediaProcessing
