/*
 * Tints a run of bytes with integer vector arithmetic. The constructor spreads the constants and
 * the write mask of one pixel over a block of 48 bytes, and Apply chooses once per run between the
 * loop that preserves bytes and the one that overwrites all. ApplyBytes then works through whole
 * blocks, single vectors and last bytes, keeping its place in the pattern throughout.
 */
#include "MediaProcessing/Image/MaskTint.h"

#include <cstring>

namespace NmMediaProcessing
{
namespace
{
using U8x16 = uint8_t __attribute__((vector_size(16)));
using U16x16 = uint16_t __attribute__((vector_size(32)));

U8x16 Load(const uint8_t* p)
{
    // Copying through memcpy allows any address, so runs need not start on a vector boundary.
    U8x16 v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

// (in * (256 h + l)) >> 16 = (in * h + ((in * l) >> 8)) >> 8 exactly, with every term below 65536.
U8x16 Tint(U8x16 in, uint16_t high, uint16_t low, U8x16 constant)
{
    const U16x16 wide = __builtin_convertvector(in, U16x16);
    // With weight 32896, high and low are both 128, and a byte of 200 gives (25600 + 100) >> 8 =
    // 100. At weight 65536 high is 256 and low 0, so 255 gives 65280 >> 8 = 255 and still fits.
    const U16x16 scaled = (wide * high + ((wide * low) >> 8)) >> 8;
    return __builtin_convertvector(scaled, U8x16) + constant;
}
} // namespace

CmMaskTint::CmMaskTint(uint32_t weight, const uint8_t* constants, uint64_t pixelStride, uint64_t bytesWritten)
    : m_weight(weight)
    , m_weightHigh(static_cast<uint16_t>(weight >> 8))
    , m_weightLow(static_cast<uint16_t>(weight & 0xFF))
    , m_pixelStride(pixelStride)
    , m_keepsBytes(bytesWritten < pixelStride)
{
    for (uint64_t i = 0; i < kBlock; ++i)
    {
        m_constants[i] = constants[i % pixelStride];
        // With a stride of 4 and 3 bytes written, positions 3, 7, 11 and so on get 0 and keep the
        // destination's value.
        m_written[i] = i % pixelStride < bytesWritten ? 0xFF : 0;
    }
}

void CmMaskTint::Apply(const uint8_t* in, uint8_t* out, uint64_t pixels) const
{
    if (m_keepsBytes)
        ApplyBytes<true>(in, out, pixels * m_pixelStride);
    else
        ApplyBytes<false>(in, out, pixels * m_pixelStride);
}

template <bool KeepsBytes> void CmMaskTint::ApplyBytes(const uint8_t* in, uint8_t* out, uint64_t size) const
{
    // Runs start on a pixel, so each block of 48 bytes starts with byte 0 of a pixel.
    U8x16 constants[3];
    U8x16 written[3];
    for (int v = 0; v < 3; ++v)
    {
        constants[v] = Load(m_constants + 16 * v);
        written[v] = Load(m_written + 16 * v);
    }
    uint64_t i = 0;
    for (; i + kBlock <= size; i += kBlock)
        for (int v = 0; v < 3; ++v)
        {
            U8x16 result = Tint(Load(in + i + 16 * v), m_weightHigh, m_weightLow, constants[v]);
            if constexpr (KeepsBytes)
                result = (result & written[v]) | (Load(out + i + 16 * v) & ~written[v]);
            // Both loads of a vector come before its store, so input and output may be the same
            // memory.
            std::memcpy(out + i + 16 * v, &result, sizeof(result));
        }
    // Fewer than 48 bytes are left, so at most two whole vectors follow, and v names the part of
    // the pattern that comes next.
    int v = 0;
    for (; v < 3 && i + 16 <= size; ++v, i += 16)
    {
        U8x16 result = Tint(Load(in + i), m_weightHigh, m_weightLow, constants[v]);
        if constexpr (KeepsBytes)
            result = (result & written[v]) | (Load(out + i) & ~written[v]);
        std::memcpy(out + i, &result, sizeof(result));
    }
    // For 31 pixels of 3 bytes, a block and two vectors end at byte 80. There j starts at 32, and
    // both 80 and 32 are byte 2 of a pixel.
    for (uint64_t j = 16 * static_cast<uint64_t>(v); i < size; ++i, ++j)
        if (!KeepsBytes || m_written[j] != 0)
            out[i] = static_cast<uint8_t>(((in[i] * m_weight) >> 16) + m_constants[j]);
}
} // namespace NmMediaProcessing
