#pragma once

#include <cstdint>

namespace NmMediaProcessing
{
// The tint of the semitransparent mask on runs of pixels of one plane: every written byte
// becomes ((in * weight) >> 16) + constant, modulo 256, with one constant per byte of a pixel.
// Integer arithmetic only, sixteen bytes at a time.
class CmMaskTint
{
public:
    // weight 0 to 65536; pixelStride 1, 3 or 4 with as many constants; the first bytesWritten
    // bytes of each pixel are written, the others keep the destination's value.
    CmMaskTint(uint32_t weight, const uint8_t* constants, uint64_t pixelStride, uint64_t bytesWritten);

    // Tints `pixels` pixels from `in` into `out`, which may be the same memory.
    void Apply(const uint8_t* in, uint8_t* out, uint64_t pixels) const;

private:
    template <bool KeepsBytes> void ApplyBytes(const uint8_t* in, uint8_t* out, uint64_t size) const;

    // A whole number of pixels of every stride fills this many bytes, three vectors.
    static constexpr uint64_t kBlock = 48;

    uint32_t m_weight;
    uint16_t m_weightHigh; // weight = 256 * high + low, so each product fits sixteen bits
    uint16_t m_weightLow;
    uint64_t m_pixelStride;
    bool m_keepsBytes;
    uint8_t m_constants[kBlock];
    uint8_t m_written[kBlock]; // 0xFF for a byte that is written
};
} // namespace NmMediaProcessing
