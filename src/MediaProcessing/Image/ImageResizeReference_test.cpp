#include "MediaProcessing/Image/ImageResize.h"

#include "MediaProcessing/Image/ImageColorFormatConvertTestSupport.h"
#include "MediaProcessing/Image/ImageFfmpegTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

// The resize against ffmpeg's scaler on smooth pictures: the kernels differ in detail (ffmpeg
// widens its filters when it reduces), so the pictures are compared by their peak signal-to-noise
// ratio, which a shifted sampling grid or a wrong edge drags well below the bound.

using namespace NmMediaProcessing;
using namespace NmMediaProcessing::NmConvertTest;
using NmMediaProcessing::NmFfmpegTest::FfmpegRaw;
using NmMediaProcessing::NmFfmpegTest::Psnr;

namespace
{
// Waves of a few periods across the picture, different in each channel and plane.
CmImage Smooth(color_format_t format, uint64_t width, uint64_t height)
{
    CmImage image;
    image.Allocate(width, height, format, 0);
    image.GetAttributes().m_subColorFormat = format == RGB24 ? NotApplicable : BT601;
    for (uint64_t i = 0; i < image.Allocator().GetNumberOfPlanes(); ++i)
    {
        const auto& plane = image.Allocator().GetWriteablePlane(i);
        const double w = static_cast<double>(plane.GetWidth());
        const double h = static_cast<double>(plane.GetHeight());
        for (uint64_t y = 0; y < plane.GetHeight(); ++y)
            for (uint64_t x = 0; x < plane.GetWidth(); ++x)
                for (uint64_t c = 0; c < plane.GetBytesPerPixel(); ++c)
                {
                    const double phase = static_cast<double>(i * 3 + c);
                    const double u = (static_cast<double>(x) + 0.5) / w;
                    const double v = (static_cast<double>(y) + 0.5) / h;
                    const double value = 128 +
                                         70 * std::sin(2 * std::numbers::pi * (1.3 * u + 0.2 * phase)) *
                                             std::cos(2 * std::numbers::pi * (0.9 * v + 0.1 * phase)) +
                                         40 * std::sin(2 * std::numbers::pi * (u + 2.1 * v));
                    plane.GetPixelAddress(x, y)[c] = static_cast<uint8_t>(std::lround(value));
                }
    }
    return image;
}
} // namespace

TEST(ImageResizeReference, ScalingMatchesFfmpegOnSmoothPictures)
{
    struct SmCase
    {
        uint32_t flags;
        const char* ffmpegFlags;
        uint64_t width;
        uint64_t height;
    };
    // Linear both ways and mixed, Lanczos where a side grows, the covered area where both shrink.
    const SmCase cases[] = {
        {0, "bilinear", 160, 120},
        {0, "bilinear", 70, 50},
        {0, "bilinear", 130, 40},
        {TransformationPreferQuality, "lanczos", 161, 121},
        {TransformationPreferQuality, "lanczos", 200, 60},
        {TransformationPreferQuality, "area", 32, 24},
        {TransformationPreferQuality, "area", 41, 29},
    };
    const struct
    {
        color_format_t format;
        const char* name;
    } formats[] = {{Gray, "gray"}, {RGB24, "rgb24"}, {YCbCr444_Planar, "yuv444p"}};
    const uint64_t w = 96;
    const uint64_t h = 72;
    for (const auto& f : formats)
    {
        const CmImage source = Smooth(f.format, w, h);
        for (const SmCase& c : cases)
        {
            SCOPED_TRACE(::testing::Message()
                         << f.name << " to " << c.width << "x" << c.height << " " << c.ffmpegFlags);
            CmImageResize resize(c.width, c.height, true, true);
            resize.AddFlags(c.flags);
            CmImage result;
            resize.Execute(source, result);
            const std::vector<uint8_t> theirs =
                FfmpegRaw(Raw(source), f.name, w, h,
                          "scale=" + std::to_string(c.width) + ":" + std::to_string(c.height) +
                              ":flags=" + c.ffmpegFlags + "+accurate_rnd+full_chroma_int",
                          f.name);
            // Agreeing pictures stay above 50 dB; a sampling grid shifted by a quarter source pixel
            // gives about 36.
            EXPECT_GE(Psnr(theirs, Raw(result)), 45.0);
        }
    }
}
