#include "Platform/CodecKit/Layer1Encoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace UMC
{
namespace
{
constexpr size_t Bands = Layer1Allocation::Bands;
constexpr size_t SamplesPerBand = Layer1Allocation::SamplesPerBand;
constexpr uint32_t BitRates[] = {32000,  64000,  96000,  128000, 160000, 192000, 224000,
                                 256000, 288000, 320000, 352000, 384000, 416000, 448000};
constexpr uint32_t HeaderBits = 32;
constexpr uint32_t CrcBits = 16;
constexpr int MaximumScalefactor = 62;

// The bit rate's index in the header, 1 to 14; 0 when the layer has no such rate.
uint32_t BitRateIndex(uint32_t bitRate)
{
    for (uint32_t i = 0; i < std::size(BitRates); ++i)
        if (BitRates[i] == bitRate)
            return i + 1;
    return 0;
}

uint32_t SampleRateIndex(uint32_t sampleRate)
{
    return sampleRate == 44100 ? 0 : sampleRate == 48000 ? 1 : 2;
}

double Scalefactor(int index)
{
    return 2.0 * std::exp2(-index / 3.0);
}

// The smallest scalefactor not below `peak`, so that the band's samples divided by it stay
// within -1 to 1; a peak above the largest gets the largest and is clipped.
int ScalefactorIndex(double peak)
{
    if (peak <= 0.0)
        return MaximumScalefactor;
    int index = std::clamp(static_cast<int>(std::floor(3.0 * std::log2(2.0 / peak))), 0, MaximumScalefactor);
    while (index > 0 && Scalefactor(index) < peak)
        --index;
    while (index < MaximumScalefactor && Scalefactor(index + 1) >= peak)
        ++index;
    return index;
}

// The code of `value` (-1 to 1) on a quantiser of 2^bits - 1 levels spread evenly from
// -(levels - 1) / levels to (levels - 1) / levels, as the decoder reads it back; the code of all
// ones never occurs, so it cannot be taken for a sync word.
uint32_t Quantise(double value, uint32_t bits)
{
    const double levels = std::exp2(bits) - 1.0;
    const double code = std::floor((value * levels + levels - 1.0) / 2.0 + 0.5);
    return static_cast<uint32_t>(std::clamp(code, 0.0, levels - 1.0));
}

// Writes values most significant bit first into a zeroed buffer.
class CmBitWriter
{
public:
    explicit CmBitWriter(uint8_t* buffer)
        : m_buffer(buffer)
    {
    }
    void Put(uint32_t value, uint32_t bits)
    {
        for (uint32_t bit = bits; bit-- > 0;)
        {
            if ((value >> bit) & 1u)
                m_buffer[m_position / 8] |= static_cast<uint8_t>(0x80u >> (m_position % 8));
            ++m_position;
        }
    }

private:
    uint8_t* m_buffer;
    size_t m_position = 0;
};

// CRC-16 with the generator x^16 + x^15 + x^2 + 1, fed most significant bit first.
class CmCrc16
{
public:
    void Add(uint32_t value, uint32_t bits)
    {
        for (uint32_t bit = bits; bit-- > 0;)
        {
            const bool top = ((m_crc >> 15) & 1u) != ((value >> bit) & 1u);
            m_crc = static_cast<uint16_t>(m_crc << 1);
            if (top)
                m_crc ^= 0x8005;
        }
    }
    uint16_t Value() const { return m_crc; }

private:
    uint16_t m_crc = 0xFFFF;
};
} // namespace

bool Layer1Encoder::Supports(uint32_t sampleRate, uint32_t channels, uint32_t bitRate, bool protection)
{
    if ((sampleRate != 32000 && sampleRate != 44100 && sampleRate != 48000) || (channels != 1 && channels != 2) ||
        BitRateIndex(bitRate) == 0)
        return false;
    const uint64_t shortestFrameBits = 32 * (12ull * bitRate / sampleRate);
    return shortestFrameBits >= SideBits(channels, protection);
}

uint32_t Layer1Encoder::SideBits(uint32_t channels, bool protection)
{
    return HeaderBits + (protection ? CrcBits : 0) + Layer1Allocation::AllocationBits * Bands * channels;
}

Layer1Encoder::Layer1Encoder(uint32_t sampleRate, uint32_t channels, uint32_t bitRate, bool protection)
    : m_sampleRate(sampleRate)
    , m_channels(channels)
    , m_bitRate(bitRate)
    , m_protection(protection)
    , m_bitRateIndex(BitRateIndex(bitRate))
    , m_allocation(sampleRate)
{
}

size_t Layer1Encoder::NextFrameBytes() const
{
    const uint64_t share = 12ull * m_bitRate;
    const bool padded = m_slotRemainder + share % m_sampleRate >= m_sampleRate;
    return 4 * (share / m_sampleRate + (padded ? 1 : 0));
}

void Layer1Encoder::EncodeFrame(const int16_t* samples, uint8_t* frame)
{
    const size_t frameBytes = NextFrameBytes();
    const uint64_t share = 12ull * m_bitRate;
    const bool padded = frameBytes != 4 * (share / m_sampleRate);
    m_slotRemainder = (m_slotRemainder + share % m_sampleRate) % m_sampleRate;

    // The frame's 12 samples of each band and channel, and what the allocation needs of them.
    double subband[2][SamplesPerBand][Bands];
    Layer1Allocation::band_values_t power{};
    Layer1Allocation::band_values_t peak{};
    for (size_t channel = 0; channel < m_channels; ++channel)
        for (size_t group = 0; group < SamplesPerBand; ++group)
        {
            double input[Bands];
            for (size_t i = 0; i < Bands; ++i)
                input[i] = samples[(group * Bands + i) * m_channels + channel] / 32768.0;
            m_analysis[channel].Analyse(input, subband[channel][group]);
            for (size_t band = 0; band < Bands; ++band)
            {
                const double value = subband[channel][group][band];
                power[channel][band] += value * value / SamplesPerBand;
                peak[channel][band] = std::max(peak[channel][band], std::abs(value));
            }
        }

    const auto frameBits = static_cast<int64_t>(8 * frameBytes);
    const int64_t sideBits = SideBits(m_channels, m_protection);
    const Layer1Allocation::allocation_t allocation = Layer1Allocation::Allocate(
        m_allocation.SignalToMask(power, m_channels), power, m_channels, frameBits - sideBits);

    std::memset(frame, 0, frameBytes);
    CmBitWriter writer(frame);
    CmCrc16 crc;
    // Sync word, MPEG-1, layer I, protection bit (0: a CRC follows).
    writer.Put(0xFFF, 12);
    writer.Put(1, 1);
    writer.Put(3, 2);
    writer.Put(m_protection ? 0 : 1, 1);
    // Bit rate, sampling rate, padding, private bit, mode (plain stereo or single channel), mode
    // extension, copyright, original, emphasis: the part of the header that the CRC covers.
    const uint32_t rest = m_bitRateIndex << 12 | SampleRateIndex(m_sampleRate) << 10 | (padded ? 1u : 0u) << 9 |
                          (m_channels == 1 ? 3u : 0u) << 6;
    writer.Put(rest, 16);
    crc.Add(rest, 16);
    if (m_protection)
        writer.Put(0, CrcBits);
    for (size_t band = 0; band < Bands; ++band)
        for (size_t channel = 0; channel < m_channels; ++channel)
        {
            writer.Put(allocation[channel][band], Layer1Allocation::AllocationBits);
            crc.Add(allocation[channel][band], Layer1Allocation::AllocationBits);
        }
    int scalefactors[2][Bands] = {};
    for (size_t band = 0; band < Bands; ++band)
        for (size_t channel = 0; channel < m_channels; ++channel)
            if (allocation[channel][band] != 0)
            {
                scalefactors[channel][band] = ScalefactorIndex(peak[channel][band]);
                writer.Put(static_cast<uint32_t>(scalefactors[channel][band]), Layer1Allocation::ScalefactorBits);
            }
    for (size_t group = 0; group < SamplesPerBand; ++group)
        for (size_t band = 0; band < Bands; ++band)
            for (size_t channel = 0; channel < m_channels; ++channel)
                if (const uint32_t bits = allocation[channel][band] + 1; bits > 1)
                {
                    const double scaled = subband[channel][group][band] / Scalefactor(scalefactors[channel][band]);
                    writer.Put(Quantise(std::clamp(scaled, -1.0, 1.0), bits), bits);
                }
    if (m_protection)
    {
        frame[4] = static_cast<uint8_t>(crc.Value() >> 8);
        frame[5] = static_cast<uint8_t>(crc.Value() & 0xFF);
    }
}

void Layer1Encoder::Reset()
{
    m_slotRemainder = 0;
    for (SubbandAnalysis& analysis : m_analysis)
        analysis.Reset();
}
} // namespace UMC
