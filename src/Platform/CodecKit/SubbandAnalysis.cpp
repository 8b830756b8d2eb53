#include "Platform/CodecKit/SubbandAnalysis.h"

#include <cmath>
#include <numbers>

namespace UMC
{
namespace
{
constexpr size_t Bands = SubbandAnalysis::Bands;
constexpr size_t Taps = SubbandAnalysis::Taps;
constexpr size_t Centre = Taps / 2;
// The Kaiser window's shape: stopband far below the quietest quantisation step, transition
// narrow enough that each band overlaps only its neighbours.
constexpr double Beta = 10.8;

double BesselI0(double x)
{
    double sum = 1.0;
    double term = 1.0;
    for (int k = 1; k < 60 && term > 1e-17 * sum; ++k)
    {
        const double half = x / (2.0 * k);
        term *= half * half;
        sum += term;
    }
    return sum;
}

// Kaiser-windowed ideal lowpass of `cutoff` radians, centred on tap 256, its amplitude at zero
// frequency 1.
std::array<double, Taps> WindowedLowpass(double cutoff)
{
    std::array<double, Taps> h{};
    double sum = 0.0;
    for (size_t n = 0; n < Taps; ++n)
    {
        const double offset = static_cast<double>(n) - static_cast<double>(Centre);
        const double ratio = offset / static_cast<double>(Centre);
        const double window = BesselI0(Beta * std::sqrt(std::max(0.0, 1.0 - ratio * ratio))) / BesselI0(Beta);
        const double ideal =
            offset == 0.0 ? cutoff / std::numbers::pi : std::sin(cutoff * offset) / (std::numbers::pi * offset);
        h[n] = window * ideal;
        sum += h[n];
    }
    for (double& tap : h)
        tap /= sum;
    return h;
}

// The zero-phase amplitude of `h` at `omega`.
double Amplitude(const std::array<double, Taps>& h, double omega)
{
    double sum = 0.0;
    for (size_t n = 0; n < Taps; ++n)
        sum += h[n] * std::cos(omega * (static_cast<double>(n) - static_cast<double>(Centre)));
    return sum;
}

// The prototype of a near perfect-reconstruction cosine-modulated filterbank: a lowpass at half
// power on the band edge pi/64, where neighbouring bands meet, so that their powers add up to
// one across every transition. The cutoff that puts it there is found by bisection. Scaled to a
// gain of 2 at zero frequency: the analysis then gives a full-scale sine at about 1.0, and the
// standard's synthesis, whose window is 32 times the analysis window, gives the input back.
std::array<double, Taps> DesignPrototype()
{
    const double edge = std::numbers::pi / (2.0 * Bands);
    double low = edge / 2.0;
    double high = edge * 2.0;
    for (int step = 0; step < 60; ++step)
    {
        const double cutoff = (low + high) / 2.0;
        if (Amplitude(WindowedLowpass(cutoff), edge) < std::sqrt(0.5))
            low = cutoff;
        else
            high = cutoff;
    }
    std::array<double, Taps> h = WindowedLowpass((low + high) / 2.0);
    for (double& tap : h)
        tap *= 2.0;
    return h;
}

// The prototype with the sign of each block of 64 taps folded in, so that the 512 products add
// up in 64 sums that one matrix turns into the 32 bands.
struct SmTables
{
    std::array<double, Taps> window;
    std::array<std::array<double, 2 * Bands>, Bands> matrix;
};

const SmTables& Tables()
{
    static const SmTables tables = []
    {
        SmTables made{};
        const std::array<double, Taps>& h = SubbandAnalysis::Prototype();
        for (size_t n = 0; n < Taps; ++n)
            made.window[n] = (n / (2 * Bands)) % 2 == 0 ? h[n] : -h[n];
        for (size_t k = 0; k < Bands; ++k)
            for (size_t i = 0; i < 2 * Bands; ++i)
                made.matrix[k][i] = std::cos(static_cast<double>(2 * k + 1) * (static_cast<double>(i) - 16.0) *
                                             std::numbers::pi / 64.0);
        return made;
    }();
    return tables;
}
} // namespace

SubbandAnalysis::SubbandAnalysis()
{
    (void)Tables();
}

const std::array<double, Taps>& SubbandAnalysis::Prototype()
{
    static const std::array<double, Taps> prototype = DesignPrototype();
    return prototype;
}

void SubbandAnalysis::Analyse(const double* input, double* output)
{
    for (size_t i = 0; i < Bands; ++i)
    {
        m_position = (m_position + Taps - 1) % Taps;
        m_history[m_position] = input[i];
        m_history[m_position + Taps] = input[i];
    }
    const SmTables& tables = Tables();
    const double* x = m_history.data() + m_position;
    std::array<double, 2 * Bands> folded{};
    for (size_t n = 0; n < Taps; ++n)
        folded[n % (2 * Bands)] += tables.window[n] * x[n];
    for (size_t k = 0; k < Bands; ++k)
    {
        double sum = 0.0;
        for (size_t i = 0; i < 2 * Bands; ++i)
            sum += tables.matrix[k][i] * folded[i];
        output[k] = sum;
    }
}

void SubbandAnalysis::Reset()
{
    m_history.fill(0.0);
    m_position = 0;
}
} // namespace UMC
