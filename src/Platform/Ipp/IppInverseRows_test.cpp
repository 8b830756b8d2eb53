#include "Platform/Ipp/IppColorMatrix.h"
#include "Platform/Ipp/IppiColorConversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <vector>

using namespace NmPlatform::NmIppDetail;

namespace
{
using Inverse420 = std::function<IppStatus(const Ipp8u* const[3], const int[3], Ipp8u*, int, IppiSize)>;

struct SmCase
{
    const char* name;
    Inverse420 function;
    const SmInverseMatrix* matrix;
    int stride;
    int r;
    int b;
    int v;     // pixel rows per chroma row
    int alpha; // the fourth byte written, -1 for three-byte pixels
};

template <class F> Inverse420 WithAlpha(F f)
{
    return [f](const Ipp8u* const s[3], const int ss[3], Ipp8u* d, int ds, IppiSize size)
    { return f(s, ss, d, ds, size, 200); };
}

#define QM_CASE(f) #f, f
const SmCase kCases[] = {
    {"ippiYCbCr420ToBGR_8u_P3C4R", WithAlpha(ippiYCbCr420ToBGR_8u_P3C4R), &Bt601Inverse, 4, 2, 0, 2, 200},
    {QM_CASE(ippiYCbCr420ToRGB_8u_P3C3R), &Bt601Inverse, 3, 0, 2, 2, -1},
    {QM_CASE(ippiYCbCr420ToBGR_JPEG_8u_P3C3R), &JpegInverse, 3, 2, 0, 2, -1},
    {QM_CASE(ippiYUV420ToRGB_8u_P3C3R), &YuvInverse, 3, 0, 2, 2, -1},
    {"ippiYUV422ToRGB_8u_P3C4R", WithAlpha(ippiYUV422ToRGB_8u_P3C4R), &YuvInverse, 4, 0, 2, 1, 200},
};
#undef QM_CASE
} // namespace

// Every (y, cb, cr) triple of every matrix the vector rows serve, once, nearly all of them in
// vector steps, against the pixel arithmetic. Each chroma sample is one (cb, cr) pair, and its
// four pixels take four of the 256 luma bytes; along a row luma, cb and cr all change from
// sample to sample, so a lane out of place shows.
TEST(IppInverseRows, EverySampleTripleGivesThePixelArithmetic)
{
    constexpr int width = 2048;
    constexpr int height = 8192;
    constexpr int chromaWidth = width / 2;
    std::vector<Ipp8u> luma(size_t{width} * height);
    // 4:2:0 chroma rows first, then each repeated for the 4:2:2 forms.
    constexpr size_t repeated = size_t{chromaWidth} * height / 2;
    std::vector<Ipp8u> chroma[2] = {std::vector<Ipp8u>(repeated + size_t{chromaWidth} * height),
                                    std::vector<Ipp8u>(repeated + size_t{chromaWidth} * height)};
    for (int cy = 0; cy < height / 2; ++cy)
        for (int cx = 0; cx < chromaWidth; ++cx)
        {
            const int block = cy * chromaWidth + cx;
            const int pair = block & 0xFFFF;
            const int quad = ((block >> 16) + cx) & 63;
            chroma[0][static_cast<size_t>(block)] = static_cast<Ipp8u>(pair);
            chroma[1][static_cast<size_t>(block)] = static_cast<Ipp8u>((pair >> 8) + 37 * pair);
            for (int i = 0; i < 4; ++i)
                luma[static_cast<size_t>((2 * cy + i / 2) * width + 2 * cx + i % 2)] =
                    static_cast<Ipp8u>(4 * quad + (i ^ (cx & 3)));
        }
    for (std::vector<Ipp8u>& plane : chroma)
        for (size_t row = 0; row < size_t{height}; ++row)
            std::copy_n(plane.begin() + static_cast<std::ptrdiff_t>(row / 2 * chromaWidth), chromaWidth,
                        plane.begin() + static_cast<std::ptrdiff_t>(repeated + row * chromaWidth));
    for (const SmCase& c : kCases)
    {
        SCOPED_TRACE(c.name);
        const size_t chromaStart = c.v == 1 ? repeated : 0;
        const Ipp8u* src[3] = {luma.data(), chroma[0].data() + chromaStart, chroma[1].data() + chromaStart};
        const int steps[3] = {width, chromaWidth, chromaWidth};
        std::vector<Ipp8u> packed(size_t{width} * height * static_cast<size_t>(c.stride));
        ASSERT_EQ(ippStsNoErr, c.function(src, steps, packed.data(), width * c.stride, IppiSize{width, height}));
        int wrong = 0;
        for (int row = 0; row < height; ++row)
        {
            const Ipp8u* y = src[0] + static_cast<size_t>(row) * width;
            const Ipp8u* cb = src[1] + static_cast<size_t>(row / c.v) * chromaWidth;
            const Ipp8u* cr = src[2] + static_cast<size_t>(row / c.v) * chromaWidth;
            const Ipp8u* pixel = packed.data() + static_cast<size_t>(row) * width * c.stride;
            for (int x = 0; x < width; ++x, pixel += c.stride)
            {
                Ipp8u rgb[3];
                Inverse(*c.matrix, y[x], cb[x / 2], cr[x / 2], rgb[0], rgb[1], rgb[2]);
                const bool same = pixel[c.r] == rgb[0] && pixel[1] == rgb[1] && pixel[c.b] == rgb[2] &&
                                  (c.alpha < 0 || pixel[3] == c.alpha);
                if (!same && ++wrong <= 3)
                    ADD_FAILURE() << "pixel " << x << "," << row;
            }
        }
        EXPECT_EQ(0, wrong);
    }
}
