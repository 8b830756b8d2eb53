#pragma once

#include "MediaProcessing/Image/Image.h"
#include "MediaProcessing/Video/ConfigReader/ConfigReader.h"
#include "MediaProcessing/Video/DxSurface/DxSurfacePool.h"
#include "MediaProcessing/Video/GenericVideo/FrameInfo.h"
#include "MediaProcessing/Video/GenericVideo/VideoDecoderSettings.h"
#include "MediaProcessing/Video/GenericVideo/VideoDecodingResult.h"
#include "MediaProcessing/Video/NvidiaSDKCodec/NvidiaDecoderPool.h"
#include "MediaProcessing/Video/NvidiaSDKCodec/NvidiaDxSurface.h"
#include "MediaProcessing/Video/NvidiaSDKCodec/NvidiaImageTransformer.h"
#include "MediaProcessing/Video/ResolutionChecker/ResolutionChecker.h"
#include "Platform/Cuda/Nvdec.h"
#include "Primitives/TimeStamp/TimeStamp.h"

#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <string>
#include <utility>

namespace NmMediaProcessing
{
// Decodes one H.264, H.265, JPEG or AV1 stream on one NVIDIA GPU with NVDEC's parser and a
// pooled hardware decoder, and hands each picture out as a Direct3D 11 surface (or an image-backed
// one). NVDEC calls back from inside the parse call, on the caller's thread. Each packet goes to
// the parser with its frame id as timestamp, and every displayed picture is paired with the frame
// of that id, so pictures that come out reordered carry their own frame's information. Any NVDEC
// failure leaves the decoder unhealthy for good, and every later decode call fails. One caller
// thread at a time.
class CmNvidiaSDKVideoDecoder
{
public:
    using FnDeliver = bool (CmNvidiaSDKVideoDecoder::*)(std::shared_ptr<CmDxSurface>& out,
                                                        const std::shared_ptr<CmNvidiaDxSurface>& picture,
                                                        SmVideoDecodingResult& result, const SmFrameInfo& frame);

    // A null pool: "Decoder must receive a valid SurfacePool" (integrity error, code 2).
    CmNvidiaSDKVideoDecoder(const SmVideoDecoderSettings& settings, std::shared_ptr<CmDxSurfacePool> pool);
    virtual ~CmNvidiaSDKVideoDecoder();
    CmNvidiaSDKVideoDecoder(const CmNvidiaSDKVideoDecoder&) = delete;
    CmNvidiaSDKVideoDecoder& operator=(const CmNvidiaSDKVideoDecoder&) = delete;

    // Binds the thread to the GPU's context (it stays bound) and makes the stream and its NPP
    // context; returns NVDEC's codec number for the kind (0 H.264, 1 H.265, 2 JPEG, 3 AV1).
    // Failures throw NmError::CmSystemError or the binding's errors.
    uint32_t CreateNvidiaDecoder(const std::string& deviceId, uint8_t codecKind);
    // One access unit (null data drains); false when it cannot be decoded.
    virtual bool DecodeToNvidiaSurface(const uint8_t* data, uint64_t size, const SmFrameInfo& frame,
                                       std::shared_ptr<CmDxSurface>& surface, SmVideoDecodingResult& result);
    // Empties the queues, or with m_flag2 waits for the next key frame to do so.
    virtual void Reset();
    void UpdateSettings(const SmVideoDecoderSettings& settings);
    void SetMinimumOutputTime(const NmTimeStamp::CmTimeStamp& time) { m_minimumOutputTime = time; }
    bool IsHealthy() const { return m_healthy; }
    const NmPlatform::CUVIDDECODECREATEINFO& CreationInfo() const { return m_creationInfo; }
    uint32_t DecodeSurfaceCount() const { return m_decodeSurfaceCount; }

private:
    struct SmDecodedPicture
    {
        std::shared_ptr<CmNvidiaDxSurface> picture;
        SmFrameInfo frame;
    };

    bool DecodeFrame(const uint8_t* data, uint64_t size, const SmFrameInfo& frame, FnDeliver deliver,
                     std::shared_ptr<CmDxSurface>& surface, SmVideoDecodingResult& result);
    bool ParseData(const uint8_t* data, uint64_t size, const SmFrameInfo& frame);
    int32_t OnSequence(NmPlatform::CUVIDEOFORMAT& format);
    int32_t OnDecodePicture(NmPlatform::CUVIDPICPARAMS& picture);
    int32_t OnDisplayPicture(NmPlatform::CUVIDPARSERDISPINFO& display);
    void InitializeDecodeSurfaceCount(uint8_t kind, const uint8_t* data, uint64_t size);
    void DeliverDecodedFrames(FnDeliver deliver, std::shared_ptr<CmDxSurface>& surface, SmVideoDecodingResult& result,
                              const uint8_t* data);
    void ResetDecoder(bool destroy);
    bool EndOfStream();

    // Frame output: the mapped NV12 frame becomes the current NV12 picture, then the picture the
    // settings ask for.
    std::shared_ptr<CmNvidiaDxSurface> CreateOutputSurface(int64_t milliseconds, NmPlatform::CUdeviceptr pointer,
                                                           uint32_t pitch);
    std::shared_ptr<CmNvidiaDxSurface> CopyToNV12Surface(int64_t milliseconds, NmPlatform::CUdeviceptr pointer,
                                                         uint32_t pitch);
    std::shared_ptr<CmNvidiaDxSurface> ConvertToBGRASurface(const std::shared_ptr<CmNvidiaDxSurface>& nv12,
                                                            int64_t milliseconds);
    std::shared_ptr<CmNvidiaDxSurface> ConvertToGrayscaleSurface(const std::shared_ptr<CmNvidiaDxSurface>& nv12,
                                                                 int64_t milliseconds);
    std::shared_ptr<CmNvidiaDxSurface> PooledPicture(const std::shared_ptr<CmNvidiaDxSurface>& nv12,
                                                     uint32_t dxgiFormat, uint32_t subColorFormat,
                                                     int64_t milliseconds);
    bool DeliverNvidiaSurface(std::shared_ptr<CmDxSurface>& out, const std::shared_ptr<CmNvidiaDxSurface>& picture,
                              SmVideoDecodingResult& result, const SmFrameInfo& frame);
    bool DeliverImage(std::shared_ptr<CmDxSurface>& out, const std::shared_ptr<CmNvidiaDxSurface>& picture,
                      SmVideoDecodingResult& result, const SmFrameInfo& frame);
    void ConvertNvidiaSurfaceToCmImage(CmImage& image, CmNvidiaDxSurface& picture);
    void CopyRGBImage(CmImage& image, CmNvidiaDxSurface& picture);
    void CopyNV12_YPlane(CmImage& image, CmNvidiaDxSurface& picture);
    void CopyNV12_UVPlane(CmImage& image, CmNvidiaDxSurface& picture);
    void CopyGrayscaleImage(CmImage& image, CmNvidiaDxSurface& picture);

    CmConfigReader m_configReader;
    std::deque<SmFrameInfo> m_pendingFrames;
    uint32_t m_codec = NmPlatform::cudaVideoCodec_H264;
    NmPlatform::CUstream m_stream = nullptr;
    CmNvidiaImageTransformer m_imageTransformer{NmPlatform::NppStreamContext{}};
    std::shared_ptr<SmNvidiaDecoderBox> m_decoder;
    NmPlatform::CUVIDDECODECREATEINFO m_creationInfo;
    NmPlatform::CUvideoparser m_parser = nullptr;
    bool m_keyFrameSeen = false;
    std::list<SmDecodedPicture> m_decodedPictures;
    NmPlatform::CUVIDPARSERPARAMS m_parserParameters;
    SmVideoDecoderSettings m_settings;
    std::shared_ptr<CmDxSurfacePool> m_decodingPool;
    std::shared_ptr<CmDxSurfacePool> m_imagePool;
    uint32_t m_decodeSurfaceCount = 0;
    bool m_resetRequested = false;
    std::string m_deviceId;
    bool m_created = false;
    CmResolutionChecker m_resolutionChecker;
    NmTimeStamp::CmTimeStamp m_minimumOutputTime;
    bool m_healthy = true;
    std::shared_ptr<CmNvidiaDxSurface> m_currentNV12Picture;
    double m_pixelAspectRatio = 1.0;
    // The decoded size of the current decoder.
    uint32_t m_decodedWidth = 0;
    uint32_t m_decodedHeight = 0;
};
} // namespace NmMediaProcessing
