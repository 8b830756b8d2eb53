#pragma once

#include "MediaProcessing/Video/VideoCodecJPEG/SimpleJPEGEncoderWrapper.h"
#include "Toolkits/ProcessingChain/DXRSourceToolkit.h"

#include <cstdint>

namespace NmToolkit
{
// "jpeg_encoder": turns every picture into JPEG media data with the picture's begin time and
// its negotiated properties. Settings: "quality" (75; truncated, above 100 gives no item),
// "normalize" and "keep_pixel_aspect_ratio" (on), "non_bitmap_pass_through" (off); switches are
// on only for the exact text "true". A picture that does not encode gives no item.
class CmJPEGEncoder : public CmDXRSourceToolkit
{
public:
    explicit CmJPEGEncoder(std::shared_ptr<NmXerces::CmXmlNodeWrapper> node);

    void ReadSettings() override;
    void Transform(ImData* input, ImData*& output) override;

private:
    uint64_t m_quality = 75;
    bool m_normalize = true;
    bool m_keepPixelAspectRatio = true;
    bool m_nonBitmapPassThrough = false;
    NmMediaProcessing::CmSimpleJPEGEncoderWrapper m_encoder;
};
} // namespace NmToolkit
