#pragma once

#include "MediaProcessing/Image/ColorFormat.h"
#include "MediaProcessing/Image/Image.h"
#include "MediaProcessing/Image/ImageColorFormatConvert.h"
#include "MediaProcessing/Image/ImageResize.h"
#include "MediaProcessing/Video/DxSurface/DxSurface.h"
#include "MediaProcessing/Video/DxSurface/DxSurfacePool.h"
#include "MediaProcessing/Video/FFmpeg/AVFramePtr.h"
#include "MediaProcessing/Video/GenericVideo/VideoAdapterDecoderReporting.h"
#include "MediaProcessing/Video/GenericVideo/VideoDecoder.h"
#include "MediaProcessing/Video/Transformation/DxNormalTransformers.h"
#include "Platform/Com/ComPtr.h"
#include "Platform/Direct3D11/D3D11.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <utility>

namespace NmMediaProcessing
{
// The decoder over the FFmpeg libraries: software decoding of H.265 and AV1 for the software
// adapter, hardware decoding (mode 0 D3D11VA, 1 Quick Sync) on the device of its pool for the
// Intel adapter. Each call with data submits one access unit and outputs at most one picture as a
// surface of the pool; grey output and downscaling run on the GPU for hardware pictures and on
// the processor for software ones. Each picture finds its access unit's frame information by the
// frame id carried through FFmpeg as the packet's pts, so reordering and frame threads keep
// times, key flags and ids with their pictures. One caller thread at a time.
class CmFFmpegVideoDecoder : public ImVideoDecoder
{
public:
    class CmDecoderImplementation;

    // Frame information of access units whose pictures never come out (dropped by FFmpeg) is
    // forgotten, oldest first, beyond this many entries: more than any reordering and frame
    // threading hold back.
    static constexpr size_t MaxPendingFrames = 64;

    // Software decoding. The reporting may be null.
    CmFFmpegVideoDecoder(uint32_t codec, std::shared_ptr<CmDxSurfacePool> pool,
                         std::shared_ptr<ImVideoAdapterDecoderReportingInterface> reporting);
    // Hardware decoding on the device of the pool's device entry.
    CmFFmpegVideoDecoder(uint32_t codec, std::shared_ptr<CmDxSurfacePool> pool, uint32_t hardwareMode,
                         std::shared_ptr<ImVideoAdapterDecoderReportingInterface> reporting);
    ~CmFFmpegVideoDecoder() override;
    CmFFmpegVideoDecoder(const CmFFmpegVideoDecoder&) = delete;
    CmFFmpegVideoDecoder& operator=(const CmFFmpegVideoDecoder&) = delete;

    bool Decode(const uint8_t* data, uint64_t size, SmFrameInfo frame, std::shared_ptr<CmDxSurface>& surface,
                SmVideoDecodingResult& result) override;
    bool Decode(const uint8_t* data, uint64_t size, SmFrameInfo frame, CmImage& image,
                SmVideoDecodingResult& result) override;
    // Drains every picture FFmpeg holds and forgets the pending frame information; the next call
    // with data starts FFmpeg's decoder afresh.
    void Reset() override;
    const SmVideoDecoderSettings& GetSettings() override { return m_settings; }
    void SetSettings(const SmVideoDecoderSettings& settings) override;
    bool IsNvidiaDecoder() override { return false; }
    bool CanDecodeToImage() override { return true; }
    void SetMinimumOutputTime(const NmTimeStamp::CmTimeStamp& time) override { m_minimumOutputTime = time; }

    // One submission to the implementation (created on first use) with `pts` on the packet; null
    // when no picture is ready.
    virtual CmAVFramePtr DecodeAVFrame(const uint8_t* data, uint64_t size, int64_t pts);

    // Access units submitted whose pictures have not come out.
    size_t PendingFrameCount() const { return m_pending.size(); }

    // The colour format and sub-colour format of a software picture.
    static std::pair<color_format_t, color_subformat_t> GetFrameColorFormats(const AVFrame& picture);
    // The output size of a `width` x `height` picture with the divisor and the box (sides already
    // even): the box keeps the picture's shape, sides come out even.
    static SmDxTargetSize ComputeTargetSize(int64_t width, int64_t height, uint32_t divisor, int64_t boxWidth,
                                            int64_t boxHeight);

private:
    bool IsHardware() const { return static_cast<bool>(m_device); }
    bool ShouldOutputFrame(const AVFrame& picture, const SmFrameInfo& frame) const;
    // The surface path, with the picture read back as the image form gives it into `readBack`
    // when that is not null.
    bool DecodeInto(const uint8_t* data, uint64_t size, const SmFrameInfo& frame, std::shared_ptr<CmDxSurface>& surface,
                    CmImage* readBack, SmVideoDecodingResult& result);
    std::shared_ptr<CmDxSurface> ConvertFrameToSurface(const AVFrame& picture, const SmFrameInfo& frame,
                                                       CmImage* readBack);
    std::shared_ptr<CmDxSurface> ConvertHardwareFrame(const AVFrame& picture, const SmFrameInfo& frame);
    std::shared_ptr<CmDxSurface> ConvertSoftwareFrame(const AVFrame& picture, const SmFrameInfo& frame,
                                                      CmImage* readBack);
    bool NeedsSurfaceScaling(const CmDxSurface& surface) const;
    bool NeedsImageScaling(const CmImage& image) const;
    void PostProcessSurface(std::shared_ptr<CmDxSurface>& surface);
    void PostProcessImage(CmImage& image);
    void CreateImageResizer(const CmImage& image);

    std::shared_ptr<ImVideoAdapterDecoderReportingInterface> m_reporting;
    uint32_t m_codec;
    std::shared_ptr<CmDxSurfacePool> m_pool;
    NmPlatform::CmComPtr<ID3D11Device> m_device;
    uint32_t m_hardwareMode = 0;
    SmVideoDecoderSettings m_settings;
    NmTimeStamp::CmTimeStamp m_minimumOutputTime;
    std::deque<SmFrameInfo> m_pending;
    std::shared_ptr<CmDecoderImplementation> m_implementation;
    std::unique_ptr<CmDxNormalTransformers> m_surfaceTransformer;
    std::unique_ptr<CmImageColorFormatConvert> m_greyConverter;
    std::unique_ptr<CmImageResize> m_imageResizer;
    // The source size the resizer was made for: another size makes a new one.
    std::pair<uint64_t, uint64_t> m_resizerSource{0, 0};
};
} // namespace NmMediaProcessing
