#pragma once

#include <cstdint>
#include <memory>

struct IppsResamplingPolyphaseFixed_16s;

namespace NmMediaProcessing
{
class CmRawAudioData;

// Converts one mono 16-bit stream from its input rate to a fixed output rate, buffer by buffer,
// as one continuous signal: the last input samples wait in a history as the filter's right
// context for the next buffer. An empty buffer flushes them (the stream's end), and so does a
// change of input rate before the new filter starts; either makes the resampler fresh again.
// While fresh, input already at the output rate passes unfiltered. Belongs to the thread that
// calls it; failures throw CmAudioResamplerError, std::bad_alloc passes through.
class CmGenericRateResampler
{
public:
    // Builds the filter for the two rates: code 3 when no filter can be built for them.
    CmGenericRateResampler(uint64_t inputRate, uint64_t outputRate);
    virtual ~CmGenericRateResampler();
    CmGenericRateResampler(const CmGenericRateResampler&) = delete;
    CmGenericRateResampler& operator=(const CmGenericRateResampler&) = delete;

    // Resamples `input` (mono, 16 bits, any rate) into `output` at the output rate: code 1 for
    // input of other bits or more channels. After a change of input rate, `output` holds the
    // old stream's flushed tail followed by the start of the new one.
    void ChangeRate(const CmRawAudioData& input, CmRawAudioData& output);

    // No history waits to be flushed.
    bool IsFresh() const { return m_fresh; }

    // The history: half the filter's 256 taps, plus one.
    static constexpr int HistoryLength = 129;
    // Samples of one call at most (512 MiB of them), so that the work buffer's positions stay in
    // 32 bits; longer input is refused with code 1.
    static constexpr uint64_t MaximumSamples = uint64_t{1} << 28;

private:
    struct SmStateDeleter
    {
        void operator()(IppsResamplingPolyphaseFixed_16s* state) const;
    };
    struct SmSamplesDeleter
    {
        void operator()(int16_t* samples) const;
    };
    using StatePtr = std::unique_ptr<IppsResamplingPolyphaseFixed_16s, SmStateDeleter>;
    using SamplesPtr = std::unique_ptr<int16_t[], SmSamplesDeleter>;

    void ResampleRate(const CmRawAudioData& input, CmRawAudioData& output);
    // Replaces the filter state by one for the two rates; the old one stays when this fails.
    void InitResamplerState(uint64_t inputRate, uint64_t outputRate);
    void ResampleUsingResamplerState(const int16_t* source, int count, int16_t* destination, int& produced,
                                     double& time);
    // Output samples to allocate for `count` input samples.
    uint64_t OutputCapacity(uint64_t count) const;
    static SamplesPtr NewSamples(uint64_t count);
    void Restart();

    uint64_t m_inputRate;
    uint64_t m_outputRate;
    // The next output sample's position in input samples, counted in the work buffer.
    double m_time = HistoryLength;
    // History plus new input in the work buffer.
    int32_t m_lastRead = HistoryLength;
    bool m_fresh = true;
    StatePtr m_state;
    SamplesPtr m_history;
};
} // namespace NmMediaProcessing
