#pragma once

#include "Platform/CodecKit/BaseCodec.h"
#include "Platform/CodecKit/VideoData.h"

#include <cstdint>

namespace NmMediaProcessing
{
// The stage the kit decoders hand every picture to: crops, converts and downscales it into the
// output picture with the image transformations, or, in pass-through, leaves the output alone
// and only carries the frame tag. Never throws: failures are kit statuses.
class CmSpecialUMCVideoDecoderProcessing : public UMC::VideoProcessing
{
public:
    ~CmSpecialUMCVideoDecoderProcessing() override;

    UMC::Status Init(UMC::BaseCodecParams* params) override;
    // Both sides must be kit pictures; the output takes the input's picture, its frame tag,
    // aspect ratio, times, frame type, damage flag and picture structure.
    UMC::Status GetFrame(UMC::MediaData* in, UMC::MediaData* out) override;
    UMC::Status GetInfo(UMC::BaseCodecParams* info) override;
    UMC::Status Close() override;
    UMC::Status Reset() override;
    UMC::Status SetParams(UMC::BaseCodecParams* params) override;
    UMC::Status SetOption(int32_t option, int32_t value) override;

    void ResetOptions();
    void SetPassThrough(bool passThrough) { m_passThrough = passThrough; }
    bool IsPassThrough() const { return m_passThrough; }
    // Output sides are the input's divided by this; 0 is read as 1.
    void SetScaleDivisor(uint64_t divisor) { m_scaleDivisor = divisor; }
    // Luma only: a YCbCr input gives a Gray output from its first plane.
    void SetGrayscale(bool grayscale) { m_grayscale = grayscale; }

private:
    bool IsInitialised() const { return m_initialised || m_initialising; }
    UMC::Status ConvertFrame(UMC::VideoData& in, UMC::VideoData& out);
    // Marks the input taken and the output filled.
    static UMC::Status Consumed(UMC::VideoData& in, UMC::VideoData& out);

    uint64_t m_scaleDivisor = 1;
    bool m_initialised = false;
    bool m_initialising = false;
    bool m_passThrough = false;
    bool m_keepInputFormat = false;
    bool m_followInput = true;
    bool m_grayscale = false;
};
} // namespace NmMediaProcessing
