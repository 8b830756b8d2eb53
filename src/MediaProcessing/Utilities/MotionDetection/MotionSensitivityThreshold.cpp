#include "MediaProcessing/Utilities/MotionDetection/MotionSensitivityThreshold.h"

#include "MediaProcessing/IPP/IPPError.h"
#include "MediaProcessing/Image/Image.h"
#include "MediaProcessing/Utilities/MotionDetection/DetectorHelpers.h"
#include "Platform/Ipp/IppiAbsDiff.h"
#include "Platform/Ipp/IppiHistogram.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace NmMediaProcessing
{
namespace
{
using Plane = ImImageMemoryAllocation::CmPlane;
// h[v]: first the number of pixels whose difference is v, later of those whose difference is at
// least v. Counts are kept in 64 bits; the pixel count of any image fits.
using Counts = std::array<int64_t, 256>;

void Check(IppStatus status)
{
    if (status < 0)
        NmIPP::ThrowIPPStatus(status);
}

// Grey samples: the differences go through a grey image of their own, with the current plane's
// row stride, and its histogram.
void CountSingleChannel(const Plane& previous, const Plane& current, int width, int height, Counts& h)
{
    const int stride = static_cast<int>(current.GetRowStride());
    std::vector<Ipp8u> differences(current.GetRowStride() * static_cast<uint64_t>(height));
    const IppiSize size{width, height};
    Check(ippiAbsDiff_8u_C1R(previous.GetData(), static_cast<int>(previous.GetRowStride()), current.GetData(), stride,
                             differences.data(), stride, size));
    Ipp32s histogram[256];
    Ipp32s levels[257];
    Check(ippiHistogramEven_8u_C1R(differences.data(), stride, size, histogram, levels, 257, 0, 256));
    for (int v = 0; v < 256; ++v)
        h[v] = histogram[v];
}

// RGB samples: the difference of the weighted luma, truncated to whole levels.
void CountWeighted(const Plane& previous, const Plane& current, int width, int height, int pixelStride, int red,
                   int blue, Counts& h)
{
    for (int y = 0; y < height; ++y)
    {
        const uint8_t* p = previous.GetData() + previous.GetRowStride() * static_cast<uint64_t>(y);
        const uint8_t* c = current.GetData() + current.GetRowStride() * static_cast<uint64_t>(y);
        for (int x = 0; x < width; ++x, p += pixelStride, c += pixelStride)
        {
            const int32_t d = 299000 * (p[red] - c[red]) + 587000 * (p[1] - c[1]) + 114000 * (p[blue] - c[blue]);
            ++h[std::abs(d) / 1000000];
        }
    }
}

// The number of leading entries at or above `limit`.
int LeadingAtLeast(const Counts& h, int64_t limit)
{
    int k = 0;
    while (k < 256 && h[k] >= limit)
        ++k;
    return k;
}

// The level, interpolated between entries k - 1 and k, at which the counts fall to `limit`.
double InterpolatedLevel(const Counts& h, int k, int64_t limit)
{
    return static_cast<double>(h[k - 1] - limit) / static_cast<double>(h[k - 1] - h[k]) + (k - 1);
}

double NoiseLevel(Counts& h)
{
    for (int v = 254; v >= 0; --v)
        h[v] += h[v + 1];
    // Levels on a plateau of equal counts are pulled toward the level below, so that the
    // interpolation below sees a slope; each step uses the values the steps before it left.
    for (int i = 253; i >= 0; --i)
        if (h[i + 1] == h[i + 2] && h[i + 2] != 0)
            h[i + 1] = (h[i] + 2 * h[i + 2]) / 3;
    const int64_t total = h[0];
    const int64_t first = total - total / 4;
    const int k = LeadingAtLeast(h, first);
    if (k == 256)
        return 255;
    const double x = std::min(254.0, InterpolatedLevel(h, k, first) * 10 + 1);
    const int j = static_cast<int>(x);
    const double f = x - j;
    const auto below = static_cast<int64_t>(static_cast<double>(h[j]) * (1 - f) + static_cast<double>(h[j + 1]) * f);
    const int64_t second = total - (total - below) / 4;
    // The second limit is at least the first, so k2 <= k < 256.
    const int k2 = LeadingAtLeast(h, second);
    if (k2 == 0)
        return 0;
    if (k2 == 256)
        return 255;
    return std::min(255.0, InterpolatedLevel(h, k2, second) * 10);
}
} // namespace

void CmMotionSensitivityThreshold::GetMotionSensitivityThreshold(const CmImage& previous, const CmImage& current,
                                                                 double& threshold)
{
    CmDetectorHelpers::ValidateImageCompatibility(previous, current);
    const Plane& before = previous.Allocator().GetPlane(0);
    const Plane& now = current.Allocator().GetPlane(0);
    const int width = static_cast<int>(now.GetWidth());
    const int height = static_cast<int>(now.GetHeight());
    Counts h{};
    switch (current.GetColorFormat())
    {
    case RGB24: CountWeighted(before, now, width, height, 3, 0, 2, h); break;
    case BGR24: CountWeighted(before, now, width, height, 3, 2, 0, h); break;
    case RGB32:
    case RGBA: CountWeighted(before, now, width, height, 4, 0, 2, h); break;
    case BGR32:
    case BGRA: CountWeighted(before, now, width, height, 4, 2, 0, h); break;
    default: CountSingleChannel(before, now, width, height, h); break;
    }
    const double noise = NoiseLevel(h);
    const double range = current.GetAttributes().m_subColorFormat == BT601 ? 219.0 : 255.0;
    threshold = std::max(0.6, (range - (noise + 2.0)) / range);
}
} // namespace NmMediaProcessing
