#pragma once

#include "Platform/CodecKit/Layer1Allocation.h"
#include "Platform/CodecKit/SubbandAnalysis.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace UMC
{
// MPEG-1 audio layer I frames (ISO/IEC 11172-3) from interleaved 16-bit samples: each frame
// holds 384 sample frames of one or two channels (two are coded as plain stereo) at 32000,
// 44100 or 48000 Hz and one of the layer's fourteen bit rates, 32 to 448 kbit/s. The frame's
// samples pass the polyphase filterbank, each band of 12 samples gets a scalefactor and the bits
// that Layer1Allocation gives it, and the header's CRC covers what the standard lets it cover
// when protection is asked for. Not for several threads at once.
class Layer1Encoder
{
public:
    static constexpr size_t SamplesPerFrame = 384;
    // The longest frame: 448 kbit/s at 32000 Hz, with its padding slot.
    static constexpr size_t MaximumFrameBytes = 4 * (12 * 448000 / 32000 + 1);

    // Whether frames can carry these settings: a header for them exists, and the shortest frame
    // has room for the header, its CRC when asked for and the allocations of all bands (which
    // stereo at 32 kbit/s above 32000 Hz has not).
    static bool Supports(uint32_t sampleRate, uint32_t channels, uint32_t bitRate, bool protection);

    // The settings must be supported.
    Layer1Encoder(uint32_t sampleRate, uint32_t channels, uint32_t bitRate, bool protection);

    // The length of the next frame: the bit rate's share of 384 samples in slots of 4 bytes, and
    // at 44100 Hz one slot more where the share has gathered a whole one.
    size_t NextFrameBytes() const;
    // Codes the 384 sample frames at `samples` into the NextFrameBytes() bytes at `frame`.
    void EncodeFrame(const int16_t* samples, uint8_t* frame);
    // Back to the state after construction: no samples seen, no padding owed.
    void Reset();

private:
    // Header, CRC and allocations: the bits of a frame that carry no samples.
    static uint32_t SideBits(uint32_t channels, bool protection);

    uint32_t m_sampleRate;
    uint32_t m_channels;
    uint32_t m_bitRate;
    bool m_protection;
    uint32_t m_bitRateIndex;
    // The part of a slot that the frames so far have fallen short of, in units of 1/rate slots.
    uint64_t m_slotRemainder = 0;
    Layer1Allocation m_allocation;
    std::array<SubbandAnalysis, 2> m_analysis;
};
} // namespace UMC
