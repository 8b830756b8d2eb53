#pragma once

#include "MediaProcessing/Audio/AudioCodecUMC/UMCEncoder.h"
#include "Platform/CodecKit/AudioCodec.h"
#include "Platform/Ipp/IppsG726.h"

#include <cstdint>
#include <vector>

// The PCM, G.711 and G.726 encoders over the kit's encoder interface. Each is initialised with
// kit audio encoder parameters whose stream type and subtype carry the wrapped mark; each call
// encodes what fits the output's room behind its data and advances the input by what it took.
namespace NmMediaProcessing
{
// PCM (codec 1): whole sample frames copied unchanged.
class CmUMCWrappedPCMAudioEncoder : public UMC::AudioEncoder, public CmUMCEncoder
{
public:
    CmUMCWrappedPCMAudioEncoder();
    UMC::Status Init(UMC::BaseCodecParams* params) override;
    using CmUMCEncoder::GetFrame;
    UMC::Status GetFrame(UMC::MediaData* in, UMC::MediaData* out) override;
    UMC::Status GetInfo(UMC::BaseCodecParams* info) override;
    UMC::Status Close() override;
    UMC::Status Reset() override;

protected:
    UMC::Status EncodeUMCFrame(UMC::MediaData* in, UMC::MediaData* out) override;

private:
    uint32_t m_frameCount = 0;
    bool m_initialised = false;
    uint64_t m_frameBytes = 0;
    double m_samplingRate = 0.0;
};

// G.711 (codec 3): mono 16-bit samples to µ-law (sub-format 1) or A-law (2) bytes.
class CmUMCWrappedG711Encoder : public UMC::AudioEncoder, public CmUMCEncoder
{
public:
    CmUMCWrappedG711Encoder();
    UMC::Status Init(UMC::BaseCodecParams* params) override;
    using CmUMCEncoder::GetFrame;
    UMC::Status GetFrame(UMC::MediaData* in, UMC::MediaData* out) override;
    UMC::Status GetInfo(UMC::BaseCodecParams* info) override;
    UMC::Status Close() override;
    UMC::Status Reset() override;

protected:
    UMC::Status EncodeUMCFrame(UMC::MediaData* in, UMC::MediaData* out) override;

private:
    uint32_t m_frameCount = 0;
    // -1 before initialisation, 0 A-law, 1 µ-law.
    int32_t m_law = -1;
    double m_samplingRate = 8000.0;
};

// G.721, G.723 and G.726 (codecs 4, 7 and 9): 16-bit samples in groups of 8 to packed ADPCM code
// words, most significant bit first when the subtype's bit 15 is set.
class CmUMCWrappedG726Encoder : public UMC::AudioEncoder, public CmUMCEncoder
{
public:
    CmUMCWrappedG726Encoder();
    ~CmUMCWrappedG726Encoder() override;
    CmUMCWrappedG726Encoder(const CmUMCWrappedG726Encoder&) = delete;
    CmUMCWrappedG726Encoder& operator=(const CmUMCWrappedG726Encoder&) = delete;
    UMC::Status Init(UMC::BaseCodecParams* params) override;
    using CmUMCEncoder::GetFrame;
    UMC::Status GetFrame(UMC::MediaData* in, UMC::MediaData* out) override;
    UMC::Status GetInfo(UMC::BaseCodecParams* info) override;
    UMC::Status Close() override;
    UMC::Status Reset() override;

protected:
    UMC::Status EncodeUMCFrame(UMC::MediaData* in, UMC::MediaData* out) override;

private:
    uint32_t m_frameCount = 0;
    bool m_initialised = false;
    bool m_msbFirst = false;
    int32_t m_bits = 0;
    IppsG726State* m_state = nullptr;
    std::vector<Ipp16s> m_samples;
    std::vector<Ipp8u> m_codes;
};
} // namespace NmMediaProcessing
