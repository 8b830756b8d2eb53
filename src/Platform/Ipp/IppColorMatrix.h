#pragma once

#include "Platform/Ipp/IppRows.h"
#include "Platform/Ipp/IppTypes.h"

#include <cstdint>

// The three colour matrices of the conversion primitives in fixed point, and the arithmetic of
// one sample, shared by every packing and subsampling so that all of them round alike.
//
// RGB to YCbCr: each output is the textbook sum of coefficient times channel, coefficients with
// 15 fractional bits, rounded once, half up, and saturated to 0..255. A subsampled chroma sample
// is computed from the channel sums of its 2x1 or 2x2 block, which is the mean of the exact
// chroma of its pixels, again rounded once. The coefficients of each row are rounded so that
// their sums stay exact: white gives the top luma, every grey gives chroma 128.
// YCbCr to RGB works in 16-bit steps, as the vector rows do: the luma term (coefficient with 14
// fractional bits) and each chroma term (13 bits) rounded half up to 1/64, their sum saturated
// to 16 bits, then rounded half up to an integer and saturated to 0..255.
namespace NmPlatform::NmIppDetail
{
constexpr int ForwardBits = 15;
constexpr int LumaBits = 14;
constexpr int ChromaBits = 13;
constexpr int TermBits = 6;

struct SmForwardMatrix
{
    int32_t y[3];  // R, G, B
    int32_t cb[3]; //
    int32_t cr[3]; //
    int32_t yOffset;
};

// The luma term of the inverse, ((y - yOffset) x k + 2^7) / 2^8 rounded down for the luma
// coefficient k, is the high half of (y x 2^8 + low) x k less `bias` for every byte y: what the
// vector rows compute with one unpack and one multiply. MakeInverse searches it over all 256
// bytes when the library is built.
struct SmLumaLift
{
    int32_t low;
    int32_t bias;
};

struct SmInverseMatrix
{
    int32_t y; // for luma minus yOffset, LumaBits; the chroma terms ChromaBits
    int32_t crToR;
    int32_t cbToG;
    int32_t crToG;
    int32_t cbToB;
    int32_t yOffset;
    SmLumaLift lift;
};

constexpr int32_t Fixed(double value, int bits)
{
    const double scaled = value * static_cast<double>(1 << bits);
    return static_cast<int32_t>(scaled < 0 ? scaled - 0.5 : scaled + 0.5);
}

// The luma row sums to `range`/255 and the chroma rows to 0: the largest term of each row (G for
// luma, the 0.5-like one for chroma) is what completes the sum, so it is not passed.
constexpr SmForwardMatrix MakeForward(double yr, double yb, double range, double cbr, double cbg, double crg,
                                      double crb, int32_t yOffset)
{
    SmForwardMatrix m{};
    m.y[0] = Fixed(yr, ForwardBits);
    m.y[2] = Fixed(yb, ForwardBits);
    m.y[1] = Fixed(range / 255.0, ForwardBits) - m.y[0] - m.y[2];
    m.cb[0] = Fixed(cbr, ForwardBits);
    m.cb[1] = Fixed(cbg, ForwardBits);
    m.cb[2] = -m.cb[0] - m.cb[1];
    m.cr[1] = Fixed(crg, ForwardBits);
    m.cr[2] = Fixed(crb, ForwardBits);
    m.cr[0] = -m.cr[1] - m.cr[2];
    m.yOffset = yOffset;
    return m;
}

// a x k / 2^15 rounded half up: the vector instruction's multiply.
constexpr int MultiplyRounded(int a, int k)
{
    return (a * k + (1 << 14)) >> 15;
}

// The luma term in 1/64: (y - offset) x 2^7 with the coefficient's LumaBits.
constexpr int LumaTerm(const SmInverseMatrix& m, int y)
{
    return MultiplyRounded((y - m.yOffset) * 128, m.y);
}

// The smallest exact lift, or low -1 where there is none.
constexpr SmLumaLift FindLumaLift(const SmInverseMatrix& m)
{
    for (int low = 0; low < 256 && m.y > 0 && m.y < 32768; ++low)
    {
        const int bias = ((low * m.y) >> 16) - LumaTerm(m, 0);
        bool exact = true;
        for (int y = 1; y < 256 && exact; ++y)
            exact = (((y * 256 + low) * m.y) >> 16) - bias == LumaTerm(m, y);
        if (exact)
            return SmLumaLift{low, bias};
    }
    return SmLumaLift{-1, 0};
}

constexpr SmInverseMatrix MakeInverse(double y, double crToR, double cbToG, double crToG, double cbToB, int32_t yOffset)
{
    SmInverseMatrix m{Fixed(y, LumaBits),       Fixed(crToR, ChromaBits), Fixed(cbToG, ChromaBits),
                      Fixed(crToG, ChromaBits), Fixed(cbToB, ChromaBits), yOffset,
                      SmLumaLift{-1, 0}};
    m.lift = FindLumaLift(m);
    return m;
}

// JPEG (JFIF): full range, Y = 0.299R + 0.587G + 0.114B, Cb = 0.5(B - Y)/0.886 + 128,
// Cr = 0.5(R - Y)/0.701 + 128.
inline constexpr SmForwardMatrix JpegForward =
    MakeForward(0.299, 0.114, 255.0, -0.168736, -0.331264, -0.418688, -0.081312, 0);
inline constexpr SmInverseMatrix JpegInverse = MakeInverse(1.0, 1.402, -0.344136, -0.714136, 1.772, 0);

// ITU-R BT.601 video range: Y = 16 + (65.481R + 128.553G + 24.966B)/255,
// Cb = 128 + (-37.797R - 74.203G + 112B)/255, Cr = 128 + (112R - 93.786G - 18.214B)/255; the
// inverse is the exact inverse of these (luma x 255/219, chroma x 255/224 of the JPEG terms).
inline constexpr SmForwardMatrix Bt601Forward = MakeForward(65.481 / 255.0, 24.966 / 255.0, 219.0, -37.797 / 255.0,
                                                            -74.203 / 255.0, -93.786 / 255.0, -18.214 / 255.0, 16);
inline constexpr SmInverseMatrix Bt601Inverse =
    MakeInverse(255.0 / 219.0, 1.402 * 255.0 / 224.0, -0.344136 * 255.0 / 224.0, -0.714136 * 255.0 / 224.0,
                1.772 * 255.0 / 224.0, 16);

// YUV: Y = 0.299R + 0.587G + 0.114B, U = 0.492(B - Y) + 128, V = 0.877(R - Y) + 128.
inline constexpr SmForwardMatrix YuvForward =
    MakeForward(0.299, 0.114, 255.0, -0.492 * 0.299, -0.492 * 0.587, -0.877 * 0.587, -0.877 * 0.114, 0);
inline constexpr SmInverseMatrix YuvInverse =
    MakeInverse(1.0, 1.0 / 0.877, -0.114 / 0.587 / 0.492, -0.299 / 0.587 / 0.877, 1.0 / 0.492, 0);

inline Ipp8u ForwardLuma(const SmForwardMatrix& m, int r, int g, int b)
{
    return Saturate((m.y[0] * r + m.y[1] * g + m.y[2] * b + (m.yOffset << ForwardBits) + (1 << (ForwardBits - 1))) >>
                    ForwardBits);
}

// r, g and b are the sums over 2^Shift pixels.
template <int Shift> inline Ipp8u ForwardChroma(const int32_t* k, int r, int g, int b)
{
    constexpr int bits = ForwardBits + Shift;
    return Saturate((k[0] * r + k[1] * g + k[2] * b + (128 << bits) + (1 << (bits - 1))) >> bits);
}

inline int Saturate16(int value)
{
    return value < -32768 ? -32768 : (value > 32767 ? 32767 : value);
}

// The three terms scaled to 1/64: luma as (y - offset) x 2^7, chroma as (c - 128) x 2^8, which
// fit 16 bits; the coefficient bits make up the rest of the 2^15.
inline void Inverse(const SmInverseMatrix& m, int y, int cb, int cr, Ipp8u& r, Ipp8u& g, Ipp8u& b)
{
    static_assert(LumaBits + 7 - 15 == TermBits && ChromaBits + 8 - 15 == TermBits);
    const int luma = LumaTerm(m, y);
    const int cbScaled = (cb - 128) * 256;
    const int crScaled = (cr - 128) * 256;
    const int red = MultiplyRounded(crScaled, m.crToR);
    const int green = MultiplyRounded(cbScaled, m.cbToG) + MultiplyRounded(crScaled, m.crToG);
    const int blue = MultiplyRounded(cbScaled, m.cbToB);
    constexpr int unit = 1 << (15 - TermBits);
    r = Saturate(MultiplyRounded(Saturate16(luma + red), unit));
    g = Saturate(MultiplyRounded(Saturate16(luma + green), unit));
    b = Saturate(MultiplyRounded(Saturate16(luma + blue), unit));
}
} // namespace NmPlatform::NmIppDetail
