#pragma once

#include "MediaProcessing/Image/Image.h"
#include "MediaProcessing/Image/ImageColorFormatConvert.h"
#include "MediaProcessing/Image/ImageResize.h"
#include "MediaProcessing/Video/DxSurface/DxSurface.h"
#include "MediaProcessing/Video/DxSurface/DxSurfacePool.h"
#include "MediaProcessing/Video/GenericVideo/FrameInfo.h"
#include "MediaProcessing/Video/GenericVideo/VideoDecoderSettings.h"
#include "MediaProcessing/Video/GenericVideo/VideoDecodingResult.h"
#include "MediaProcessing/Video/MediaSDKCodec/FrameAllocator.h"
#include "MediaProcessing/Video/ResolutionChecker/ResolutionChecker.h"
#include "MediaProcessing/Video/Transformation/DxNormalTransformers.h"
#include "Platform/MediaSdk/MediaSdkSession.h"
#include "Primitives/TimeStamp/TimeStamp.h"

#include <cstdint>
#include <deque>
#include <memory>

namespace NmMediaProcessing
{
// Decodes H.264, H.265, JPEG or AV1 with the Media SDK: a session on the hardware or software
// implementation (with the HEVC plug-in for H.265), the decoder initialised from the stream's
// first header, the asynchronous decode and synchronisation loop, and every picture delivered as
// a surface of the pool, copied texture to texture from video memory or converted and uploaded
// from system memory. Each picture finds its access unit's frame information by the frame id the
// bitstream's TimeStamp carried through the SDK, so reordered pictures keep their own. A change
// of picture size at a key frame stops the decoder. One caller thread at a time.
//
// The bitstream points into the caller's buffer while the SDK has not consumed it: a result with
// m_callAgain asks for the same buffer again, and the data of such calls is not looked at.
class CmMediaSDKVideoDecoder
{
public:
    // A null pool throws the integrity error code 2.
    CmMediaSDKVideoDecoder(const SmVideoDecoderSettings& settings, std::shared_ptr<CmDxSurfacePool> pool);
    ~CmMediaSDKVideoDecoder();
    CmMediaSDKVideoDecoder(const CmMediaSDKVideoDecoder&) = delete;
    CmMediaSDKVideoDecoder& operator=(const CmMediaSDKVideoDecoder&) = delete;

    // Opens the session once, for decoder kind 0 H.264, 1 H.265, 2 JPEG, 3 AV1 (others H.264);
    // throws NmError::CmSystemError when the SDK refuses.
    void CreateMFXVideoDecoder(mfxIMPL implementation, uint8_t decoderKind);
    // False: the decoder cannot go on with this stream.
    bool Decode(const uint8_t* data, uint64_t size, SmFrameInfo frame, std::shared_ptr<CmDxSurface>& surface,
                SmVideoDecodingResult& result);
    void SetSettings(const SmVideoDecoderSettings& settings) { m_settings = settings; }
    void SetMinimumOutputTime(const NmTimeStamp::CmTimeStamp& time) { m_minimumOutputTime = time; }
    // Waits a little for the pictures in flight, then forgets every queued picture and frame.
    void Reset();

    // For tests.
    size_t QueuedFrameCount() const { return m_frameInfoQueue.size(); }
    size_t QueuedOutputCount() const { return m_outputQueue.size(); }
    uint32_t Codec() const { return m_codec; }

private:
    struct SmOutputEntry
    {
        mfxFrameSurface1* m_surface;
        mfxSyncPoint m_syncPoint;
        CmFramePtr m_workFrame;
    };

    void CreateMFXVideoDecoderInternal(mfxIMPL implementation, uint8_t decoderKind);
    bool InitializeDecoder();
    bool InitializeFrames(mfxFrameAllocRequest& request);
    bool DecodeInternal(const uint8_t* data, uint64_t size, const SmFrameInfo& frame, SmVideoDecodingResult& result);
    bool Submit(bool withData, bool& failed);
    void Synchronise(SmVideoDecodingResult& result, bool& failed);
    std::shared_ptr<CmDxSurface> VideoMemoryOutput(const mfxFrameSurface1& output, ID3D11Texture2D* texture,
                                                   const SmFrameInfo& frame);
    std::shared_ptr<CmDxSurface> SystemMemoryOutput(const mfxFrameSurface1& output, const SmFrameInfo& frame);
    void PostProcessSurface(std::shared_ptr<CmDxSurface>& surface);
    void PostProcessImage(CmImage& image);
    void FlushOutputQueue();
    uint8_t ResolutionKind() const;

    std::unique_ptr<CmBaseFrameAllocator> m_frameAllocator;
    std::unique_ptr<NmPlatform::MFXVideoSession> m_session;
    std::unique_ptr<NmPlatform::MFXVideoDECODE> m_decoder;
    mfxBitstream m_bitstream{};
    mfxVideoParam m_videoParameters{};
    bool m_initialised = false;
    std::deque<SmFrameInfo> m_frameInfoQueue;
    mfxStatus m_lastStatus = MFX_ERR_UNKNOWN;
    SmVideoDecoderSettings m_settings;
    uint32_t m_requestedImplementation = 0;
    bool m_keyFrameSeen = false;
    std::shared_ptr<CmDxSurfacePool> m_pool;
    std::deque<SmOutputEntry> m_outputQueue;
    uint32_t m_codec = MFX_CODEC_HEVC;
    bool m_pluginLoaded = false;
    std::unique_ptr<CmImageColorFormatConvert> m_greyConverter;
    std::unique_ptr<CmImageResize> m_imageResizer;
    NmTimeStamp::CmTimeStamp m_minimumOutputTime;
    CmResolutionChecker m_resolutionChecker;
    std::unique_ptr<CmDxNormalTransformers> m_surfaceTransformer;
    // The frame information of the picture the last synchronisation produced.
    SmFrameInfo m_producedFrame;
};
} // namespace NmMediaProcessing
