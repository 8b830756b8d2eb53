#pragma once

#include "Primitives/TimeStamp/TimeSpan.h"

#include <cstdint>
#include <memory>

namespace NmMediaProcessing
{
// What an encoder is to produce: codec and sub-format (by the concrete class), the input format
// it expects, the bit rate and, when set (not 0), the bytes or the duration of encoded output per
// call. The generic encoder adapts the format to its input through the setters.
class CmGenericAudioEncodeParameters
{
public:
    virtual ~CmGenericAudioEncodeParameters() = default;

    // An audio codec number (EmAudioCodec).
    virtual uint32_t GetEncoding() const = 0;
    // The sub-format; only the low 16 bits are used.
    virtual uint32_t GetEncodingSubtype() const = 0;
    virtual uint32_t GetNumberOfChannels() const { return m_channels; }
    virtual uint32_t GetSamplingRate() const { return m_samplingRate; }
    virtual uint32_t GetBitsPerSample() const { return m_bitsPerSample; }
    virtual std::unique_ptr<CmGenericAudioEncodeParameters> Clone() const = 0;

    uint32_t GetBitRate() const { return m_bitRate; }
    uint64_t GetFrameSize() const { return m_frameSize; }
    NmTimeStamp::CmTimeSpan GetFrameDuration() const { return m_frameDuration; }
    void SetNumberOfChannels(uint32_t channels) { m_channels = channels; }
    void SetSamplingRate(uint32_t samplingRate) { m_samplingRate = samplingRate; }
    void SetBitsPerSample(uint32_t bitsPerSample) { m_bitsPerSample = bitsPerSample; }

protected:
    CmGenericAudioEncodeParameters(uint32_t channels, uint32_t samplingRate, uint32_t bitsPerSample, uint32_t bitRate,
                                   uint64_t frameSize, const NmTimeStamp::CmTimeSpan& frameDuration)
        : m_channels(channels)
        , m_samplingRate(samplingRate)
        , m_bitsPerSample(bitsPerSample)
        , m_bitRate(bitRate)
        , m_frameSize(frameSize)
        , m_frameDuration(frameDuration)
    {
    }
    CmGenericAudioEncodeParameters(const CmGenericAudioEncodeParameters&) = default;
    CmGenericAudioEncodeParameters& operator=(const CmGenericAudioEncodeParameters&) = default;

private:
    uint32_t m_channels;
    uint32_t m_samplingRate;
    uint32_t m_bitsPerSample;
    uint32_t m_bitRate;
    uint64_t m_frameSize;
    NmTimeStamp::CmTimeSpan m_frameDuration;
};

// PCM output (codec 1, sub-format 0) at channels x rate x bits per second.
class CmPCMEncoderParameters : public CmGenericAudioEncodeParameters
{
public:
    CmPCMEncoderParameters(uint32_t channels, uint32_t samplingRate, uint32_t bitsPerSample, uint64_t frameSize,
                           const NmTimeStamp::CmTimeSpan& frameDuration);

    uint32_t GetEncoding() const override;
    uint32_t GetEncodingSubtype() const override;
    std::unique_ptr<CmGenericAudioEncodeParameters> Clone() const override;
};

// MPEG-1 audio (codec 16) of layer I or II at the requested bit rate.
class CmMPEG1AudioEncoderParameters : public CmGenericAudioEncodeParameters
{
public:
    CmMPEG1AudioEncoderParameters(uint32_t channels, uint32_t samplingRate, uint32_t bitsPerSample, uint32_t bitRate,
                                  uint64_t frameSize, const NmTimeStamp::CmTimeSpan& frameDuration, uint32_t layer);

    uint32_t GetEncoding() const override;
    // The layer, which is the codec's sub-format.
    uint32_t GetEncodingSubtype() const override;
    std::unique_ptr<CmGenericAudioEncodeParameters> Clone() const override;

    uint32_t GetLayer() const { return m_layer; }

private:
    uint32_t m_layer;
};
} // namespace NmMediaProcessing
