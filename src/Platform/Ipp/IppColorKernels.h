#pragma once

#include "Platform/Ipp/IppColorMatrix.h"
#include "Platform/Ipp/IppColorRowsAvx2.h"
#include "Platform/Ipp/IppRows.h"
#include "Platform/Ipp/IppTypes.h"

// The one generic kernel behind every colour-conversion primitive, by packing (byte order and
// pixel stride of the packed side), subsampling (H x V pixels share a chroma sample) and matrix.
// Regions of a subsampled layout convert their largest part of whole blocks and report the rest
// with ippStsDoubleSize; callers complete odd edges themselves.
namespace NmPlatform::NmIppDetail
{
// What a packed writer does with the fourth byte: none (three-byte pixels), leave it, set it.
enum class EmFourth
{
    None,
    Keep,
    Set,
};

template <int Stride, int R, int G, int B, EmFourth Fourth> struct SmPacking
{
    static constexpr int stride = Stride;
    static constexpr int r = R;
    static constexpr int g = G;
    static constexpr int b = B;
    static constexpr EmFourth fourth = Fourth;
};

using PackedRgb = SmPacking<3, 0, 1, 2, EmFourth::None>;
using PackedBgr = SmPacking<3, 2, 1, 0, EmFourth::None>;
using PackedRgbx = SmPacking<4, 0, 1, 2, EmFourth::Keep>;
using PackedBgrx = SmPacking<4, 2, 1, 0, EmFourth::Keep>;
using PackedRgba = SmPacking<4, 0, 1, 2, EmFourth::Set>;
using PackedBgra = SmPacking<4, 2, 1, 0, EmFourth::Set>;

// --- rows; widths are whole blocks ---

template <class P> void ForwardLumaRow(const Ipp8u* s, Ipp8u* y, int width, const SmForwardMatrix& m)
{
    for (int x = 0; x < width; ++x, s += P::stride)
        y[x] = ForwardLuma(m, s[P::r], s[P::g], s[P::b]);
}

// s0 and s1 are the block's rows (the same row when V is 1).
template <class P, int H, int V>
void ForwardChromaRow(const Ipp8u* s0, const Ipp8u* s1, Ipp8u* cb, Ipp8u* cr, int chromaWidth, const SmForwardMatrix& m)
{
    constexpr int shift = (H == 2) + (V == 2);
    for (int x = 0; x < chromaWidth; ++x)
    {
        int r = 0;
        int g = 0;
        int b = 0;
        for (int i = 0; i < H; ++i)
        {
            const Ipp8u* p = s0 + (x * H + i) * P::stride;
            r += p[P::r];
            g += p[P::g];
            b += p[P::b];
            if constexpr (V == 2)
            {
                const Ipp8u* q = s1 + (x * H + i) * P::stride;
                r += q[P::r];
                g += q[P::g];
                b += q[P::b];
            }
        }
        cb[x] = ForwardChroma<shift>(m.cb, r, g, b);
        cr[x] = ForwardChroma<shift>(m.cr, r, g, b);
    }
}

// The luma and chroma rows of one row of blocks; subsampled forms take the vector rows where
// the processor has them and finish the row here.
template <class P, int H, int V>
void ForwardBlockRow(const Ipp8u* s0, const Ipp8u* s1, Ipp8u* y0, Ipp8u* y1, Ipp8u* cb, Ipp8u* cr, int width,
                     const SmForwardMatrix& m)
{
    int done = 0;
    if constexpr (H == 2)
    {
        static_assert(P::g == 1);
        done = ForwardRowsAvx2(P::stride, P::b == 0, m, s0, V == 2 ? s1 : nullptr, y0, y1, cb, cr, width);
    }
    const int rest = width - done;
    const int skip = done * P::stride;
    ForwardLumaRow<P>(s0 + skip, y0 + done, rest, m);
    if constexpr (V == 2)
        ForwardLumaRow<P>(s1 + skip, y1 + done, rest, m);
    ForwardChromaRow<P, H, V>(s0 + skip, s1 + skip, cb + done / H, cr + done / H, rest / H, m);
}

// Chroma sample x / H serves pixel x: going up is replication.
template <class P, int H>
void InverseRow(const Ipp8u* y, const Ipp8u* cb, const Ipp8u* cr, Ipp8u* d, int width, const SmInverseMatrix& m,
                Ipp8u alpha)
{
    int done = 0;
    if constexpr (H == 2 && P::fourth != EmFourth::Keep)
    {
        static_assert(P::g == 1);
        done = InverseRowAvx2(P::stride, P::b == 0, m, y, cb, cr, d, width, alpha);
    }
    d += done * P::stride;
    for (int x = done; x < width; ++x, d += P::stride)
    {
        Inverse(m, y[x], cb[x / H], cr[x / H], d[P::r], d[P::g], d[P::b]);
        if constexpr (P::fourth == EmFourth::Set)
            d[3] = alpha;
    }
}

// --- regions ---

inline IppStatus CheckBlocks(IppiSize size, int h, int v)
{
    if (size.width < h || size.height < v)
        return ippStsSizeErr;
    return size.width % h != 0 || size.height % v != 0 ? ippStsDoubleSize : ippStsNoErr;
}

// Packed source, planar destination: dst[0] luma, dst[1] Cb, dst[2] Cr.
template <class P, int H, int V>
IppStatus ForwardRegion(const Ipp8u* src, int srcStep, Ipp8u* const dst[3], const int dstStep[3], IppiSize size,
                        const SmForwardMatrix& m)
{
    if (src == nullptr || dst == nullptr || dstStep == nullptr || !dst[0] || !dst[1] || !dst[2])
        return ippStsNullPtrErr;
    const IppStatus status = CheckBlocks(size, H, V);
    if (status < 0)
        return status;
    const int width = size.width / H * H;
    const int height = size.height / V * V;
    for (int y = 0; y < height; y += V)
        ForwardBlockRow<P, H, V>(Row(src, srcStep, y), Row(src, srcStep, y + V - 1), Row(dst[0], dstStep[0], y),
                                 Row(dst[0], dstStep[0], y + V - 1), Row(dst[1], dstStep[1], y / V),
                                 Row(dst[2], dstStep[2], y / V), width, m);
    return status;
}

// Packed source, one luma plane.
template <class P>
IppStatus ForwardLumaRegion(const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep, IppiSize size,
                            const SmForwardMatrix& m)
{
    if (const IppStatus status = CheckArguments(size, src, dst); status != ippStsNoErr)
        return status;
    for (int y = 0; y < size.height; ++y)
        ForwardLumaRow<P>(Row(src, srcStep, y), Row(dst, dstStep, y), size.width, m);
    return ippStsNoErr;
}

// Planar source, packed destination; the fourth byte as P says.
template <class P, int H, int V>
IppStatus InverseRegion(const Ipp8u* const src[3], const int srcStep[3], Ipp8u* dst, int dstStep, IppiSize size,
                        const SmInverseMatrix& m, Ipp8u alpha)
{
    if (src == nullptr || srcStep == nullptr || dst == nullptr || !src[0] || !src[1] || !src[2])
        return ippStsNullPtrErr;
    const IppStatus status = CheckBlocks(size, H, V);
    if (status < 0)
        return status;
    const int width = size.width / H * H;
    const int height = size.height / V * V;
    for (int y = 0; y < height; ++y)
        InverseRow<P, H>(Row(src[0], srcStep[0], y), Row(src[1], srcStep[1], y / V), Row(src[2], srcStep[2], y / V),
                         Row(dst, dstStep, y), width, m, alpha);
    return status;
}

// Three planes to three planes, 4:4:4, sharing one step on each side: R, G, B to Y, Cb, Cr or
// back. A packed pixel can be passed as three planes one byte apart.
inline IppStatus ForwardPlanar(const Ipp8u* const src[3], int srcStep, Ipp8u* const dst[3], int dstStep, IppiSize size,
                               const SmForwardMatrix& m)
{
    if (src == nullptr || dst == nullptr)
        return ippStsNullPtrErr;
    if (const IppStatus status = CheckArguments(size, src[0], src[1], src[2], dst[0], dst[1], dst[2]);
        status != ippStsNoErr)
        return status;
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x)
        {
            const int r = Row(src[0], srcStep, y)[x];
            const int g = Row(src[1], srcStep, y)[x];
            const int b = Row(src[2], srcStep, y)[x];
            // Read before writing: a pixel may be converted onto itself.
            Row(dst[0], dstStep, y)[x] = ForwardLuma(m, r, g, b);
            Row(dst[1], dstStep, y)[x] = ForwardChroma<0>(m.cb, r, g, b);
            Row(dst[2], dstStep, y)[x] = ForwardChroma<0>(m.cr, r, g, b);
        }
    return ippStsNoErr;
}

inline IppStatus InversePlanar(const Ipp8u* const src[3], int srcStep, Ipp8u* const dst[3], int dstStep, IppiSize size,
                               const SmInverseMatrix& m)
{
    if (src == nullptr || dst == nullptr)
        return ippStsNullPtrErr;
    if (const IppStatus status = CheckArguments(size, src[0], src[1], src[2], dst[0], dst[1], dst[2]);
        status != ippStsNoErr)
        return status;
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x)
        {
            Ipp8u r;
            Ipp8u g;
            Ipp8u b;
            Inverse(m, Row(src[0], srcStep, y)[x], Row(src[1], srcStep, y)[x], Row(src[2], srcStep, y)[x], r, g, b);
            Row(dst[0], dstStep, y)[x] = r;
            Row(dst[1], dstStep, y)[x] = g;
            Row(dst[2], dstStep, y)[x] = b;
        }
    return ippStsNoErr;
}
} // namespace NmPlatform::NmIppDetail
