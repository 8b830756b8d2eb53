#pragma once

#include "MediaProcessing/Image/Image.h"
#include "MediaProcessing/Video/DxSurface/DxSurfacePool.h"
#include "MediaProcessing/Video/GenericVideo/VideoAdapterDecoderReporting.h"
#include "MediaProcessing/Video/GenericVideo/VideoDecoder.h"
#include "Platform/Jpeg/JPEGDecoder.h"

#include <memory>

namespace NmMediaProcessing
{
// The decoder of codec 1: every frame is one baseline JPEG picture, always a key frame, decoded
// on the processor straight into the caller's image in the picture's own layout (YCbCr 4:4:4,
// 4:2:2, 4:2:0 or gray; luma only with m_grayscale), at 1/2, 1/4 or 1/8 of its size by the
// divisor inside the inverse DCT. Nothing is held between pictures, so m_callAgain is never set.
// RGB pictures and other samplings give false. One thread at a time.
class CmVideoDecoderJPEG : public ImVideoDecoder
{
public:
    // NmError::CmIntegrityError code 2 "Surface pool is nullptr!" without a pool.
    CmVideoDecoderJPEG(const std::shared_ptr<CmDxSurfacePool>& pool,
                       std::shared_ptr<ImVideoAdapterDecoderReportingInterface> reporting);
    ~CmVideoDecoderJPEG() override;
    CmVideoDecoderJPEG(const CmVideoDecoderJPEG&) = delete;
    CmVideoDecoderJPEG& operator=(const CmVideoDecoderJPEG&) = delete;

    // The picture goes into an R8 (gray) or BGRA surface of the image's size or fitted into the
    // settings' box.
    bool Decode(const uint8_t* data, uint64_t size, SmFrameInfo frame, std::shared_ptr<CmDxSurface>& surface,
                SmVideoDecodingResult& result) override;
    // A truncated picture is delivered with m_invalid set; the image may have been reallocated
    // when false is returned.
    bool Decode(const uint8_t* data, uint64_t size, SmFrameInfo frame, CmImage& image,
                SmVideoDecodingResult& result) override;
    void Reset() override;
    const SmVideoDecoderSettings& GetSettings() override { return m_settings; }
    void SetSettings(const SmVideoDecoderSettings& settings) override { m_settings = settings; }
    bool IsNvidiaDecoder() override { return false; }
    bool CanDecodeToImage() override { return true; }
    void SetMinimumOutputTime(const NmTimeStamp::CmTimeStamp&) override {}

private:
    bool DecodeUsingJPEGView(const uint8_t* data, uint64_t size, const SmFrameInfo& frame, CmImage& image,
                             SmVideoDecodingResult& result);

    std::shared_ptr<ImVideoAdapterDecoderReportingInterface> m_reporting;
    UIC::CJPEGDecoder m_decoder;
    std::shared_ptr<CmDxSurfacePool> m_pool;
    SmVideoDecoderSettings m_settings;
    // The padded picture last decoded, shared with the caller's image.
    CmImage m_picture;
};
} // namespace NmMediaProcessing
