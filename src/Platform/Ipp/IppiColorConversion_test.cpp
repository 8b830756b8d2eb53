/*
 * Checks the colour conversions against double-precision evaluations of the same equations, and
 * the packed copies against their source bytes. The planar forms come first, on a grid of colours
 * and on the greys; the packed and subsampled forms then run from two tables, whose adapters give
 * differing signatures one call shape. For each table row and image size a test fills random
 * images, keeps a copy of the destination, converts, and works out the expected value of each
 * sample from the source. Samples outside the whole blocks must equal the kept copy, and the
 * padding must be intact. Further tests cover refused arguments, the fourth byte in copies, and
 * agreement between vector and single-pixel code.
 */
#include "Platform/Ipp/IppImageTestSupport.h"
#include "Platform/Ipp/IppiColorConversion.h"
#include "Platform/Ipp/IppiCopyChannels.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace NmPlatform::NmIppTest;

namespace
{
// The matrices as the textbooks write them, in double precision; the way back is the numerical
// inverse of the way there, so it checks the inverse coefficients too.
struct SmExactMatrix
{
    double m[3][3]; // rows Y, Cb, Cr; columns R, G, B
    // Added after the matrix product on the way to YCbCr, and subtracted before solving on the way
    // back.
    double offset[3];

    // Neither rounds nor clamps, so that Rounded can judge how near a half the exact value lies.
    // BT.601 white gives Y = 16 + 65.481 + 128.553 + 24.966 = 235. Taking doubles also lets
    // callers pass a block's mean colour without rounding it first.
    std::array<double, 3> Forward(double r, double g, double b) const
    {
        std::array<double, 3> out{};
        for (int i = 0; i < 3; ++i)
            out[i] = offset[i] + m[i][0] * r + m[i][1] * g + m[i][2] * b;
        return out;
    }

    // Solves m * rgb = ycc - offset for the three channels, so no separate table of inverse
    // coefficients has to be kept in step with m. The result can lie far outside 0..255, because
    // many YCbCr triples match no RGB colour.
    std::array<double, 3> Inverse(double y, double cb, double cr) const
    {
        const double v[3] = {y - offset[0], cb - offset[1], cr - offset[2]};
        const auto& a = m;
        // Expansion along the first row. It is the divisor for all three channels, so a matrix
        // added here must have independent rows.
        const double det = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
                           a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                           a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
        std::array<double, 3> out{};
        // Cramer's rule, column by column.
        for (int c = 0; c < 3; ++c)
        {
            // The matrix with column c replaced by v; the ratio of its determinant to det is
            // channel c, in the order R, G, B.
            double t[3][3];
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j)
                    t[i][j] = j == c ? v[i] : a[i][j];
            out[c] =
                (t[0][0] * (t[1][1] * t[2][2] - t[1][2] * t[2][1]) - t[0][1] * (t[1][0] * t[2][2] - t[1][2] * t[2][0]) +
                 t[0][2] * (t[1][0] * t[2][1] - t[1][1] * t[2][0])) /
                det;
        }
        return out;
    }
};

// The division by 255 lets channels enter as 0..255 instead of 0..1. The Y row sums to 219/255,
// giving the span 16..235, and each chroma row sums to zero, which puts greys at 128.
const SmExactMatrix kBt601 = {{{65.481 / 255, 128.553 / 255, 24.966 / 255},
                               {-37.797 / 255, -74.203 / 255, 112.0 / 255},
                               {112.0 / 255, -93.786 / 255, -18.214 / 255}},
                              {16, 128, 128}};
// The Y row sums to 1, so luma covers the full 0..255 and its offset is 0; the chroma rows sum to
// zero.
const SmExactMatrix kJpeg = {{{0.299, 0.587, 0.114}, {-0.168736, -0.331264, 0.5}, {0.5, -0.418688, -0.081312}},
                             {0, 128, 128}};
// U = 0.492(B - Y) and V = 0.877(R - Y) with Y written out in R, G and B. The weight of B in U is
// therefore 0.492 * (1 - 0.114), and the weight of R in V is 0.877 * (1 - 0.299).
const SmExactMatrix kYuv = {{{0.299, 0.587, 0.114},
                             {-0.492 * 0.299, -0.492 * 0.587, 0.492 * (1 - 0.114)},
                             {0.877 * (1 - 0.299), -0.877 * 0.587, -0.877 * 0.114}},
                            {0, 128, 128}};

// The rounding the layer promises: exact value rounded half up and saturated, either neighbour
// allowed only within 1/20 of a half.
::testing::AssertionResult Rounded(double exact, int actual)
{
    // Saturation is applied before rounding, so an out-of-range result has exactly one right
    // answer. With the JPEG matrix, Y = 255, Cb = 128, Cr = 255 gives R of about 433, and only 255
    // is accepted.
    const double clamped = std::fmin(255.0, std::fmax(0.0, exact));
    const double rounded = std::floor(clamped + 0.5);
    if (actual == rounded)
        return ::testing::AssertionSuccess();
    // The first condition asks that the exact value be near a half, the second that the result be
    // one of its two neighbours. For 99.47 both 99 and 100 pass, since 100 is 0.53 away; for 99.40
    // only 99 passes.
    if (std::fabs(clamped - std::floor(clamped) - 0.5) < 0.05 && std::fabs(actual - clamped) < 0.55)
        return ::testing::AssertionSuccess();
    // The message carries both numbers; callers append the channel or the position with <<.
    return ::testing::AssertionFailure() << actual << " for exact " << exact;
}

using Planar = IppStatus (*)(const Ipp8u* const[3], int, Ipp8u* const[3], int, IppiSize);

// Pairs a reference matrix with the two planar functions that must agree with it. Both functions
// share the type Planar, so one loop can serve all three matrices.
struct SmMatrixForms
{
    const char* name;
    const SmExactMatrix* exact;
    Planar forward;
    Planar inverse;
};

const SmMatrixForms kMatrices[] = {{"BT.601", &kBt601, ippiRGBToYCbCr_8u_P3R, ippiYCbCrToRGB_8u_P3R},
                                   {"JPEG", &kJpeg, ippiRGBToYCbCr_JPEG_8u_P3R, ippiYCbCrToRGB_JPEG_8u_P3R},
                                   {"YUV", &kYuv, ippiRGBToYUV_8u_P3R, ippiYUVToRGB_8u_P3R}};

// Three planes of one row each.
struct SmPlanes
{
    // The initialisers read the parameter width, not the member of the same name. That matters
    // because bytes is declared first and so is built before the member width has a value.
    explicit SmPlanes(int width)
        : bytes(static_cast<size_t>(3 * width))
        , width(width)
    {
    }
    // Planes lie back to back with no padding, so the step to pass along with these pointers is
    // the width itself.
    Ipp8u* Plane(int i) { return bytes.data() + i * width; }
    std::vector<Ipp8u> bytes;
    int width;
};

// Every 17th value of each channel and the extremes: 4096 colours.
std::vector<std::array<int, 3>> Grid()
{
    std::vector<std::array<int, 3>> colours;
    std::vector<int> values;
    // Stops at 238 = 14 * 17, giving 15 values; 255 is added once afterwards. That makes 16 values
    // a channel and 16 * 16 * 16 = 4096 colours, with no duplicates.
    for (int v = 0; v < 255; v += 17)
        values.push_back(v);
    values.push_back(255);
    for (int a : values)
        for (int b : values)
            for (int c : values)
                colours.push_back({a, b, c});
    return colours;
}
} // namespace

TEST(IppiColorConversion, EveryMatrixRoundsItsEquationsBothWays)
{
    const std::vector<std::array<int, 3>> colours = Grid();
    // All colours go into a single row, so n serves as the width and as the step of the planes.
    const int n = static_cast<int>(colours.size());
    for (const SmMatrixForms& matrix : kMatrices)
    {
        SCOPED_TRACE(matrix.name);
        SmPlanes in(n);
        SmPlanes out(n);
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < 3; ++c)
                in.Plane(c)[i] = static_cast<Ipp8u>(colours[static_cast<size_t>(i)][static_cast<size_t>(c)]);
        const Ipp8u* src[3] = {in.Plane(0), in.Plane(1), in.Plane(2)};
        Ipp8u* dst[3] = {out.Plane(0), out.Plane(1), out.Plane(2)};
        // The source planes are only read here, which is why the same src can be used again for
        // the way back below.
        ASSERT_EQ(ippStsNoErr, matrix.forward(src, n, dst, n, IppiSize{n, 1}));
        for (int i = 0; i < n; ++i)
        {
            // The expected value comes from the source bytes and not from a round trip, so errors
            // of the two directions cannot cancel out.
            const auto exact = matrix.exact->Forward(src[0][i], src[1][i], src[2][i]);
            for (int c = 0; c < 3; ++c)
                ASSERT_TRUE(Rounded(exact[static_cast<size_t>(c)], dst[c][i])) << "channel " << c << " at " << i;
        }
        // The same grid read as Y, Cb, Cr.
        ASSERT_EQ(ippStsNoErr, matrix.inverse(src, n, dst, n, IppiSize{n, 1}));
        // dst now holds R, G, B in place of the forward result. Many grid triples lie outside the
        // RGB range, so this pass exercises saturation at both ends as well as the coefficients.
        for (int i = 0; i < n; ++i)
        {
            const auto exact = matrix.exact->Inverse(src[0][i], src[1][i], src[2][i]);
            for (int c = 0; c < 3; ++c)
                ASSERT_TRUE(Rounded(exact[static_cast<size_t>(c)], dst[c][i])) << "channel " << c << " at " << i;
        }
    }
}

TEST(IppiColorConversion, WhiteBlackAndGreysLandOnTheRangeEnds)
{
    // Expected luma at the two ends of the grey scale. Only BT.601 compresses the range to
    // 16..235; the other two keep 0..255.
    const struct
    {
        Planar forward;
        int black;
        int white;
    } cases[] = {{ippiRGBToYCbCr_8u_P3R, 16, 235}, {ippiRGBToYCbCr_JPEG_8u_P3R, 0, 255}, {ippiRGBToYUV_8u_P3R, 0, 255}};
    for (const auto& c : cases)
        for (int grey = 0; grey < 256; ++grey)
        {
            Ipp8u rgb[3] = {static_cast<Ipp8u>(grey), static_cast<Ipp8u>(grey), static_cast<Ipp8u>(grey)};
            // One packed pixel seen as three planes a byte apart. With a width and height of 1, a
            // step of 1 is enough.
            const Ipp8u* src[3] = {rgb, rgb + 1, rgb + 2};
            Ipp8u ycc[3];
            Ipp8u* dst[3] = {ycc, ycc + 1, ycc + 2};
            ASSERT_EQ(ippStsNoErr, c.forward(src, 1, dst, 1, IppiSize{1, 1}));
            // Compared exactly and not through Rounded: the chroma coefficients of each matrix sum
            // to zero, so a grey must give 128 with no tolerance, whatever its level.
            EXPECT_EQ(128, ycc[1]) << grey;
            EXPECT_EQ(128, ycc[2]) << grey;
            if (grey == 0)
            {
                EXPECT_EQ(c.black, ycc[0]);
            }
            if (grey == 255)
            {
                EXPECT_EQ(c.white, ycc[0]);
            }
        }
}

namespace
{
using Forward = std::function<IppStatus(const Ipp8u*, int, Ipp8u* const[3], const int[3], IppiSize)>;
using Inverse = std::function<IppStatus(const Ipp8u* const[3], const int[3], Ipp8u*, int, IppiSize)>;

// Adapts a form that takes one destination step to the table's signature with three. Unequal steps
// cannot be expressed in such a call, so they return ippStsStepErr, and the status check of the
// test then fails instead of a plane being addressed wrongly.
template <class F> Forward Forward444(F f)
{
    return [f](const Ipp8u* s, int ss, Ipp8u* const d[3], const int ds[3], IppiSize size)
    { return ds[0] == ds[1] && ds[1] == ds[2] ? f(s, ss, d, ds[0], size) : ippStsStepErr; };
}

// Passes on only the first plane and its step. The two chroma planes the test prepares are
// ignored, and the table marks these rows with h = 0.
template <class F> Forward ForwardGray(F f)
{
    return [f](const Ipp8u* s, int ss, Ipp8u* const d[3], const int ds[3], IppiSize size)
    { return f(s, ss, d[0], ds[0], size); };
}

// The same adaptation as Forward444 for the way back, where the single step belongs to the source
// planes.
template <class F> Inverse Inverse444(F f)
{
    return [f](const Ipp8u* const s[3], const int ss[3], Ipp8u* d, int ds, IppiSize size)
    { return ss[0] == ss[1] && ss[1] == ss[2] ? f(s, ss[0], d, ds, size) : ippStsStepErr; };
}

// The fourth byte as the named primitives treat it: C4 writers set 200 here, the rest leave it.
template <class F> Inverse WithAlpha(F f)
{
    return [f](const Ipp8u* const s[3], const int ss[3], Ipp8u* d, int ds, IppiSize size)
    { return f(s, ss, d, ds, size, 200); };
}

// Joins both adaptations: one shared source step, and 200 as the fourth byte. The planar-to-packed
// test expects that same 200, so the two numbers have to change together.
template <class F> Inverse Inverse444WithAlpha(F f)
{
    return [f](const Ipp8u* const s[3], const int ss[3], Ipp8u* d, int ds, IppiSize size)
    { return ss[0] == ss[1] && ss[1] == ss[2] ? f(s, ss[0], d, ds, size, 200) : ippStsStepErr; };
}

// Byte offsets of the channels within a packed pixel, and the size of the pixel in bytes. With a
// stride of 4 the colours take offsets 0 to 2, which leaves offset 3 for the fourth byte.
struct SmLayout
{
    int stride;
    int r;
    int g;
    int b;
};
constexpr SmLayout kRgb{3, 0, 1, 2};
constexpr SmLayout kBgr{3, 2, 1, 0};
constexpr SmLayout kRgbx{4, 0, 1, 2};
constexpr SmLayout kBgrx{4, 2, 1, 0};

// One packed-to-planar form with what is needed to predict its output: the matrix, the place of
// each channel in a pixel, and the block that shares a chroma sample.
struct SmForwardCase
{
    const char* name;
    Forward function;
    const SmExactMatrix* matrix;
    SmLayout layout;
    int h; // chroma block: h x v pixels; 0 for gray
    int v;
};

// The planar-to-packed counterpart of SmForwardCase. Here h and v are at least 1 in each row of
// the table, so the test divides by them directly.
struct SmInverseCase
{
    const char* name;
    Inverse function;
    const SmExactMatrix* matrix;
    SmLayout layout;
    int h;
    int v;
    // True where the fourth byte must come out as 200, false where it must keep its old value. It
    // is consulted only for layouts with a stride of 4.
    bool setsFourth;
    bool crFirst; // planes given as Y, Cr, Cb
};

// Gray forms use just the Y row of this matrix; its chroma rows go unread because h = 0 skips the
// chroma loop.
const SmExactMatrix kGray = kJpeg;

// Yields two initialisers, the function's name as text and the function itself. It suits forms
// whose signature already matches the table; a wrapped form spells its name out, since the macro
// would otherwise turn the whole wrapper expression into the name.
#define QM_CASE(f) #f, f
const SmForwardCase kForwardCases[] = {
    {"ippiRGBToYCbCr_8u_C3P3R", Forward444(ippiRGBToYCbCr_8u_C3P3R), &kBt601, kRgb, 1, 1},
    {"ippiRGBToYCbCr_8u_AC4P3R", Forward444(ippiRGBToYCbCr_8u_AC4P3R), &kBt601, kRgbx, 1, 1},
    {QM_CASE(ippiRGBToYCbCr420_8u_C3P3R), &kBt601, kRgb, 2, 2},
    {QM_CASE(ippiBGRToYCbCr420_8u_C3P3R), &kBt601, kBgr, 2, 2},
    {QM_CASE(ippiBGRToYCbCr420_8u_AC4P3R), &kBt601, kBgrx, 2, 2},
    {QM_CASE(ippiRGBToYCbCr422_8u_C3P3R), &kBt601, kRgb, 2, 1},
    {QM_CASE(ippiBGRToYCbCr422_8u_C3P3R), &kBt601, kBgr, 2, 1},
    {QM_CASE(ippiBGRToYCbCr422_8u_AC4P3R), &kBt601, kBgrx, 2, 1},
    {"ippiRGBToYCbCr_JPEG_8u_C3P3R", Forward444(ippiRGBToYCbCr_JPEG_8u_C3P3R), &kJpeg, kRgb, 1, 1},
    {"ippiBGRToYCbCr_JPEG_8u_C3P3R", Forward444(ippiBGRToYCbCr_JPEG_8u_C3P3R), &kJpeg, kBgr, 1, 1},
    {"ippiRGBToYCbCr_JPEG_8u_C4P3R", Forward444(ippiRGBToYCbCr_JPEG_8u_C4P3R), &kJpeg, kRgbx, 1, 1},
    {"ippiBGRToYCbCr_JPEG_8u_C4P3R", Forward444(ippiBGRToYCbCr_JPEG_8u_C4P3R), &kJpeg, kBgrx, 1, 1},
    {QM_CASE(ippiRGBToYCbCr420_JPEG_8u_C3P3R), &kJpeg, kRgb, 2, 2},
    {QM_CASE(ippiBGRToYCbCr420_JPEG_8u_C3P3R), &kJpeg, kBgr, 2, 2},
    {QM_CASE(ippiRGBToYCbCr420_JPEG_8u_C4P3R), &kJpeg, kRgbx, 2, 2},
    {QM_CASE(ippiRGBToYCbCr422_JPEG_8u_C3P3R), &kJpeg, kRgb, 2, 1},
    {QM_CASE(ippiBGRToYCbCr422_JPEG_8u_C3P3R), &kJpeg, kBgr, 2, 1},
    {QM_CASE(ippiRGBToYCbCr422_JPEG_8u_C4P3R), &kJpeg, kRgbx, 2, 1},
    {QM_CASE(ippiBGRToYCbCr422_JPEG_8u_C4P3R), &kJpeg, kBgrx, 2, 1},
    {"ippiRGBToYUV_8u_C3P3R", Forward444(ippiRGBToYUV_8u_C3P3R), &kYuv, kRgb, 1, 1},
    {QM_CASE(ippiRGBToYUV420_8u_C3P3R), &kYuv, kRgb, 2, 2},
    {QM_CASE(ippiRGBToYUV422_8u_C3P3R), &kYuv, kRgb, 2, 1},
    {"ippiRGBToY_JPEG_8u_C3C1R", ForwardGray(ippiRGBToY_JPEG_8u_C3C1R), &kGray, kRgb, 0, 0},
    {"ippiBGRToY_JPEG_8u_C3C1R", ForwardGray(ippiBGRToY_JPEG_8u_C3C1R), &kGray, kBgr, 0, 0},
    {"ippiRGBToGray_8u_C3C1R", ForwardGray(ippiRGBToGray_8u_C3C1R), &kGray, kRgb, 0, 0},
    {"ippiRGBToGray_8u_AC4C1R", ForwardGray(ippiRGBToGray_8u_AC4C1R), &kGray, kRgbx, 0, 0},
};

// The last four columns are h, v, setsFourth and crFirst. A wrong h or v shows up as a wrong
// status or wrong chroma at the odd sizes, so they must match the digits in the function's name.
const SmInverseCase kInverseCases[] = {
    {"ippiYCbCrToBGR_8u_P3C3R", Inverse444(ippiYCbCrToBGR_8u_P3C3R), &kBt601, kBgr, 1, 1, false, false},
    {"ippiYCbCrToRGB_8u_P3C4R", Inverse444WithAlpha(ippiYCbCrToRGB_8u_P3C4R), &kBt601, kRgbx, 1, 1, true, false},
    {"ippiYCbCrToBGR_8u_P3C4R", Inverse444WithAlpha(ippiYCbCrToBGR_8u_P3C4R), &kBt601, kBgrx, 1, 1, true, false},
    {QM_CASE(ippiYCbCr420ToRGB_8u_P3C3R), &kBt601, kRgb, 2, 2, false, false},
    {QM_CASE(ippiYCbCr420ToBGR_8u_P3C3R), &kBt601, kBgr, 2, 2, false, false},
    {"ippiYCbCr420ToBGR_8u_P3C4R", WithAlpha(ippiYCbCr420ToBGR_8u_P3C4R), &kBt601, kBgrx, 2, 2, true, false},
    {"ippiYCrCb420ToRGB_8u_P3C4R", WithAlpha(ippiYCrCb420ToRGB_8u_P3C4R), &kBt601, kRgbx, 2, 2, true, true},
    {QM_CASE(ippiYCbCr422ToRGB_8u_P3C3R), &kBt601, kRgb, 2, 1, false, false},
    {"ippiYCbCrToRGB_JPEG_8u_P3C3R", Inverse444(ippiYCbCrToRGB_JPEG_8u_P3C3R), &kJpeg, kRgb, 1, 1, false, false},
    {"ippiYCbCrToBGR_JPEG_8u_P3C3R", Inverse444(ippiYCbCrToBGR_JPEG_8u_P3C3R), &kJpeg, kBgr, 1, 1, false, false},
    {"ippiYCbCrToRGB_JPEG_8u_P3C4R", Inverse444WithAlpha(ippiYCbCrToRGB_JPEG_8u_P3C4R), &kJpeg, kRgbx, 1, 1, true,
     false},
    {"ippiYCbCrToBGR_JPEG_8u_P3C4R", Inverse444WithAlpha(ippiYCbCrToBGR_JPEG_8u_P3C4R), &kJpeg, kBgrx, 1, 1, true,
     false},
    {QM_CASE(ippiYCbCr420ToRGB_JPEG_8u_P3C3R), &kJpeg, kRgb, 2, 2, false, false},
    {QM_CASE(ippiYCbCr420ToBGR_JPEG_8u_P3C3R), &kJpeg, kBgr, 2, 2, false, false},
    {QM_CASE(ippiYCbCr422ToRGB_JPEG_8u_P3C3R), &kJpeg, kRgb, 2, 1, false, false},
    {QM_CASE(ippiYCbCr422ToBGR_JPEG_8u_P3C3R), &kJpeg, kBgr, 2, 1, false, false},
    {"ippiYUVToRGB_8u_P3C3R", Inverse444(ippiYUVToRGB_8u_P3C3R), &kYuv, kRgb, 1, 1, false, false},
    {QM_CASE(ippiYUV420ToRGB_8u_P3C3R), &kYuv, kRgb, 2, 2, false, false},
    {QM_CASE(ippiYUV422ToRGB_8u_P3C3R), &kYuv, kRgb, 2, 1, false, false},
    {"ippiYUV422ToRGB_8u_P3C4R", WithAlpha(ippiYUV422ToRGB_8u_P3C4R), &kYuv, kRgbx, 2, 1, true, false},
};
#undef QM_CASE

// Sizes whose odd sides show what the subsampled forms leave alone.
const SmSize kSizes[] = {{2, 2}, {7, 5}, {64, 3}, {33, 34}};
} // namespace

TEST(IppiColorConversion, PackedToPlanarFormsConvertWholeBlocksOfTheirLayout)
{
    for (const SmForwardCase& c : kForwardCases)
        for (const SmSize& size : kSizes)
        {
            SCOPED_TRACE(::testing::Message() << c.name << " " << size.width << "x" << size.height);
            // The seed depends on the size alone, so a failing case can be repeated without
            // running the others.
            std::mt19937 random(static_cast<unsigned>(size.width * 100 + size.height));
            const SmTestImage src = MakeImage(random, size.width, size.height, c.layout.stride);
            // Gray rows carry 0 here; taking 1 instead avoids dividing by zero and makes each
            // pixel its own block, so any size counts as whole.
            const int h = c.h == 0 ? 1 : c.h;
            const int v = c.v == 0 ? 1 : c.v;
            // Rounded up, unlike the converted region. A width of 7 with h = 2 gives 4 chroma
            // columns, of which only 3 may be written; the fourth is there to show that it stays
            // untouched.
            const int cw = (size.width + h - 1) / h;
            const int ch = (size.height + v - 1) / v;
            // A 4:4:4 destination shares one step; the chroma planes of the others get their own.
            SmTestImage planes[3] = {MakeImage(random, size.width, size.height, 1, c.h == 1 ? 3 : 5),
                                     MakeImage(random, c.h == 1 ? size.width : cw, ch, 1, c.h == 1 ? 3 : 2),
                                     MakeImage(random, c.h == 1 ? size.width : cw, ch, 1, c.h == 1 ? 3 : 1)};
            // Taken before the call. The planes start with random contents, so a stray write
            // outside the converted region stands out against these copies.
            const SmTestImage before[3] = {planes[0], planes[1], planes[2]};
            Ipp8u* dst[3] = {planes[0].Data(), planes[1].Data(), planes[2].Data()};
            const int steps[3] = {planes[0].step, planes[1].step, planes[2].step};
            const IppStatus status = c.function(src.Data(), src.step, dst, steps, src.Size());
            // Sides rounded down to whole blocks. For 7x5, a 2x2 block converts 6x4 and a 2x1
            // block 6x5; both expect ippStsDoubleSize because the width is cut.
            const int w = size.width / h * h;
            const int hh = size.height / v * v;
            EXPECT_EQ(w == size.width && hh == size.height ? ippStsNoErr : ippStsDoubleSize, status);
            for (int y = 0; y < size.height; ++y)
                for (int x = 0; x < size.width; ++x)
                {
                    const Ipp8u* p = src.At(x, y);
                    const auto exact = c.matrix->Forward(p[c.layout.r], p[c.layout.g], p[c.layout.b]);
                    // Luma is checked pixel by pixel against the pixel's own colour even in the
                    // subsampled forms; only chroma uses the block mean.
                    if (x < w && y < hh)
                        ASSERT_TRUE(Rounded(exact[0], *planes[0].At(x, y))) << x << "," << y;
                    else
                        ASSERT_EQ(*before[0].At(x, y), *planes[0].At(x, y)) << x << "," << y;
                }
            for (int plane = 1; plane < 3 && c.h != 0; ++plane)
                for (int y = 0; y < ch; ++y)
                    for (int x = 0; x < cw; ++x)
                    {
                        // Tests whether the block starts outside the converted region. At 7x5 with
                        // 2x2 blocks, column 3 starts at x = 6, which is not below w = 6, and row
                        // 2 starts at y = 4, which is not below hh = 4.
                        if (x * h >= w || y * v >= hh)
                        {
                            ASSERT_EQ(*before[plane].At(x, y), *planes[plane].At(x, y)) << x << "," << y;
                            continue;
                        }
                        // The block's mean colour.
                        double mean[3] = {0, 0, 0};
                        // The mean stays in double precision. Rounding it to a byte first would
                        // round twice, while the layer is expected to round each result once. In a
                        // 1x1 block it is simply the pixel.
                        for (int j = 0; j < v; ++j)
                            for (int i = 0; i < h; ++i)
                            {
                                const Ipp8u* p = src.At(x * h + i, y * v + j);
                                mean[0] += p[c.layout.r] / double(h * v);
                                mean[1] += p[c.layout.g] / double(h * v);
                                mean[2] += p[c.layout.b] / double(h * v);
                            }
                        const auto exact = c.matrix->Forward(mean[0], mean[1], mean[2]);
                        ASSERT_TRUE(Rounded(exact[static_cast<size_t>(plane)], *planes[plane].At(x, y)))
                            << "plane " << plane << " at " << x << "," << y;
                    }
            for (const SmTestImage& p : planes)
                EXPECT_TRUE(p.PaddingIntact());
        }
}

TEST(IppiColorConversion, PlanarToPackedFormsReplicateChromaOverTheirBlocks)
{
    for (const SmInverseCase& c : kInverseCases)
        for (const SmSize& size : kSizes)
        {
            SCOPED_TRACE(::testing::Message() << c.name << " " << size.width << "x" << size.height);
            std::mt19937 random(static_cast<unsigned>(size.width * 100 + size.height));
            const int cw = (size.width + c.h - 1) / c.h;
            const int ch = (size.height + c.v - 1) / c.v;
            const SmTestImage planes[3] = {MakeImage(random, size.width, size.height, 1, c.h == 1 ? 3 : 5),
                                           MakeImage(random, c.h == 1 ? size.width : cw, ch, 1, c.h == 1 ? 3 : 2),
                                           MakeImage(random, c.h == 1 ? size.width : cw, ch, 1, c.h == 1 ? 3 : 1)};
            // planes[1] holds Cb and planes[2] Cr in each case; only the order handed to the
            // function changes. The steps are reordered with the pointers, since subsampled planes
            // may have different ones.
            const int cb = c.crFirst ? 2 : 1;
            const int cr = c.crFirst ? 1 : 2;
            const Ipp8u* src[3] = {planes[0].Data(), planes[cb].Data(), planes[cr].Data()};
            const int steps[3] = {planes[0].step, planes[cb].step, planes[cr].step};
            SmTestImage dst = MakeImage(random, size.width, size.height, c.layout.stride);
            // Needed for the pixels beyond the whole blocks and for a fourth byte the function
            // must leave alone.
            const SmTestImage before = dst;
            const IppStatus status = c.function(src, steps, dst.Data(), dst.step, dst.Size());
            const int w = size.width / c.h * c.h;
            const int hh = size.height / c.v * c.v;
            EXPECT_EQ(w == size.width && hh == size.height ? ippStsNoErr : ippStsDoubleSize, status);
            for (int y = 0; y < size.height; ++y)
                for (int x = 0; x < size.width; ++x)
                {
                    const Ipp8u* p = dst.At(x, y);
                    if (x >= w || y >= hh)
                    {
                        // All bytes of a leftover pixel are compared, the fourth included, so a
                        // writer may not set the fourth byte there either.
                        for (int i = 0; i < c.layout.stride; ++i)
                            ASSERT_EQ(before.At(x, y)[i], p[i]) << x << "," << y;
                        continue;
                    }
                    // The integer division is the replication: with h = 2, pixels 4 and 5 both
                    // read chroma column 2. Interpolated chroma would fail here.
                    const auto exact = c.matrix->Inverse(*planes[0].At(x, y), *planes[1].At(x / c.h, y / c.v),
                                                         *planes[2].At(x / c.h, y / c.v));
                    ASSERT_TRUE(Rounded(exact[0], p[c.layout.r])) << x << "," << y;
                    ASSERT_TRUE(Rounded(exact[1], p[c.layout.g])) << x << "," << y;
                    ASSERT_TRUE(Rounded(exact[2], p[c.layout.b])) << x << "," << y;
                    if (c.layout.stride == 4)
                    {
                        ASSERT_EQ(c.setsFourth ? 200 : before.At(x, y)[3], p[3]) << x << "," << y;
                    }
                }
            EXPECT_TRUE(dst.PaddingIntact());
        }
}

TEST(IppiColorConversion, RegionsSmallerThanABlockAndMissingPlanesAreRefused)
{
    // Serves as source and destination at once, which is fine because only the returned statuses
    // are checked. Planes 16 bytes apart have room for two rows at a step of 8.
    Ipp8u bytes[64] = {};
    Ipp8u* dst[3] = {bytes, bytes + 16, bytes + 32};
    const Ipp8u* src[3] = {bytes, bytes + 16, bytes + 32};
    const int steps[3] = {8, 8, 8};
    // The first two calls fall short of a 2x2 block in one direction each. The third passes 2x1, a
    // whole 4:2:2 block, and must succeed, so the limit follows the block of the form and not a
    // fixed minimum.
    EXPECT_EQ(ippStsSizeErr, ippiRGBToYCbCr420_8u_C3P3R(bytes, 8, dst, steps, IppiSize{1, 2}));
    EXPECT_EQ(ippStsSizeErr, ippiRGBToYCbCr420_8u_C3P3R(bytes, 8, dst, steps, IppiSize{2, 1}));
    EXPECT_EQ(ippStsNoErr, ippiRGBToYCbCr422_8u_C3P3R(bytes, 8, dst, steps, IppiSize{2, 1}));
    EXPECT_EQ(ippStsSizeErr, ippiYCbCr422ToRGB_8u_P3C3R(src, steps, bytes, 8, IppiSize{1, 1}));
    // Without subsampling a block is one pixel, so only an empty region is too small.
    EXPECT_EQ(ippStsSizeErr, ippiRGBToYCbCr_8u_C3P3R(bytes, 8, dst, 8, IppiSize{0, 1}));
    // Only the middle plane is null, so a check of the first pointer alone would not be enough to
    // pass.
    Ipp8u* missing[3] = {bytes, nullptr, bytes};
    EXPECT_EQ(ippStsNullPtrErr, ippiRGBToYCbCr420_8u_C3P3R(bytes, 8, missing, steps, IppiSize{2, 2}));
    EXPECT_EQ(ippStsNullPtrErr, ippiRGBToGray_8u_C3C1R(nullptr, 8, bytes, 8, IppiSize{2, 2}));
}

TEST(IppiColorConversion, PackedCopiesKeepOrLeaveTheFourthByte)
{
    for (const SmSize& size : kSizes)
    {
        std::mt19937 random(static_cast<unsigned>(size.width));
        const SmTestImage three = MakeImage(random, size.width, size.height, 3);
        const SmTestImage four = MakeImage(random, size.width, size.height, 4);
        SmTestImage toFour = MakeImage(random, size.width, size.height, 4, 1);
        // Random starting contents let the loop below tell a fourth byte that was left alone from
        // one that was set to a constant.
        const SmTestImage toFourBefore = toFour;
        SmTestImage toThree = MakeImage(random, size.width, size.height, 3, 2);
        SmTestImage copy = MakeImage(random, size.width, size.height, 4, 2);
        // Three rules are tested together: three to four bytes leaves the target's fourth byte,
        // four to three drops it, and four to four copies it. Odd sizes still return ippStsNoErr,
        // as a copy has no blocks.
        ASSERT_EQ(ippStsNoErr, ippiCopy_8u_C3AC4R(three.Data(), three.step, toFour.Data(), toFour.step, three.Size()));
        ASSERT_EQ(ippStsNoErr, ippiCopy_8u_AC4C3R(four.Data(), four.step, toThree.Data(), toThree.step, four.Size()));
        ASSERT_EQ(ippStsNoErr, ippiCopy_8u_C4R(four.Data(), four.step, copy.Data(), copy.step, four.Size()));
        for (int y = 0; y < size.height; ++y)
            for (int x = 0; x < size.width; ++x)
            {
                for (int i = 0; i < 3; ++i)
                {
                    ASSERT_EQ(three.At(x, y)[i], toFour.At(x, y)[i]);
                    ASSERT_EQ(four.At(x, y)[i], toThree.At(x, y)[i]);
                }
                ASSERT_EQ(toFourBefore.At(x, y)[3], toFour.At(x, y)[3]);
                ASSERT_EQ(0, std::memcmp(four.At(x, y), copy.At(x, y), 4));
            }
        EXPECT_TRUE(toFour.PaddingIntact() && toThree.PaddingIntact() && copy.PaddingIntact());
    }
}

// The subsampled forms convert most of a row with vector instructions where the processor has
// them and the rest pixel by pixel; both must give the same values. Rows of 40 pixels repeat
// an 8-pixel pattern: the last 8 pixels are done one by one, the first 32 by the vector rows.
TEST(IppiColorConversion, VectorAndPixelRowsAgree)
{
    constexpr int w = 40;
    // Must stay even, so that 2-pixel blocks line up with the pattern and chroma repeats after
    // period / 2 = 4 samples. The row width has to be a multiple of it.
    constexpr int period = 8;
    for (unsigned seed = 0; seed < 40; ++seed)
    {
        // One generator runs through both tables, so the data a form receives also depends on the
        // rows before it.
        std::mt19937 random(seed);
        for (const SmForwardCase& c : kForwardCases)
        {
            if (c.h != 2)
                continue;
            SCOPED_TRACE(c.name);
            SmTestImage src = MakeImage(random, w, 2, c.layout.stride);
            // Starts at x = period, so the copies read from the first 8 pixels, which are not
            // changed.
            for (int y = 0; y < 2; ++y)
                for (int x = period; x < w; ++x)
                    std::memcpy(src.At(x, y), src.At(x % period, y), static_cast<size_t>(c.layout.stride));
            SmTestImage planes[3] = {MakeImage(random, w, 2, 1), MakeImage(random, w / 2, 2, 1),
                                     MakeImage(random, w / 2, 2, 1)};
            Ipp8u* dst[3] = {planes[0].Data(), planes[1].Data(), planes[2].Data()};
            const int steps[3] = {planes[0].step, planes[1].step, planes[2].step};
            ASSERT_EQ(ippStsNoErr, c.function(src.Data(), src.step, dst, steps, src.Size()));
            for (int y = 0; y < 2; ++y)
                for (int x = 0; x < w; ++x)
                {
                    // Each pixel is compared with its twin in the first period. Pixels 32 to 39
                    // against 0 to 7 is the comparison between the two ways of converting; no
                    // exact values are needed here.
                    ASSERT_EQ(*planes[0].At(x % period, y), *planes[0].At(x, y)) << x << "," << y;
                    // Chroma is half as wide, and 2 / v gives the rows that were written: one for
                    // 2x2 blocks, two for 2x1. Without the limit, the unwritten random second row
                    // of a 4:2:0 form would be compared.
                    if (x >= w / 2 || y >= 2 / c.v)
                        continue;
                    for (int p = 1; p < 3; ++p)
                        ASSERT_EQ(*planes[p].At(x % (period / 2), y), *planes[p].At(x, y)) << x << "," << y;
                }
        }
        for (const SmInverseCase& c : kInverseCases)
        {
            if (c.h != 2)
                continue;
            SCOPED_TRACE(c.name);
            SmTestImage planes[3] = {MakeImage(random, w, 2, 1), MakeImage(random, w / 2, 2, 1),
                                     MakeImage(random, w / 2, 2, 1)};
            // Repeats the pattern in place. The first period maps onto itself and is visited
            // first, so later samples copy settled values; chroma uses 4 samples so that it
            // matches 8 pixels of luma.
            for (int p = 0; p < 3; ++p)
                for (int y = 0; y < 2; ++y)
                    for (int x = 0; x < planes[p].width; ++x)
                        *planes[p].At(x, y) = *planes[p].At(x % (p == 0 ? period : period / 2), y);
            // The order of the chroma planes is ignored, even for the form that takes Cr first:
            // the output is compared only with itself, so either reading of the planes will do.
            const Ipp8u* src[3] = {planes[0].Data(), planes[1].Data(), planes[2].Data()};
            const int steps[3] = {planes[0].step, planes[1].step, planes[2].step};
            SmTestImage dst = MakeImage(random, w, 2, c.layout.stride);
            ASSERT_EQ(ippStsNoErr, c.function(src, steps, dst.Data(), dst.step, dst.Size()));
            // Whole pixels are compared, fourth byte included. That works because the four-byte
            // forms in the table write 200 there; one that left the byte alone would show the
            // random starting contents.
            for (int y = 0; y < 2; ++y)
                for (int x = 0; x < w; ++x)
                    ASSERT_EQ(0, std::memcmp(dst.At(x % period, y), dst.At(x, y), static_cast<size_t>(c.layout.stride)))
                        << x << "," << y;
            EXPECT_TRUE(dst.PaddingIntact());
        }
    }
}
