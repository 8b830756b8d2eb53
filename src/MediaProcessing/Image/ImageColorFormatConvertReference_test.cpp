/*
 * Converts pictures and holds the result against an independent answer, sample by sample, with a
 * tolerance that covers rounding only. The first two tests run in both directions: RGB goes to
 * YCbCr or gray and is compared, then those same samples go back to RGB through both
 * implementations, so a difference on the way out does not carry into the way back. The last test
 * needs no outside tool and computes odd-sized pictures from the equations. Pictures come from
 * fixed seeds, so a failure repeats, and the traces name the case that failed.
 */
#include "MediaProcessing/Image/ImageColorFormatConvert.h"

#include "MediaProcessing/Image/ImageColorFormatConvertTestSupport.h"
#include "MediaProcessing/Image/ImageFfmpegTestSupport.h"

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

// Conversions checked against tools that did not come from this code: ffmpeg's scaler, the JPEG
// library's own YUV coder, and the matrices' equations in double precision.

using namespace NmMediaProcessing;
using namespace NmMediaProcessing::NmConvertTest;
using NmMediaProcessing::NmFfmpegTest::FfmpegRaw;
using NmMediaProcessing::NmFfmpegTest::MaxDifference;

namespace
{
CmImage Convert(const CmImage& source, uint32_t format, uint32_t sub = 0)
{
    CmImage result;
    CmImageColorFormatConvert(format, sub, 0).Execute(source, result);
    return result;
}

// A picture with smooth areas, edges and the extremes, more like camera pictures than noise.
CmImage Scene(color_format_t format, uint64_t width, uint64_t height, unsigned seed)
{
    CmImage image = MakePicture(format, width, height, NotApplicable, seed);
    const auto& plane = image.Allocator().GetWriteablePlane(0);
    // Only the upper half is overwritten; the lower half keeps the random bytes of MakePicture. In
    // the left quarter each row has one channel at 255 and the others at 0, changing with y, which
    // gives saturated colours with hard edges between rows. The rest is a ramp that wraps: at y 0
    // and c 0, x 36 gives 252 and x 37 gives 3. Three channels are written per pixel, so the
    // format must have at least three bytes.
    for (uint64_t y = 0; y < height / 2; ++y)
        for (uint64_t x = 0; x < width; ++x)
            for (uint64_t c = 0; c < 3; ++c)
                plane.GetPixelAddress(x, y)[c] =
                    static_cast<uint8_t>(x < width / 4 ? (c == y % 3 ? 255 : 0) : (x * 7 + y * 3 + c * 50) % 256);
    return image;
}

struct SmFfmpegCase
{
    color_subformat_t matrix;
    const char* range;
    color_format_t planar;
    const char* pixelFormat;
};

// FullRange appears only with gray: its luma weights equal those of JFIF, while its chroma factors
// differ, so ffmpeg's bt601 matrix can stand for its luma but not for its chroma.
const SmFfmpegCase kFfmpegCases[] = {{BT601, "tv", YCbCr444_Planar, "yuv444p"},
                                     {JFIF, "pc", YCbCr444_Planar, "yuv444p"},
                                     {BT601, "tv", Gray, "gray"},
                                     {JFIF, "pc", Gray, "gray"},
                                     {FullRange, "pc", Gray, "gray"}};
} // namespace

TEST(ImageColorFormatConvertReference, FullChromaAndGrayMatchFfmpegBothWays)
{
    const uint64_t w = 64;
    const uint64_t h = 48;
    for (const SmFfmpegCase& c : kFfmpegCases)
    {
        SCOPED_TRACE(::testing::Message() << c.pixelFormat << " " << c.range << " matrix " << c.matrix);
        // These flags ask the scaler for exact rounding, chroma at full resolution and the same
        // output on different processors. Its faster paths could go past the tolerance of 1.
        const std::string flags = ":flags=accurate_rnd+full_chroma_int+bitexact";
        const CmImage rgb = Scene(RGB24, w, h, 1);
        const std::vector<uint8_t> forward =
            FfmpegRaw(Raw(rgb), "rgb24", w, h, std::string("scale=out_color_matrix=bt601:out_range=") + c.range + flags,
                      c.pixelFormat);
        const CmImage planar = Convert(rgb, c.planar, c.matrix);
        EXPECT_LE(MaxDifference(forward, Raw(planar)), 1);

        // Back from the samples of a picture. ffmpeg reads gray as full range whatever it is told:
        // video-range gray goes to it as 4:4:4 with neutral chroma.
        const CmImage& samples = planar;
        // The detour through 4:4:4 puts 128 into both chroma planes and leaves luma alone, so
        // ffmpeg sees the same gray values but honours the video range given in the filter.
        const bool videoGray = c.planar == Gray && c.matrix == BT601;
        const std::vector<uint8_t> back = FfmpegRaw(
            Raw(videoGray ? Convert(samples, YCbCr444_Planar) : samples), videoGray ? "yuv444p" : c.pixelFormat, w, h,
            std::string("scale=in_color_matrix=bt601:in_range=") + c.range + flags, "rgb24");
        EXPECT_LE(MaxDifference(back, Raw(Convert(samples, RGB24))), 1);
    }
}

TEST(ImageColorFormatConvertReference, JfifMatchesTheJpegLibrarysYuvCoder)
{
    const struct
    {
        color_format_t planar;
        int subsampling;
        // Where chroma is averaged over a block, that average brings a further rounding on top of
        // the matrix's own, hence 2 instead of 1 for the subsampled formats.
        int chromaTolerance;
    } cases[] = {{YCbCr420_Planar, TJSAMP_420, 2},
                 {YCbCr422_Planar, TJSAMP_422, 2},
                 {YCbCr444_Planar, TJSAMP_444, 1},
                 {Gray, TJSAMP_GRAY, 1}};
    tjhandle encoder = tjInitCompress();
    tjhandle decoder = tjInitDecompress();
    ASSERT_TRUE(encoder != nullptr && decoder != nullptr);
    for (const auto& c : cases)
        for (const auto& [w, h] : {std::pair<int, int>{64, 48}, std::pair<int, int>{33, 17}})
        {
            SCOPED_TRACE(::testing::Message() << c.planar << " " << w << "x" << h);
            const CmImage rgb = Scene(RGB24, static_cast<uint64_t>(w), static_cast<uint64_t>(h), 3);
            const std::vector<uint8_t> pixels = Raw(rgb);
            const CmImage planar = Convert(rgb, c.planar, JFIF);
            // The library's planes cover whole blocks, luma included; ours the picture.
            const int count = c.subsampling == TJSAMP_GRAY ? 1 : 3;
            std::vector<uint8_t> theirs[3];
            std::vector<uint8_t> ours[3];
            unsigned char* theirPlanes[3] = {};
            const unsigned char* ourPlanes[3] = {};
            int strides[3] = {};
            for (int i = 0; i < count; ++i)
            {
                // For 33 x 17 in 4:2:0 the library's luma plane is 34 x 18 and its chroma planes
                // are 17 x 9. The stride equals the plane width, so the buffers have no gaps and
                // one stride array serves both sides.
                const int pw = tjPlaneWidth(i, w, c.subsampling);
                const int ph = tjPlaneHeight(i, h, c.subsampling);
                strides[i] = pw;
                theirs[i].resize(static_cast<size_t>(pw * ph));
                theirPlanes[i] = theirs[i].data();
                // Ours in their layout, the last column and row repeated into the padding.
                const auto& plane = planar.Allocator().GetPlane(static_cast<uint64_t>(i));
                // Clamping the coordinates does the padding: with a luma width of 33, x 33 reads
                // column 32 again.
                for (int y = 0; y < ph; ++y)
                    for (int x = 0; x < pw; ++x)
                        ours[i].push_back(*plane.GetPixelAddress(std::min<uint64_t>(x, plane.GetWidth() - 1),
                                                                 std::min<uint64_t>(y, plane.GetHeight() - 1)));
                ourPlanes[i] = ours[i].data();
            }
            // The pitch is 3 * w because Raw leaves out row padding.
            ASSERT_EQ(0, tjEncodeYUVPlanes(encoder, pixels.data(), w, 3 * w, h, TJPF_RGB, theirPlanes, strides,
                                           c.subsampling, 0));
            for (int i = 0; i < count; ++i)
            {
                const auto& plane = planar.Allocator().GetPlane(static_cast<uint64_t>(i));
                int worst = 0;
                // The loops run over the size of our plane, so the padding of either side is not
                // compared.
                for (uint64_t y = 0; y < plane.GetHeight(); ++y)
                    for (uint64_t x = 0; x < plane.GetWidth(); ++x)
                        worst = std::max(worst, std::abs(theirs[i][y * static_cast<uint64_t>(strides[i]) + x] -
                                                         ours[i][y * static_cast<uint64_t>(strides[i]) + x]));
                EXPECT_LE(worst, i == 0 ? 1 : c.chromaTolerance) << "plane " << i;
            }
            // Back from the same samples, chroma repeated over its block.
            std::vector<uint8_t> decoded(pixels.size());
            // The decoder gets our planes, not the library's, so both sides start from equal
            // samples. Without the fast upsampling flag the library would interpolate chroma
            // between blocks and differ from plain repetition at colour edges.
            ASSERT_EQ(0, tjDecodeYUVPlanes(decoder, ourPlanes, strides, c.subsampling, decoded.data(), w, 3 * w, h,
                                           TJPF_RGB, TJFLAG_FASTUPSAMPLE));
            EXPECT_LE(MaxDifference(decoded, Raw(Convert(planar, RGB24))), 1);
        }
    tjDestroy(encoder);
    tjDestroy(decoder);
}

TEST(ImageColorFormatConvertReference, EdgesOfOddPicturesFollowTheEquations)
{
    // Every sample of a 5 x 3 picture, chroma of each block from the mean of the pixels it has.
    const double matrices[3][3][4] = {
        {{0, 0.299, 0.587, 0.114}, {128, -0.168736, -0.331264, 0.5}, {128, 0.5, -0.418688, -0.081312}},
        {{16, 65.481 / 255, 128.553 / 255, 24.966 / 255},
         {128, -37.797 / 255, -74.203 / 255, 112.0 / 255},
         {128, 112.0 / 255, -93.786 / 255, -18.214 / 255}},
        {{0, 0.299, 0.587, 0.114},
         {128, -0.492 * 0.299, -0.492 * 0.587, 0.492 * 0.886},
         {128, 0.877 * 0.701, -0.877 * 0.587, -0.877 * 0.114}}};
    const color_subformat_t subs[3] = {JFIF, BT601, FullRange};
    const color_format_t targets[] = {YCbCr420_Planar, YCbCr422_Planar};
    for (int m = 0; m < 3; ++m)
        for (color_format_t target : targets)
            for (color_format_t format : {RGB24, BGR24, RGB32, BGRA})
            {
                SCOPED_TRACE(::testing::Message() << format << " to " << target << " matrix " << subs[m]);
                const CmImage rgb = MakePicture(format, 5, 3, NotApplicable, static_cast<unsigned>(m + format));
                const CmImage planar = Convert(rgb, target, subs[m]);
                // The equations want R, G, B. For the formats that store blue first, channel c is
                // read from byte 2 - c, so red comes from byte 2.
                const bool blue = format == BGR24 || format == BGRA;
                const auto channel = [&](uint64_t x, uint64_t y, int c)
                { return double(Sample(rgb, 0, x, y, static_cast<uint64_t>(blue ? 2 - c : c))); };
                const uint64_t bh = target == YCbCr420_Planar ? 2 : 1;
                for (uint64_t plane = 0; plane < 3; ++plane)
                {
                    const auto& p = planar.Allocator().GetPlane(plane);
                    for (uint64_t y = 0; y < p.GetHeight(); ++y)
                        for (uint64_t x = 0; x < p.GetWidth(); ++x)
                        {
                            double mean[3] = {0, 0, 0};
                            int count = 0;
                            // A chroma sample starts at twice its own x, and in 4:2:0 also at
                            // twice its y; luma maps one to one.
                            const uint64_t x0 = plane == 0 ? x : 2 * x;
                            const uint64_t y0 = plane == 0 ? y : bh * y;
                            // The limits 3 and 5 cut blocks at the picture's border. In 4:2:0,
                            // chroma sample (2,0) covers column 4 in rows 0 and 1, so count is 2;
                            // sample (2,1) covers only the pixel (4,2), so count is 1.
                            for (uint64_t j = y0; j < std::min<uint64_t>(3, y0 + (plane == 0 ? 1 : bh)); ++j)
                                for (uint64_t i = x0; i < std::min<uint64_t>(5, x0 + (plane == 0 ? 1 : 2));
                                     ++i, ++count)
                                    for (int c = 0; c < 3; ++c)
                                        mean[c] += channel(i, j, c);
                            const double* k = matrices[m][plane];
                            // The array holds sums up to here; dividing by count turns them into
                            // the mean, and the offset stays outside the division.
                            const double exact = k[0] + (k[1] * mean[0] + k[2] * mean[1] + k[3] * mean[2]) / count;
                            // The equations can leave the byte range: pure red in the FullRange
                            // matrix gives 128 + 0.877 * 0.701 * 255, about 284.8, which has to be
                            // stored as 255.
                            const double clamped = std::fmin(255, std::fmax(0, exact));
                            // Perfect rounding is off by at most 0.5; the remaining 0.05 is room
                            // for coefficients of limited precision.
                            EXPECT_LE(std::fabs(clamped - Sample(planar, plane, x, y)), 0.55)
                                << "plane " << plane << " at " << x << "," << y;
                        }
                }
            }
}
