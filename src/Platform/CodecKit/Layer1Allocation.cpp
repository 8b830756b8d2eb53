#include "Platform/CodecKit/Layer1Allocation.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace UMC
{
namespace
{
// The level taken for a full-scale signal whose samples have a mean power of 1.
constexpr double FullScaleLevel = 96.0;
// A band's mask lies this far below its own level before it spreads.
constexpr double MaskerOffset = 16.0;
// How fast masking falls off per Bark towards lower and towards higher bands.
constexpr double SpreadBelow = 27.0;
constexpr double SpreadAbove = 12.0;
// Noise this far below the loudest band of the channel is taken as inaudible wherever it lies:
// without it a quiet band where hearing is keenest would take the bits of the loud ones.
constexpr double FrameRange = 35.0;

double Bark(double hz)
{
    const double khz = hz / 1000.0;
    return 13.0 * std::atan(0.76 * khz) + 3.5 * std::atan((khz / 7.5) * (khz / 7.5));
}

// The threshold of hearing in quiet, in dB SPL.
double QuietThreshold(double hz)
{
    const double khz = std::max(hz, 20.0) / 1000.0;
    return 3.64 * std::pow(khz, -0.8) - 6.5 * std::exp(-0.6 * (khz - 3.3) * (khz - 3.3)) + 1e-3 * std::pow(khz, 4.0);
}

// The signal-to-noise ratio in dB that `allocation` leaves in a band: each further bit of the
// quantiser halves the step.
double QuantisationSnr(uint32_t allocation)
{
    return allocation == 0 ? 0.0 : 6.02 * (allocation + 1) - 4.0;
}

// The share of a band's power that remains as noise at each allocation.
const std::array<double, Layer1Allocation::MaximumAllocation + 1>& NoiseShares()
{
    static const auto shares = []
    {
        std::array<double, Layer1Allocation::MaximumAllocation + 1> made{};
        for (uint32_t allocation = 0; allocation < made.size(); ++allocation)
            made[allocation] = std::pow(10.0, -QuantisationSnr(allocation) / 10.0);
        return made;
    }();
    return shares;
}

// Bits that raising the allocation from `allocation` costs: the first step brings the
// scalefactor and two bits a sample, every further step one bit a sample.
int64_t StepCost(uint32_t allocation)
{
    const auto samples = static_cast<int64_t>(Layer1Allocation::SamplesPerBand);
    return allocation == 0 ? 2 * samples + Layer1Allocation::ScalefactorBits : samples;
}
} // namespace

Layer1Allocation::Layer1Allocation(uint32_t sampleRate)
{
    const double width = sampleRate / (2.0 * Bands);
    std::array<double, Bands> bark{};
    for (size_t band = 0; band < Bands; ++band)
    {
        bark[band] = Bark((band + 0.5) * width);
        // The lowest point of the threshold within the band, a quarter of the band apart.
        double quiet = std::numeric_limits<double>::max();
        for (int quarter = 0; quarter < 4; ++quarter)
            quiet = std::min(quiet, QuietThreshold((band + (quarter + 0.5) / 4.0) * width));
        m_quiet[band] = std::pow(10.0, (quiet - FullScaleLevel) / 10.0);
    }
    for (size_t band = 0; band < Bands; ++band)
        for (size_t masker = 0; masker < Bands; ++masker)
        {
            const double distance = bark[band] - bark[masker];
            const double spread = distance < 0.0 ? -distance * SpreadBelow : distance * SpreadAbove;
            m_spread[band][masker] = std::pow(10.0, -(MaskerOffset + spread) / 10.0);
        }
}

Layer1Allocation::band_values_t Layer1Allocation::SignalToMask(const band_values_t& power, size_t channels) const
{
    band_values_t ratios{};
    for (size_t channel = 0; channel < channels; ++channel)
    {
        const std::array<double, Bands>& bands = power[channel];
        const double floor = *std::max_element(bands.begin(), bands.end()) * std::pow(10.0, -FrameRange / 10.0);
        for (size_t band = 0; band < Bands; ++band)
        {
            if (bands[band] <= 0.0)
            {
                ratios[channel][band] = NoSignal;
                continue;
            }
            double mask = m_quiet[band] + floor;
            for (size_t masker = 0; masker < Bands; ++masker)
                mask += bands[masker] * m_spread[band][masker];
            ratios[channel][band] = 10.0 * std::log10(bands[band] / mask);
        }
    }
    return ratios;
}

Layer1Allocation::allocation_t Layer1Allocation::Allocate(const band_values_t& signalToMask, const band_values_t& power,
                                                          size_t channels, int64_t availableBits)
{
    allocation_t allocation{};
    int64_t left = availableBits;
    for (;;)
    {
        // First the band whose mask lies least above its noise, while some noise is not masked;
        // then, with all of it masked, the band whose noise is loudest, so that the bits left
        // over make the signal as exact as they can.
        size_t bestChannel = channels;
        size_t bestBand = 0;
        // No candidate so far has noise above its mask.
        bool masked = true;
        double lowest = std::numeric_limits<double>::max();
        double loudest = 0.0;
        for (size_t channel = 0; channel < channels; ++channel)
            for (size_t band = 0; band < Bands; ++band)
            {
                const uint32_t current = allocation[channel][band];
                if (signalToMask[channel][band] <= NoSignal || current >= MaximumAllocation || StepCost(current) > left)
                    continue;
                const double maskToNoise = QuantisationSnr(current) - signalToMask[channel][band];
                const double noise = power[channel][band] * NoiseShares()[current];
                const bool unmasked = maskToNoise < 0.0;
                const bool better = unmasked ? masked || maskToNoise < lowest : masked && noise > loudest;
                if (better)
                {
                    masked = masked && !unmasked;
                    lowest = maskToNoise;
                    loudest = noise;
                    bestChannel = channel;
                    bestBand = band;
                }
            }
        if (bestChannel == channels)
            return allocation;
        left -= StepCost(allocation[bestChannel][bestBand]);
        ++allocation[bestChannel][bestBand];
    }
}
} // namespace UMC
