#pragma once

#include "MediaProcessing/Audio/GenericAudio/GenericAudioMixer.h"
#include "MediaProcessing/Audio/GenericAudio/GenericRateResampler.h"
#include "Primitives/Common/CountedPtr.h"

#include <cstdint>
#include <vector>

namespace NmMediaProcessing
{
class CmRawAudioData;

// Converts raw audio of any channel count, rate and 8-, 16- or 24-bit samples into one target
// format fixed at construction: samples to 16 bits, channels split (and mixed down to mono when
// the count changes, so that stereo to 5 channels repeats the mono mix), each target channel
// through its own rate resampler, then joined and narrowed to the target bits. Only 8 and 16 bits
// are produced by conversion; a 24-bit target serves only input that needs none. The rate
// resamplers keep their history between calls. Belongs to the thread that calls it; failures
// throw CmAudioResamplerError, std::bad_alloc passes through.
class CmGenericAudioResampler
{
public:
    // Code 0 for 0 channels, a rate of 0, above 192000 or below 2800 Hz, or 0 bits.
    CmGenericAudioResampler(uint64_t channels, uint64_t samplingRate, uint64_t bitsPerSample);
    virtual ~CmGenericAudioResampler();
    CmGenericAudioResampler(const CmGenericAudioResampler&) = delete;
    CmGenericAudioResampler& operator=(const CmGenericAudioResampler&) = delete;

    // `output` becomes the input in the target format; code 1 for input with a 0 in its format
    // or in a form the steps cannot convert. `output` is left as it was when a step fails.
    void Resample(const CmRawAudioData& input, CmRawAudioData& output);
    // The input's format differs from the target, or history waits to be flushed.
    bool NeedsResampling(const CmRawAudioData& input) const;
    // Drops all history.
    void Reset();

private:
    using RawAudioPtr = NmCountedPtr::CmCountedPtr<CmRawAudioData>;
    using RawAudioList = std::vector<RawAudioPtr>;

    void SetupRateResamplers(uint64_t count, uint64_t inputRate, uint64_t outputRate);
    // The source (the holder's buffer when it holds one, else the input) at `targetBits`, into
    // the holder; nothing when it has them already.
    static void ChangeSamplePrecision(const CmRawAudioData& input, RawAudioPtr& holder, uint64_t targetBits,
                                      bool wideningAllowed);
    static RawAudioList DeinterleaveChannels(const CmRawAudioData& input, const RawAudioPtr& working);
    RawAudioPtr InterleaveChannels(const CmRawAudioData& input, RawAudioList list) const;

    uint64_t m_channels;
    uint64_t m_samplingRate;
    uint64_t m_bitsPerSample;
    CmGenericAudioMixer m_mixer;
    std::vector<NmCountedPtr::CmCountedPtr<CmGenericRateResampler>> m_rateResamplers;
};
} // namespace NmMediaProcessing
