#pragma once

#include <array>
#include <cstddef>

namespace UMC
{
// The polyphase analysis filterbank of MPEG-1 audio: each call takes 32 new samples of one
// channel and gives one sample of each of the 32 equal subbands. The filters are cosine
// modulations of one 512-tap lowpass, so that the standard's synthesis filterbank in a decoder
// puts the signal back together. Samples are at full scale 1.0; a full-scale sine gives subband
// samples of about 1.0 in its band. One object per channel; not for several threads at once.
class SubbandAnalysis
{
public:
    static constexpr size_t Bands = 32;
    static constexpr size_t Taps = 512;

    SubbandAnalysis();

    // `input`: the next 32 samples in time order. `output`: the 32 subband samples, lowest band
    // first.
    void Analyse(const double* input, double* output);
    // Forgets every sample seen.
    void Reset();

    // The prototype lowpass, h[n] for n = 0 to 511, symmetric about n = 256 (for tests).
    static const std::array<double, Taps>& Prototype();

private:
    // The last 512 samples, twice over so that any 512 in a row lie side by side: the newest
    // sample is at m_position.
    std::array<double, 2 * Taps> m_history{};
    size_t m_position = 0;
};
} // namespace UMC
