#include "MediaProcessing/Video/Transformation/Nv12SpanWriter.h"

#include "Platform/Ipp/IppCpuFeatures.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

// The span forms keep the per-pixel arithmetic where it rounds and reorder it where it is exact:
// a bilinear chroma mix of bytes with weights in 1/256 steps is a whole number of 2^-16 below
// 256, so mixing the top and bottom rows first, then left and right, in whole numbers, and
// scaling by 2^-16 gives the very float of the per-pixel mix. Loops over the span are kept
// simple so that the compiler vectorises them.
#define QM_INLINE [[gnu::always_inline]] inline
#define QM_INLINE_LAMBDA __attribute__((always_inline))

namespace NmMediaProcessing
{
namespace
{
using NmPlatform::EmShaderFilter;
using NmPlatform::EmTexelLayout;
using NmPlatform::FloorToInt;
using NmPlatform::SmPixelSpan;
using NmPlatform::SmShaderResources;
using NmPlatform::SmShaderTexture;

constexpr float Snap = SmShaderTexture::Snap;
constexpr float ByteScale = 1.0f / 255.0f;
constexpr uint32_t Block = 256;
constexpr int32_t MaxBlockRows = 64;
constexpr int32_t MaxChromaColumns = 1024;

// The offsets of the super-sampling block around a pixel, in texels of the luma plane.
struct SmLumaBlock
{
    explicit SmLumaBlock(const SmShaderResources& r)
    {
        const auto s = r.Constants<SmSuperSampling>(SuperSamplingSlot);
        const auto fx = static_cast<int32_t>(s.m_filterX);
        const auto fy = static_cast<int32_t>(s.m_filterY);
        single = fx < 2 || fy < 2;
        firstX = single ? 0 : -(fx / 2), lastX = single ? 1 : fx / 2;
        firstY = single ? 0 : -(fy / 2), lastY = single ? 1 : fy / 2;
        stepX = single ? 0.0f : 1.0f / float(s.m_sourceWidth);
        stepY = single ? 0.0f : 1.0f / float(s.m_sourceHeight);
        scale = 1.0f / (255.0f * float((lastX - firstX) * (lastY - firstY)));
    }

    bool single = true;
    int32_t firstX = 0, lastX = 1, firstY = 0, lastY = 1;
    float stepX = 0.0f, stepY = 0.0f, scale = ByteScale;
};

QM_INLINE int32_t Column(float u, float offset, float width, int32_t last)
{
    return std::clamp(FloorToInt((u + offset) * width + Snap), 0, last);
}

// The sub-texel position of a bilinear read, in 1/256 texel: texel n >> 8, weight n & 255.
QM_INLINE int32_t LinearPosition(float u, float size)
{
    return FloorToInt((u * size - 0.5f) * 256.0f + 0.5f);
}

// Texels `Stride` apart set or add to the sums.
template <int32_t Stride>
QM_INLINE void AddTexels(const uint8_t* __restrict texels, uint32_t count, bool first, int32_t* __restrict sum)
{
    if (first)
        for (uint32_t i = 0; i < count; ++i)
            sum[i] = texels[Stride * i];
    else
        for (uint32_t i = 0; i < count; ++i)
            sum[i] += texels[Stride * i];
}

// Luma sums of `count` pixels from `u` on, stepping `du`, of the block rows `rows`.
QM_INLINE void SumLuma(const SmShaderTexture& luma, const SmLumaBlock& block, const uint8_t* const* rows,
                       int32_t rowCount, const float* __restrict u, uint32_t count, int32_t* __restrict sum)
{
    const float width = float(luma.m_width);
    const int32_t last = luma.m_width - 1;
    int32_t column[Block];
    for (int32_t x = block.firstX; x < block.lastX; ++x)
    {
        const float offset = float(x) * block.stepX;
        for (uint32_t i = 0; i < count; ++i)
            column[i] = Column(u[i], offset, width, last);
        // Along a row the columns mostly run on by a whole step (one at one texel per pixel):
        // read the row with that stride.
        const int32_t stride = count > 1 ? column[1] - column[0] : 1;
        int32_t offRun = 0;
        for (uint32_t i = 0; i < count; ++i)
            offRun |= column[i] - column[0] - stride * static_cast<int32_t>(i);
        const int32_t strided = offRun == 0 && stride >= 1 && stride <= 4 ? stride : 0;
        for (int32_t r = 0; r < rowCount; ++r)
        {
            // The first texels of the block set the sums, the others add to them.
            const bool first = x == block.firstX && r == 0;
            const uint8_t* __restrict texels = rows[r];
            switch (strided)
            {
            case 1: AddTexels<1>(texels + column[0], count, first, sum); break;
            case 2: AddTexels<2>(texels + column[0], count, first, sum); break;
            case 3: AddTexels<3>(texels + column[0], count, first, sum); break;
            case 4: AddTexels<4>(texels + column[0], count, first, sum); break;
            default:
                if (first)
                    for (uint32_t i = 0; i < count; ++i)
                        sum[i] = texels[column[i]];
                else
                    for (uint32_t i = 0; i < count; ++i)
                        sum[i] += texels[column[i]];
            }
        }
    }
}

#if defined(__x86_64__)

// The 32-bit elements of the sixteen in `low` and `high` that `index` (0 to 15) picks.
QM_INLINE QM_AVX2 __m256i Pick(__m256i low, __m256i high, __m256i index)
{
    const __m256i upper = _mm256_cmpgt_epi32(index, _mm256_set1_epi32(7));
    return _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(low, index), _mm256_permutevar8x32_epi32(high, index), upper);
}

// The general chroma mix of eight pixels at a time, as 32-bit whole numbers: a chroma column's
// Cb and Cr are the halves of a 32-bit element of `mixed`; the columns of eight pixels that lie
// within sixteen are picked from two reads, others gathered. Returns the pixels done.
QM_AVX2 uint32_t MixColumnsAvx2(const uint16_t* mixed, int32_t columns, const int32_t* at, const int32_t* weight,
                                uint32_t count, float* __restrict cb, float* __restrict cr)
{
    const auto* elements = reinterpret_cast<const int*>(mixed);
    const __m256i lowHalf = _mm256_set1_epi32(0xFFFF);
    const __m256i one = _mm256_set1_epi32(1);
    uint32_t i = 0;
    for (; i + 8 <= count; i += 8)
    {
        const int32_t first = at[i];
        const __m256i index = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + i));
        __m256i left, right;
        if (at[i + 7] + 1 - first < 16 && first + 16 <= columns)
        {
            const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(mixed + 2 * first));
            const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(mixed + 2 * first + 16));
            const __m256i offset = _mm256_sub_epi32(index, _mm256_set1_epi32(first));
            left = Pick(low, high, offset);
            right = Pick(low, high, _mm256_add_epi32(offset, one));
        }
        else
        {
            left = _mm256_i32gather_epi32(elements, index, 4);
            right = _mm256_i32gather_epi32(elements, _mm256_add_epi32(index, one), 4);
        }
        const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weight + i));
        const __m256i v = _mm256_sub_epi32(_mm256_set1_epi32(256), w);
        const __m256i mixedCb = _mm256_add_epi32(_mm256_mullo_epi32(_mm256_and_si256(left, lowHalf), v),
                                                 _mm256_mullo_epi32(_mm256_and_si256(right, lowHalf), w));
        const __m256i mixedCr = _mm256_add_epi32(_mm256_mullo_epi32(_mm256_srli_epi32(left, 16), v),
                                                 _mm256_mullo_epi32(_mm256_srli_epi32(right, 16), w));
        _mm256_storeu_ps(cb + i, _mm256_cvtepi32_ps(mixedCb));
        _mm256_storeu_ps(cr + i, _mm256_cvtepi32_ps(mixedCr));
    }
    return i;
}
#endif

// The chroma mixes (Cb, Cr) of `count` pixels as whole numbers, 65536 * 255 times the chroma:
// every product and sum stays below 2^24, so the floats they end in hold them exactly, and the
// mixes of the top and bottom rows below 2^16. They start at the index returned in `cb` and
// `cr`, which hold ChromaMixes values.
constexpr uint32_t ChromaMixes = Block + 2;
template <bool Avx2>
QM_INLINE uint32_t MixChroma(const SmShaderTexture& chroma, const uint8_t* top, const uint8_t* bottom, int32_t weightY,
                             const float* __restrict u, uint32_t count, float* __restrict cb, float* __restrict cr)
{
    const float width = float(chroma.m_width);
    const int32_t last = chroma.m_width - 1;
    int32_t left[Block], weight[Block];
    for (uint32_t i = 0; i < count; ++i)
    {
        const int32_t n = LinearPosition(u[i], width);
        left[i] = n >> 8;
        weight[i] = n & 255;
    }
    const int32_t upper = 256 - weightY;
    const int32_t lower = weightY;
    const auto column = [&](int32_t c, int32_t channel) QM_INLINE_LAMBDA
    {
        const size_t at = 2 * size_t(std::clamp(c, 0, last)) + size_t(channel);
        return int32_t(top[at]) * upper + int32_t(bottom[at]) * lower;
    };
    int32_t low = INT32_MAX, high = INT32_MIN;
    for (uint32_t i = 0; i < count; ++i)
    {
        low = std::min(low, left[i]);
        high = std::max(high, left[i]);
    }
    const int32_t columns = high + 2 - low;
    if (columns > MaxChromaColumns)
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            const int32_t w = weight[i];
            cb[i] = float(column(left[i], 0) * (256 - w) + column(left[i] + 1, 0) * w);
            cr[i] = float(column(left[i], 1) * (256 - w) + column(left[i] + 1, 1) * w);
        }
        return 0;
    }
    // The top and bottom rows mixed per chroma column from `low` on first, edges clamped, Cb and
    // Cr interleaved as in the texture.
    uint16_t mixed[2 * MaxChromaColumns];
    const int32_t inside = std::max(low, 0);
    const int32_t insideEnd = std::min(low + columns, last + 1);
    const auto edge = [&](int32_t c) QM_INLINE_LAMBDA
    {
        mixed[2 * (c - low)] = static_cast<uint16_t>(column(c, 0));
        mixed[2 * (c - low) + 1] = static_cast<uint16_t>(column(c, 1));
    };
    for (int32_t c = low; c < std::min(inside, low + columns); ++c)
        edge(c);
    if (inside < insideEnd)
    {
        const uint8_t* __restrict t = top + 2 * size_t(inside);
        const uint8_t* __restrict d = bottom + 2 * size_t(inside);
        uint16_t* __restrict to = mixed + 2 * (inside - low);
        for (int32_t j = 0; j < 2 * (insideEnd - inside); ++j)
            to[j] = static_cast<uint16_t>(int32_t(t[j]) * upper + int32_t(d[j]) * lower);
    }
    for (int32_t c = std::max(insideEnd, low); c < low + columns; ++c)
        edge(c);

    // At one luma texel per pixel, pixels come in pairs between the same two chroma columns with
    // two weights, alternating: mix each column pair with both weights, then interleave.
    const int32_t phase = count > 1 && left[1] != left[0] ? 1 : 0;
    const int32_t weights[2] = {weight[phase], weight[1 - phase]};
    int32_t offPattern = count > 1 ? 0 : 1;
    for (uint32_t i = 0; i < count; ++i)
    {
        const auto at = static_cast<int32_t>(i) + phase;
        offPattern |= left[i] - (left[0] + (at >> 1));
        offPattern |= weight[i] - ((at & 1) != 0 ? weights[1] : weights[0]);
    }
    if (offPattern == 0)
    {
        const int32_t pairs = (static_cast<int32_t>(count) - 1 + phase) / 2 + 1;
        const int32_t w0 = weights[0], w1 = weights[1];
        const int32_t v0 = 256 - w0, v1 = 256 - w1;
        for (int32_t k = 0; k < pairs; ++k)
        {
            const int32_t leftCb = mixed[2 * k], rightCb = mixed[2 * k + 2];
            const int32_t leftCr = mixed[2 * k + 1], rightCr = mixed[2 * k + 3];
            cb[2 * k] = float(leftCb * v0 + rightCb * w0);
            cb[2 * k + 1] = float(leftCb * v1 + rightCb * w1);
            cr[2 * k] = float(leftCr * v0 + rightCr * w0);
            cr[2 * k + 1] = float(leftCr * v1 + rightCr * w1);
        }
        return phase;
    }
    int32_t at[Block];
    for (uint32_t i = 0; i < count; ++i)
        at[i] = left[i] - low;
    uint32_t done = 0;
#if defined(__x86_64__)
    if constexpr (Avx2)
        done = MixColumnsAvx2(mixed, columns, at, weight, count, cb, cr);
#endif
    for (uint32_t i = done; i < count; ++i)
    {
        const uint16_t* p = mixed + 2 * at[i];
        const int32_t w = weight[i];
        cb[i] = float(int32_t(p[0]) * (256 - w) + int32_t(p[2]) * w);
        cr[i] = float(int32_t(p[1]) * (256 - w) + int32_t(p[3]) * w);
    }
    return 0;
}

// Channels as unorm bytes in target order: four to a pixel, or one (R8) or two (R8G8).
template <EmTexelLayout Layout>
QM_INLINE void Store(const float* __restrict r, const float* __restrict g, const float* __restrict b, uint32_t count,
                     uint8_t* __restrict out)
{
    // As UnormOf for the finite channels of the NV12 conversion (within -2..3): rounded, then
    // clamped as whole numbers, which vectorises where float selects before the rounding do not.
    const auto UnitToUnorm = [](float value) QM_INLINE_LAMBDA
    { return std::min(std::max(NmPlatform::UnitToUnorm(value), 0), 255); };
    if constexpr (Layout == EmTexelLayout::R8)
        for (uint32_t i = 0; i < count; ++i)
            out[i] = static_cast<uint8_t>(UnitToUnorm(r[i]));
    else if constexpr (Layout == EmTexelLayout::R8G8)
        for (uint32_t i = 0; i < count; ++i)
        {
            out[2 * i] = static_cast<uint8_t>(UnitToUnorm(r[i]));
            out[2 * i + 1] = static_cast<uint8_t>(UnitToUnorm(g[i]));
        }
    else
    {
        const float* __restrict first = Layout == EmTexelLayout::B8G8R8A8 ? b : r;
        const float* __restrict third = Layout == EmTexelLayout::B8G8R8A8 ? r : b;
        for (uint32_t i = 0; i < count; ++i)
        {
            const auto p = static_cast<uint32_t>(UnitToUnorm(first[i]));
            const auto q = static_cast<uint32_t>(UnitToUnorm(g[i]));
            const auto s = static_cast<uint32_t>(UnitToUnorm(third[i]));
            const uint32_t packed = std::endian::native == std::endian::little ? p | q << 8 | s << 16 | 0xFF000000u
                                                                               : p << 24 | q << 16 | s << 8 | 0xFFu;
            std::memcpy(out + 4 * size_t(i), &packed, 4);
        }
    }
}

QM_INLINE void StoreAs(EmTexelLayout layout, const float* r, const float* g, const float* b, uint32_t count,
                       uint8_t* out)
{
    switch (layout)
    {
    case EmTexelLayout::R8: Store<EmTexelLayout::R8>(r, g, b, count, out); break;
    case EmTexelLayout::R8G8: Store<EmTexelLayout::R8G8>(r, g, b, count, out); break;
    case EmTexelLayout::B8G8R8A8: Store<EmTexelLayout::B8G8R8A8>(r, g, b, count, out); break;
    default: Store<EmTexelLayout::R8G8B8A8>(r, g, b, count, out); break;
    }
}

template <bool Gray, bool Avx2>
QM_INLINE bool WriteNv12SpanBody(const SmShaderResources& r, const SmPixelSpan& span, EmTexelLayout layout,
                                 uint8_t* row)
{
    const uint32_t bytesPerTexel = NmPlatform::BytesPerTexel(layout);
    if (span.m_dv != 0.0f || bytesPerTexel == 0 || !IsNv12Binding(r, Gray))
        return false;
    const SmShaderTexture& luma = r.Texture(0);
    const SmShaderTexture& chroma = r.Texture(1);
    const SmLumaBlock block(r);
    if (block.lastY - block.firstY > MaxBlockRows)
        return false;
    const uint8_t* lumaRows[MaxBlockRows];
    int32_t rowCount = 0;
    for (int32_t y = block.firstY; y < block.lastY; ++y)
    {
        const int32_t at = FloorToInt((span.m_v + float(y) * block.stepY) * float(luma.m_height) + Snap);
        lumaRows[rowCount++] = luma.m_data + size_t(std::clamp(at, 0, luma.m_height - 1)) * luma.m_pitch;
    }
    const uint8_t* chromaTop = nullptr;
    const uint8_t* chromaBottom = nullptr;
    int32_t weightY = 0;
    if (!Gray)
    {
        const int32_t n = LinearPosition(span.m_v, float(chroma.m_height));
        weightY = n & 255;
        const int32_t last = chroma.m_height - 1;
        chromaTop = chroma.m_data + size_t(std::clamp(n >> 8, 0, last)) * chroma.m_pitch;
        chromaBottom = chroma.m_data + size_t(std::clamp((n >> 8) + 1, 0, last)) * chroma.m_pitch;
    }

    // One mix step of the per-pixel form: the integer mix scaled by 2^-16 and by 1/255 at once.
    constexpr float MixScale = ByteScale * (1.0f / 65536.0f);
    for (uint32_t start = 0; start < span.m_count; start += Block)
    {
        const uint32_t count = std::min(Block, span.m_count - start);
        float u[Block];
        for (uint32_t i = 0; i < count; ++i)
            u[i] = span.m_u + span.m_du * float(start + i);
        int32_t sum[Block];
        SumLuma(luma, block, lumaRows, rowCount, u, count, sum);
        float red[Block], green[Block], blue[Block];
        if constexpr (Gray)
        {
            for (uint32_t i = 0; i < count; ++i)
            {
                red[i] = float(sum[i]) * block.scale;
                green[i] = 0.0f;
                blue[i] = 0.0f;
            }
        }
        else
        {
            float chromaCb[ChromaMixes], chromaCr[ChromaMixes];
            const uint32_t first =
                MixChroma<Avx2>(chroma, chromaTop, chromaBottom, weightY, u, count, chromaCb, chromaCr);
            const float* __restrict mixedCb = chromaCb + first;
            const float* __restrict mixedCr = chromaCr + first;
            for (uint32_t i = 0; i < count; ++i)
            {
                const float y = float(sum[i]) * block.scale;
                const float cb = mixedCb[i] * MixScale;
                const float cr = mixedCr[i] * MixScale;
                const NmPlatform::SmFloat4 colour = SmShaderTexture::Nv12ToUnclampedColour(y, cb, cr);
                red[i] = colour.x;
                green[i] = colour.y;
                blue[i] = colour.z;
            }
        }
        StoreAs(layout, red, green, blue, count, row + size_t(start) * bytesPerTexel);
    }
    return true;
}
// The same loops with the wider vectors where the processor has them; without FMA, so every
// operation rounds as in the baseline build.
#if defined(__x86_64__)
template <bool Gray>
__attribute__((target("avx2"))) bool WriteNv12SpanAvx2(const SmShaderResources& r, const SmPixelSpan& span,
                                                       EmTexelLayout layout, uint8_t* row)
{
    return WriteNv12SpanBody<Gray, true>(r, span, layout, row);
}
#endif

template <bool Gray>
bool WriteNv12Span(const SmShaderResources& r, const SmPixelSpan& span, EmTexelLayout layout, uint8_t* row)
{
#if defined(__x86_64__)
    if (NmPlatform::NmIppDetail::HasAvx2())
        return WriteNv12SpanAvx2<Gray>(r, span, layout, row);
#endif
    return WriteNv12SpanBody<Gray, false>(r, span, layout, row);
}
} // namespace

bool IsNv12Binding(const SmShaderResources& r, bool gray)
{
    const SmShaderTexture& luma = r.Texture(0);
    const SmShaderTexture& chroma = r.Texture(1);
    return luma.m_layout == EmTexelLayout::R8 && r.m_samplers[PointSampler] == EmShaderFilter::Point &&
           (gray || (chroma.m_layout == EmTexelLayout::R8G8 && r.m_samplers[LinierSampler] == EmShaderFilter::Linear));
}

float Nv12Luma(const SmShaderResources& r, float u, float v)
{
    const SmLumaBlock block(r);
    const SmShaderTexture& luma = r.Texture(0);
    uint32_t sum = 0;
    for (int32_t y = block.firstY; y < block.lastY; ++y)
    {
        const int32_t at = FloorToInt((v + float(y) * block.stepY) * float(luma.m_height) + Snap);
        const uint8_t* texels = luma.m_data + size_t(std::clamp(at, 0, luma.m_height - 1)) * luma.m_pitch;
        for (int32_t x = block.firstX; x < block.lastX; ++x)
            sum += texels[Column(u, float(x) * block.stepX, float(luma.m_width), luma.m_width - 1)];
    }
    return float(sum) * block.scale;
}

NmPlatform::SmFloat4 Nv12Chroma(const SmShaderResources& r, float u, float v)
{
    const SmShaderTexture& chroma = r.Texture(1);
    const float cx = NmPlatform::SnapToSubTexel(u * float(chroma.m_width) - 0.5f);
    const float cy = NmPlatform::SnapToSubTexel(v * float(chroma.m_height) - 0.5f);
    const float cx0 = float(FloorToInt(cx));
    const float cy0 = float(FloorToInt(cy));
    const float wx = cx - cx0;
    const float wy = cy - cy0;
    const int32_t lastX = chroma.m_width - 1;
    const int32_t lastY = chroma.m_height - 1;
    const uint8_t* top = chroma.m_data + size_t(std::clamp(int32_t(cy0), 0, lastY)) * chroma.m_pitch;
    const uint8_t* bottom = chroma.m_data + size_t(std::clamp(int32_t(cy0) + 1, 0, lastY)) * chroma.m_pitch;
    const size_t left = 2 * size_t(std::clamp(int32_t(cx0), 0, lastX));
    const size_t right = 2 * size_t(std::clamp(int32_t(cx0) + 1, 0, lastX));
    const auto mix = [wx, wy](float p, float q, float t, float w)
    {
        const float upper = p + (q - p) * wx;
        return (upper + ((t + (w - t) * wx) - upper) * wy) * ByteScale;
    };
    return {mix(top[left], top[right], bottom[left], bottom[right]),
            mix(top[left + 1], top[right + 1], bottom[left + 1], bottom[right + 1]), 0.0f, 1.0f};
}

bool WriteNv12ColourSpan(const SmShaderResources& r, const SmPixelSpan& span, EmTexelLayout layout, uint8_t* row)
{
    return WriteNv12Span<false>(r, span, layout, row);
}

bool WriteNv12GraySpan(const SmShaderResources& r, const SmPixelSpan& span, EmTexelLayout layout, uint8_t* row)
{
    return WriteNv12Span<true>(r, span, layout, row);
}
} // namespace NmMediaProcessing
