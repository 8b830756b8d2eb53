/*
 * Mirrors 8-bit images left to right, top to bottom or both ways. The entry points fix the pixel
 * size and the number of bytes moved per pixel as template arguments and go through Mirror, which
 * checks the arguments and then works in place or from source to destination. In place,
 * one-channel rows use byte routines picked once for the processor, while wider pixels are swapped
 * one at a time or, for plain row exchanges, as bytes. Out of place, libyuv takes some of the
 * cases and row loops the rest.
 */
#include "Platform/Ipp/IppiMirror.h"

#include "Platform/Ipp/IppCpuFeatures.h"
#include "Platform/Ipp/IppPixel.h"
#include "Platform/Ipp/IppRows.h"
#include "Platform/Ipp/IppiMirrorRows.h"

#include <libyuv/planar_functions.h>

#include <utility>

using namespace NmPlatform::NmIppDetail;

namespace NmPlatform::NmIppDetail
{
// Swaps pairs from the ends inward, n / 2 of them. For n = 5 these are 0 with 4 and 1 with 3; byte
// 2 stays, and n of 0 or 1 changes nothing.
void ReverseBytesInPlaceGeneric(Ipp8u* row, int n)
{
    for (int x = 0; x < n / 2; ++x)
        std::swap(row[x], row[n - 1 - x]);
}

// The rows must be distinct: with a equal to b each pair would be swapped twice and end up
// unchanged.
void ExchangeReversedBytesGeneric(Ipp8u* a, Ipp8u* b, int n)
{
    for (int x = 0; x < n; ++x)
        std::swap(a[x], b[n - 1 - x]);
}

} // namespace NmPlatform::NmIppDetail

#if defined(__x86_64__)

#include <immintrin.h>

namespace NmPlatform::NmIppDetail
{
namespace
{
__attribute__((target("ssse3"))) inline __m128i Reverse16(__m128i v)
{
    // Entry i of the mask names the source byte for result byte i, so result byte 0 takes byte 15.
    return _mm_shuffle_epi8(v, _mm_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0));
}

// Bytes reversed within each half, then the halves exchanged.
__attribute__((target("avx2"))) inline __m256i Reverse32(__m256i v)
{
    const __m256i order = _mm256_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10,
                                           9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    // The byte shuffle cannot cross the 128-bit halves, hence the order listed twice. 0x4E then
    // picks the 64-bit quarters 2, 3, 0, 1, which exchanges the halves.
    return _mm256_permute4x64_epi64(_mm256_shuffle_epi8(v, order), 0x4E);
}

// Unaligned access is needed because blocks counted back from a row's end can start at any
// address.
__attribute__((target("ssse3"))) inline __m128i Load16(const Ipp8u* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

__attribute__((target("ssse3"))) inline void Store16(Ipp8u* p, __m128i v)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

__attribute__((target("avx2"))) inline __m256i Load32(const Ipp8u* p)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

__attribute__((target("avx2"))) inline void Store32(Ipp8u* p, __m256i v)
{
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}
} // namespace

// Blocks from both ends change places reversed. A middle of one to two blocks is done as two
// overlapping blocks, both read before either is written.
__attribute__((target("ssse3"))) void ReverseBytesInPlaceSsse3(Ipp8u* row, int n)
{
    // After each pass row and n describe the middle still to be reversed. For n = 50 one pass
    // leaves 18 bytes starting at offset 16.
    for (; n >= 32; row += 16, n -= 32)
    {
        const __m128i left = Load16(row);
        const __m128i right = Load16(row + n - 16);
        Store16(row, Reverse16(right));
        Store16(row + n - 16, Reverse16(left));
    }
    // A 16-byte block would reach outside a middle this short, into bytes already finished or
    // beyond the row.
    if (n < 16)
        return ReverseBytesInPlaceGeneric(row, n);
    // For n = 18 the blocks cover bytes 0 to 15 and 2 to 17. Both stores put the same values in
    // the shared bytes 2 to 15; byte 2, for one, gets old byte 15 either way.
    const __m128i left = Load16(row);
    const __m128i right = Load16(row + n - 16);
    Store16(row, Reverse16(right));
    Store16(row + n - 16, Reverse16(left));
}

__attribute__((target("avx2"))) void ReverseBytesInPlaceAvx2(Ipp8u* row, int n)
{
    for (; n >= 64; row += 32, n -= 64)
    {
        const __m256i left = Load32(row);
        const __m256i right = Load32(row + n - 32);
        Store32(row, Reverse32(right));
        Store32(row + n - 32, Reverse32(left));
    }
    // Up to 31 bytes remain here, and the 16-byte routine can still do 16 or more of them as
    // vectors.
    if (n < 32)
        return ReverseBytesInPlaceSsse3(row, n);
    const __m256i left = Load32(row);
    const __m256i right = Load32(row + n - 32);
    Store32(row, Reverse32(right));
    Store32(row + n - 32, Reverse32(left));
}

// Whole blocks change places reversed; a last partial block is done as the block that ends at
// the row's end, read before the loop (an exchange done twice would undo itself) and written
// after it.
__attribute__((target("ssse3"))) void ExchangeReversedBytesSsse3(Ipp8u* a, Ipp8u* b, int n)
{
    if (n < 16)
        return ExchangeReversedBytesGeneric(a, b, n);
    const __m128i lastOfA = Load16(a + n - 16);
    const __m128i firstOfB = Load16(b);
    for (int x = 0; x + 16 <= n; x += 16)
    {
        const __m128i fromA = Load16(a + x);
        const __m128i fromB = Load16(b + n - x - 16);
        Store16(a + x, Reverse16(fromB));
        Store16(b + n - x - 16, Reverse16(fromA));
    }
    // For n = 40 the loop has done a[0..31] and b[8..39]; these stores finish a[24..39] and
    // b[0..15]. The overlap receives the values it already holds, so when n is a multiple of 16
    // they change nothing.
    Store16(a + n - 16, Reverse16(firstOfB));
    Store16(b, Reverse16(lastOfA));
}

__attribute__((target("avx2"))) void ExchangeReversedBytesAvx2(Ipp8u* a, Ipp8u* b, int n)
{
    if (n < 32)
        return ExchangeReversedBytesSsse3(a, b, n);
    // Same scheme with 32-byte blocks: for n = 40 the loop runs once, and the saved blocks
    // complete a[8..39] and b[0..31].
    const __m256i lastOfA = Load32(a + n - 32);
    const __m256i firstOfB = Load32(b);
    for (int x = 0; x + 32 <= n; x += 32)
    {
        const __m256i fromA = Load32(a + x);
        const __m256i fromB = Load32(b + n - x - 32);
        Store32(a + x, Reverse32(fromB));
        Store32(b + n - x - 32, Reverse32(fromA));
    }
    Store32(a + n - 32, Reverse32(firstOfB));
    Store32(b, Reverse32(lastOfA));
}
} // namespace NmPlatform::NmIppDetail

#else

namespace NmPlatform::NmIppDetail
{
// On other processors the vector names forward to the plain loops, since ByteRows below refers to
// them in every build.
void ReverseBytesInPlaceSsse3(Ipp8u* row, int n)
{
    ReverseBytesInPlaceGeneric(row, n);
}

void ReverseBytesInPlaceAvx2(Ipp8u* row, int n)
{
    ReverseBytesInPlaceGeneric(row, n);
}

void ExchangeReversedBytesSsse3(Ipp8u* a, Ipp8u* b, int n)
{
    ExchangeReversedBytesGeneric(a, b, n);
}

void ExchangeReversedBytesAvx2(Ipp8u* a, Ipp8u* b, int n)
{
    ExchangeReversedBytesGeneric(a, b, n);
}
} // namespace NmPlatform::NmIppDetail

#endif

namespace
{
struct SmByteRows
{
    ReverseBytesInPlaceRow reverse;
    ExchangeReversedBytesRow exchange;
};

const SmByteRows& ByteRows()
{
    // The processor is queried once, on the first call; later calls reuse the table. AVX2 is
    // tested first so that the widest supported routines win.
    static const SmByteRows rows = HasAvx2()    ? SmByteRows{ReverseBytesInPlaceAvx2, ExchangeReversedBytesAvx2}
                                   : HasSsse3() ? SmByteRows{ReverseBytesInPlaceSsse3, ExchangeReversedBytesSsse3}
                                                : SmByteRows{ReverseBytesInPlaceGeneric, ExchangeReversedBytesGeneric};
    return rows;
}

// Writes the pixels in reverse order while keeping the byte order inside each pixel. The
// __restrict pointers require that source and destination rows do not overlap.
template <int Stride, int Moved> void ReverseRow(const Ipp8u* __restrict s, Ipp8u* __restrict d, int width)
{
    if constexpr (Stride == 4 && Moved == 4)
    {
        // Whole words, which the compiler reverses with vector shuffles.
        for (int x = 0; x < width; ++x)
            StoreWord(d + x * 4, LoadWord(s + (width - 1 - x) * 4));
    }
    else
        for (int x = 0; x < width; ++x)
            CopyPixel<Moved>(d + x * Stride, s + (width - 1 - x) * Stride);
}

template <int Stride, int Moved> void CopyRow(const Ipp8u* s, Ipp8u* d, int width)
{
    // When Moved is smaller than Stride a memcpy would also overwrite the destination bytes that
    // must keep their values, so pixels are copied singly.
    if constexpr (Stride == Moved)
        std::memcpy(d, s, static_cast<size_t>(width) * Stride);
    else
        for (int x = 0; x < width; ++x)
            CopyPixel<Moved>(d + x * Stride, s + x * Stride);
}

template <int Stride, int Moved> void ReverseRowInPlace(Ipp8u* row, int width)
{
    // Reversing bytes equals reversing pixels only when a pixel is one byte; with wider pixels it
    // would also reverse the channels.
    if constexpr (Stride == 1)
        ByteRows().reverse(row, width);
    else
        for (int x = 0; x < width / 2; ++x)
            SwapPixels<Moved>(row + x * Stride, row + (width - 1 - x) * Stride);
}

// Two rows exchanged; rows of whole pixels as one run of bytes, which the compiler swaps in
// vector registers.
template <int Stride, int Moved> void ExchangeRows(Ipp8u* __restrict a, Ipp8u* __restrict b, int width)
{
    if constexpr (Stride == Moved)
        for (int i = 0; i < width * Stride; ++i)
            std::swap(a[i], b[i]);
    else
        for (int x = 0; x < width; ++x)
            SwapPixels<Moved>(a + x * Stride, b + x * Stride);
}

template <int Stride, int Moved> void ExchangeRowsReversed(Ipp8u* a, Ipp8u* b, int width)
{
    if constexpr (Stride == 1)
        ByteRows().exchange(a, b, width);
    else
        for (int x = 0; x < width; ++x)
            SwapPixels<Moved>(a + x * Stride, b + (width - 1 - x) * Stride);
}

template <int Stride, int Moved> void MirrorInPlace(Ipp8u* data, int step, IppiSize size, IppiAxis axis)
{
    const int w = size.width;
    if (axis == ippAxsVertical)
    {
        for (int y = 0; y < size.height; ++y)
            ReverseRowInPlace<Stride, Moved>(Row(data, step, y), w);
        return;
    }
    // Stops at half the height, because going on would exchange each pair back. With 5 rows, 0
    // pairs with 4 and 1 with 3.
    for (int y = 0; y < size.height / 2; ++y)
    {
        Ipp8u* a = Row(data, step, y);
        Ipp8u* b = Row(data, step, size.height - 1 - y);
        if (axis == ippAxsHorizontal)
            ExchangeRows<Stride, Moved>(a, b, w);
        else
            ExchangeRowsReversed<Stride, Moved>(a, b, w);
    }
    // An odd height leaves a middle row without a partner. It already has its place, but for both
    // axes its pixels must still be reversed.
    if (axis == ippAxsBoth && size.height % 2 == 1)
        ReverseRowInPlace<Stride, Moved>(Row(data, step, size.height / 2), w);
}

template <int Stride, int Moved>
IppStatus Mirror(const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep, IppiSize size, IppiAxis axis)
{
    if (const IppStatus status = CheckArguments(size, src, dst); status != ippStsNoErr)
        return status;
    if (axis != ippAxsHorizontal && axis != ippAxsVertical && axis != ippAxsBoth)
        return ippStsMirrorFlipErr;
    // In-place work needs the same start and the same step. Anything else takes the copying path,
    // which relies on regions that do not overlap.
    if (src == dst && srcStep == dstStep)
    {
        MirrorInPlace<Stride, Moved>(dst, dstStep, size, axis);
        return ippStsNoErr;
    }
    if (axis != ippAxsVertical)
    {
        // Row order reversed: read the source from its last row upward.
        src = Row(src, srcStep, size.height - 1);
        // Row y now means source row height - 1 - y: with 1080 rows, y = 0 reads row 1079 and y =
        // 1079 reads row 0. The code below thus handles both axes like a left-to-right mirror.
        srcStep = -srcStep;
    }
    // libyuv reverses the bytes of rows and whole four-byte pixels faster, with the same result.
    if constexpr (Stride == 1)
        if (axis != ippAxsHorizontal)
        {
            libyuv::MirrorPlane(src, srcStep, dst, dstStep, size.width, size.height);
            return ippStsNoErr;
        }
    if constexpr (Stride == 4 && Moved == 4)
        if (axis != ippAxsHorizontal)
            return libyuv::ARGBMirror(src, srcStep, dst, dstStep, size.width, size.height) == 0 ? ippStsNoErr
                                                                                                : ippStsErr;
    for (int y = 0; y < size.height; ++y)
    {
        const Ipp8u* s = Row(src, srcStep, y);
        Ipp8u* d = Row(dst, dstStep, y);
        if (axis == ippAxsHorizontal)
            CopyRow<Stride, Moved>(s, d, size.width);
        else
            ReverseRow<Stride, Moved>(s, d, size.width);
    }
    return ippStsNoErr;
}
} // namespace

IppStatus ippiMirror_8u_C1R(const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep, IppiSize size, IppiAxis axis)
{
    return Mirror<1, 1>(src, srcStep, dst, dstStep, size, axis);
}

IppStatus ippiMirror_8u_C3R(const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep, IppiSize size, IppiAxis axis)
{
    return Mirror<3, 3>(src, srcStep, dst, dstStep, size, axis);
}

IppStatus ippiMirror_8u_C4R(const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep, IppiSize size, IppiAxis axis)
{
    return Mirror<4, 4>(src, srcStep, dst, dstStep, size, axis);
}

IppStatus ippiMirror_8u_AC4R(const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep, IppiSize size, IppiAxis axis)
{
    // Pixels are four bytes apart but three are moved, so the destination's fourth byte stays.
    // This also keeps the call away from ARGBMirror, which would move all four.
    return Mirror<4, 3>(src, srcStep, dst, dstStep, size, axis);
}
