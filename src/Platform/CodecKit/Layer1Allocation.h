#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace UMC
{
// How the bits of one MPEG-1 audio layer I frame are shared among the subbands of its
// channels. A simple psychoacoustic rule estimates each band's signal-to-mask ratio from the
// band energies: the mask is the threshold of hearing in quiet together with what every band
// masks around it, spread over the Bark scale. The bits then go, a step at a time, to the band
// whose noise stands highest above its mask; once no noise stands above its mask, to the band
// with the loudest noise, until the frame is full.
class Layer1Allocation
{
public:
    static constexpr size_t Bands = 32;
    static constexpr size_t SamplesPerBand = 12;
    // A band's samples have allocation + 1 bits; allocation 0 leaves the band out, and 15 is not
    // a valid allocation.
    static constexpr uint32_t MaximumAllocation = 14;
    static constexpr uint32_t AllocationBits = 4;
    static constexpr uint32_t ScalefactorBits = 6;

    using band_values_t = std::array<std::array<double, Bands>, 2>;
    using allocation_t = std::array<std::array<uint32_t, Bands>, 2>;

    // The rule's tables for bands of `sampleRate` Hz: the threshold in quiet of each band and how
    // much of each band's power masks each other band.
    explicit Layer1Allocation(uint32_t sampleRate);

    // Signal-to-mask ratios in dB of each band of the first `channels` channels, from the mean
    // power of the band's samples (full scale 1.0). A band without power has nothing that needs
    // bits: its ratio is NoSignal.
    band_values_t SignalToMask(const band_values_t& power, size_t channels) const;

    // The allocations that spend at most `availableBits` on samples and scalefactors, given the
    // bands' ratios and mean powers.
    static allocation_t Allocate(const band_values_t& signalToMask, const band_values_t& power, size_t channels,
                                 int64_t availableBits);

    static constexpr double NoSignal = -1000.0;

private:
    // Powers relative to full scale: the threshold in quiet of each band, and the share of a
    // masker's power (second index) that masks a band (first index).
    std::array<double, Bands> m_quiet{};
    std::array<std::array<double, Bands>, Bands> m_spread{};
};
} // namespace UMC
