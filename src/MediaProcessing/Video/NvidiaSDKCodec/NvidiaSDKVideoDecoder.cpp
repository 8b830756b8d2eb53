#include "MediaProcessing/Video/NvidiaSDKCodec/NvidiaSDKVideoDecoder.h"

#include "MediaProcessing/Video/DxSurface/ImageDxSurfaceFactory.h"
#include "MediaProcessing/Video/HardwareInformation/NvidiaErrorText.h"
#include "MediaProcessing/Video/NvidiaSDKCodec/NvidiaContextManager.h"
#include "MediaProcessing/Video/VideoCodecCommon/VideoParserDataSourceBufferSpan.h"
#include "MediaProcessing/Video/VideoCodecCommon/VideoUnitSplitResult.h"
#include "MediaProcessing/Video/VideoCodecH264/Parser/ParsedVideoStreamUnitH264SequenceParameterSet.h"
#include "MediaProcessing/Video/VideoCodecH264/Parser/VideoUnitStreamSplitterH264.h"
#include "MediaProcessing/Video/VideoCodecH264/VideoFactoryH264.h"
#include "MediaProcessing/Video/VideoCodecH265/VideoFactoryH265.h"
#include "Platform/DebugOutput/DebugOutput.h"
#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"
#include "Primitives/Common/SystemError.h"
#include "Primitives/Thread/CriticalSectionScope.h"

#include <algorithm>

namespace NmMediaProcessing
{
using namespace NmPlatform;
using NmHardwareInformation::CudaDriverErrorText;
using NmThread::CmCriticalSectionScope;

namespace
{
// Around binding at creation and unbinding at destruction, so decoders of different threads do
// not bind at once.
NmThread::CmCriticalSection& DecoderCreationLock()
{
    static NmThread::CmCriticalSection lock;
    return lock;
}

uint8_t ResolutionKind(uint32_t codec)
{
    switch (codec)
    {
    case cudaVideoCodec_H264: return CmResolutionChecker::KindH264;
    case cudaVideoCodec_HEVC: return CmResolutionChecker::KindH265;
    case cudaVideoCodec_AV1: return CmResolutionChecker::KindAv1;
    default: return CmResolutionChecker::KindJpeg;
    }
}

// A key frame's count of reference pictures the decoder must hold, from its first sequence
// parameter set; 8 without one.
uint32_t H264ReferenceFrames(const uint8_t* data, uint64_t size)
{
    std::unique_ptr<CmVideoParserH264> parser = CmVideoFactoryH264().CreateParser();
    SmH264VideoParserSettings settings;
    settings.keepParsedUnit = true;
    parser->SetSettings(settings);
    uint64_t at = 0;
    while (at < size)
    {
        SmVideoUnitSplitResult found;
        CmVideoUnitStreamSplitterH264::FindNALUnit(data + at, size - at, found);
        if (found.length == 0)
            break;
        CmVideoParserDataSourceBufferSpan source;
        source.Append(data + at + found.offset, found.length);
        SmH264VideoParserResult result;
        if (parser->ParseVideoUnit(source, result) && result.isParameterSet)
            if (const auto* sps =
                    dynamic_cast<const CmParsedVideoStreamUnitH264SequenceParameterSet*>(result.parsedUnit.get()))
                return sps->GetNumRefFrames();
        at += found.offset + found.length;
    }
    return 8;
}
} // namespace

CmNvidiaSDKVideoDecoder::CmNvidiaSDKVideoDecoder(const SmVideoDecoderSettings& settings,
                                                 std::shared_ptr<CmDxSurfacePool> pool)
    : m_settings(settings)
    , m_decodingPool(std::move(pool))
{
    if (m_decodingPool == nullptr)
        throw NmError::CmIntegrityError(QM_LOCATION, "Decoder must receive a valid SurfacePool", 2);
}

CmNvidiaSDKVideoDecoder::~CmNvidiaSDKVideoDecoder()
{
    if (!m_created)
        return;
    ResetDecoder(true);
    m_currentNV12Picture.reset();
    if (m_stream != nullptr)
        cuStreamDestroy_v2(m_stream);
    CmCriticalSectionScope scope(DecoderCreationLock(), true);
    CmNvidiaContextManager::Instance()->UnbindThreadFromContextOfSpecificDevice(m_deviceId);
}

uint32_t CmNvidiaSDKVideoDecoder::CreateNvidiaDecoder(const std::string& deviceId, uint8_t codecKind)
{
    m_deviceId = deviceId;
    {
        CmCriticalSectionScope scope(DecoderCreationLock(), true);
        CmNvidiaContextManager::Instance()->BindThreadToContextOfSpecificDevice(m_deviceId);
    }
    m_created = true;
    if (m_stream != nullptr)
    {
        cuStreamDestroy_v2(m_stream);
        m_stream = nullptr;
    }
    if (const CUresult status = cuStreamCreate(&m_stream, 1))
    {
        m_stream = nullptr;
        OutputDebugStringA(CudaDriverErrorText(status, "### Could not create a Cuda Stream!").c_str());
        throw NmError::CmSystemError(QM_LOCATION, "Error creating Cuda Stream!");
    }
    const auto context = CmNvidiaImageTransformer::CreateNPPContext(m_stream);
    if (!context)
        throw NmError::CmSystemError(QM_LOCATION, "Error creating NPP Context!");
    m_imageTransformer = CmNvidiaImageTransformer(*context);
    switch (codecKind)
    {
    case 0: m_codec = cudaVideoCodec_H264; break;
    case 1: m_codec = cudaVideoCodec_HEVC; break;
    case 3: m_codec = cudaVideoCodec_AV1; break;
    default: m_codec = cudaVideoCodec_JPEG; break;
    }
    return m_codec;
}

bool CmNvidiaSDKVideoDecoder::DecodeToNvidiaSurface(const uint8_t* data, uint64_t size, const SmFrameInfo& frame,
                                                    std::shared_ptr<CmDxSurface>& surface,
                                                    SmVideoDecodingResult& result)
{
    FnDeliver deliver = &CmNvidiaSDKVideoDecoder::DeliverNvidiaSurface;
    if (!m_settings.m_gpuOutput)
    {
        if (m_imagePool == nullptr)
            m_imagePool =
                CmDxSurfacePool::Create(std::make_shared<CmImageDxSurfaceFactory>(m_decodingPool->DeviceInfo()));
        deliver = &CmNvidiaSDKVideoDecoder::DeliverImage;
    }
    return DecodeFrame(data, size, frame, deliver, surface, result);
}

bool CmNvidiaSDKVideoDecoder::DecodeFrame(const uint8_t* data, uint64_t size, const SmFrameInfo& frame,
                                          FnDeliver deliver, std::shared_ptr<CmDxSurface>& surface,
                                          SmVideoDecodingResult& result)
{
    result.Reset();
    result.m_decoderImplementation = 6;
    if (!m_healthy)
        return false;
    CmNvidiaContextChecker bound(m_deviceId);
    if (m_settings.m_decodingMode == 2 && data != nullptr && !frame.m_keyFrame)
        return true;
    if (m_resetRequested && frame.m_keyFrame)
        ResetDecoder(false);
    if (!m_keyFrameSeen)
    {
        if (!frame.m_keyFrame)
            return true;
        m_keyFrameSeen = true;
    }
    if (!m_settings.m_outputEnabled && m_codec == cudaVideoCodec_JPEG)
    {
        result.m_frameId = frame.m_frameId;
        result.m_decoderImplementation = 0;
        return true;
    }
    if (data != nullptr && frame.m_keyFrame)
    {
        const uint8_t kind = ResolutionKind(m_codec);
        if (m_resolutionChecker.HasResolutionChanged(kind, data, size))
            return false;
        InitializeDecodeSurfaceCount(kind, data, size);
    }
    if (!ParseData(data, size, frame) || !m_healthy)
        return false;
    DeliverDecodedFrames(deliver, surface, result, data);
    return true;
}

void CmNvidiaSDKVideoDecoder::InitializeDecodeSurfaceCount(uint8_t kind, const uint8_t* data, uint64_t size)
{
    if (m_decodeSurfaceCount != 0)
        return;
    if (m_settings.m_decodingMode == 2 || kind == CmResolutionChecker::KindJpeg)
        m_decodeSurfaceCount = 2;
    else if (kind == CmResolutionChecker::KindH265)
    {
        CmVideoParserDataSourceBufferSpan source;
        source.Append(data, size);
        m_decodeSurfaceCount = CmVideoFactoryH265().CreateParser()->ParseVideoUnit(source)->GetMaxDecPicBuffering() + 2;
    }
    else if (kind == CmResolutionChecker::KindAv1)
        m_decodeSurfaceCount = 8 + 2;
    else
        m_decodeSurfaceCount = H264ReferenceFrames(data, size) + 2;
}

bool CmNvidiaSDKVideoDecoder::ParseData(const uint8_t* data, uint64_t size, const SmFrameInfo& frame)
{
    if (data == nullptr)
        return m_parser == nullptr || m_pendingFrames.empty() || EndOfStream();
    if (size > NvdecLargestPacket)
        return false;
    m_pendingFrames.push_back(frame);
    if (m_parser == nullptr)
    {
        m_parserParameters = {};
        m_parserParameters.CodecType = static_cast<cudaVideoCodec>(m_codec);
        m_parserParameters.ulMaxNumDecodeSurfaces = m_decodeSurfaceCount;
        m_parserParameters.pUserData = this;
        m_parserParameters.pfnSequenceCallback = [](void* user, CUVIDEOFORMAT* format)
        { return static_cast<CmNvidiaSDKVideoDecoder*>(user)->OnSequence(*format); };
        m_parserParameters.pfnDecodePicture = [](void* user, CUVIDPICPARAMS* picture)
        { return static_cast<CmNvidiaSDKVideoDecoder*>(user)->OnDecodePicture(*picture); };
        m_parserParameters.pfnDisplayPicture = [](void* user, CUVIDPARSERDISPINFO* display)
        { return static_cast<CmNvidiaSDKVideoDecoder*>(user)->OnDisplayPicture(*display); };
        // A stream whose parser cannot be made never decodes: that is a failure, not a success.
        if (cuvidCreateVideoParser(&m_parser, &m_parserParameters) != CUDA_SUCCESS)
        {
            m_parser = nullptr;
            m_pendingFrames.clear();
            return false;
        }
    }
    // The frame id travels as the packet's timestamp, so each displayed picture finds its frame
    // even when pictures come out in another order than their packets went in.
    CUVIDSOURCEDATAPACKET packet;
    packet.flags = CUVID_PKT_TIMESTAMP;
    packet.payload_size = static_cast<uint32_t>(size);
    packet.payload = data;
    packet.timestamp = frame.m_frameId;
    if (cuvidParseVideoData(m_parser, &packet) != CUDA_SUCCESS)
    {
        m_pendingFrames.clear();
        return false;
    }
    return true;
}

bool CmNvidiaSDKVideoDecoder::EndOfStream()
{
    CUVIDSOURCEDATAPACKET packet;
    packet.flags = CUVID_PKT_ENDOFSTREAM;
    return cuvidParseVideoData(m_parser, &packet) == CUDA_SUCCESS;
}

int32_t CmNvidiaSDKVideoDecoder::OnSequence(CUVIDEOFORMAT& format)
{
    if (m_decoder != nullptr)
        return 1;
    const auto width = static_cast<uint32_t>(format.display_area.right - format.display_area.left);
    const auto height = static_cast<uint32_t>(format.display_area.bottom - format.display_area.top);
    const uint32_t across = height * static_cast<uint32_t>(format.display_aspect_ratio.x);
    const uint32_t down = width * static_cast<uint32_t>(format.display_aspect_ratio.y);
    m_pixelAspectRatio = across != down && down != 0 ? static_cast<double>(across) / down : 1.0;
    m_creationInfo = {};
    m_creationInfo.ulWidth = m_creationInfo.ulTargetWidth = width;
    m_creationInfo.ulHeight = m_creationInfo.ulTargetHeight = height;
    m_creationInfo.ulNumDecodeSurfaces = m_parserParameters.ulMaxNumDecodeSurfaces;
    m_creationInfo.CodecType = format.codec;
    m_creationInfo.ChromaFormat = format.chroma_format;
    m_creationInfo.ulCreationFlags = 4;
    m_creationInfo.OutputFormat = cudaVideoSurfaceFormat_NV12;
    m_creationInfo.DeinterlaceMode = cudaVideoDeinterlaceMode_Weave;
    m_creationInfo.ulNumOutputSurfaces = 1;
    m_decodedWidth = width;
    m_decodedHeight = height;
    m_resolutionChecker.ComputeOutputSize(m_settings, width, height);
    if (m_settings.m_decodingMode == 2 &&
        (m_codec == cudaVideoCodec_H264 || m_codec == cudaVideoCodec_HEVC || m_codec == cudaVideoCodec_AV1))
        m_creationInfo.ulIntraDecodeOnly = 1;
    const CUresult status = CmNvidiaDecoderPool::Instance().AcquireDecoder(m_deviceId, m_creationInfo, m_decoder);
    if (status == CUDA_SUCCESS)
        return 1;
    const char* text = "";
    cuGetErrorString(status, &text);
    OutputDebugStringA(
        ("cudaCreateDecoder failed, error code = " + std::to_string(status) + ", error description = " + text).c_str());
    m_healthy = false;
    return 0;
}

int32_t CmNvidiaSDKVideoDecoder::OnDecodePicture(CUVIDPICPARAMS& picture)
{
    if (m_decoder == nullptr)
        return 0;
    const CUresult status = cuvidDecodePicture(m_decoder->m_handle, &picture);
    if (status == CUDA_ERROR_INVALID_HANDLE)
        m_healthy = false;
    return status == CUDA_SUCCESS ? 1 : 0;
}

int32_t CmNvidiaSDKVideoDecoder::OnDisplayPicture(CUVIDPARSERDISPINFO& display)
{
    const auto pending =
        std::find_if(m_pendingFrames.begin(), m_pendingFrames.end(),
                     [&](const SmFrameInfo& f) { return CUvideotimestamp{f.m_frameId} == display.timestamp; });
    if (pending == m_pendingFrames.end())
    {
        m_healthy = false;
        return 0;
    }
    const SmFrameInfo frame = *pending;
    // The frame leaves the queue with its picture, also when the picture is not output, so it
    // cannot stand in front of every later picture.
    m_pendingFrames.erase(pending);
    const int64_t t = frame.m_timeStamp.GetMilliseconds() * 10000;
    if (t == 0)
        return 1;
    if (m_decoder == nullptr)
    {
        m_healthy = false;
        return 0;
    }
    CUVIDPROCPARAMS parameters;
    parameters.progressive_frame = display.progressive_frame;
    uint64_t pointer = 0;
    uint32_t pitch = 0;
    if (cuvidMapVideoFrame64(m_decoder->m_handle, display.picture_index, &pointer, &pitch, &parameters) !=
            CUDA_SUCCESS ||
        cuStreamSynchronize(nullptr) != CUDA_SUCCESS)
    {
        m_healthy = false;
        return 0;
    }
    const std::shared_ptr<CmNvidiaDxSurface> surface = CreateOutputSurface(t / 10000, pointer, pitch);
    if (surface == nullptr)
    {
        cuvidUnmapVideoFrame64(m_decoder->m_handle, pointer);
        m_healthy = false;
        return 0;
    }
    if (cuStreamSynchronize(m_stream) != CUDA_SUCCESS ||
        (m_decoder != nullptr && cuvidUnmapVideoFrame64(m_decoder->m_handle, pointer) != CUDA_SUCCESS))
    {
        m_healthy = false;
        surface->UnmapCudaArray(m_stream);
        return 0;
    }
    m_decodedPictures.push_back({surface, frame});
    return 1;
}

void CmNvidiaSDKVideoDecoder::DeliverDecodedFrames(FnDeliver deliver, std::shared_ptr<CmDxSurface>& surface,
                                                   SmVideoDecodingResult& result, const uint8_t* data)
{
    while (!m_decodedPictures.empty())
    {
        const SmDecodedPicture decoded = m_decodedPictures.front();
        m_decodedPictures.pop_front();
        if (decoded.frame.m_timeStamp >= m_minimumOutputTime && m_settings.m_outputEnabled &&
            (this->*deliver)(surface, decoded.picture, result, decoded.frame))
            break;
        decoded.picture->UnmapCudaArray(m_stream);
    }
    if (data == nullptr)
    {
        result.m_callAgain = result.m_pictureProduced;
        result.m_inputNotConsumed = result.m_pictureProduced;
    }
}

void CmNvidiaSDKVideoDecoder::Reset()
{
    CmNvidiaContextChecker bound(m_deviceId);
    if (m_settings.m_flag2)
        m_resetRequested = true;
    else
        ResetDecoder(false);
}

void CmNvidiaSDKVideoDecoder::ResetDecoder(bool destroy)
{
    const bool ok = destroy || m_parser == nullptr || m_pendingFrames.empty() || EndOfStream();
    for (const SmDecodedPicture& decoded : m_decodedPictures)
        decoded.picture->UnmapCudaArray(m_stream);
    m_decodedPictures.clear();
    m_pendingFrames.clear();
    if (!destroy && ok)
    {
        m_keyFrameSeen = false;
        m_resetRequested = false;
        return;
    }
    if (m_decoder != nullptr)
    {
        CmNvidiaDecoderPool::Instance().ReleaseDecoder(m_deviceId, m_decoder, m_healthy);
        m_decoder.reset();
        m_creationInfo = {};
    }
    if (m_parser != nullptr)
    {
        cuvidDestroyVideoParser(m_parser);
        m_parser = nullptr;
    }
    m_decodeSurfaceCount = 0;
    m_keyFrameSeen = false;
    m_resetRequested = false;
}

void CmNvidiaSDKVideoDecoder::UpdateSettings(const SmVideoDecoderSettings& settings)
{
    m_settings = settings;
    m_resolutionChecker.ComputeOutputSize(m_settings, m_creationInfo.ulTargetWidth, m_creationInfo.ulTargetHeight);
}
} // namespace NmMediaProcessing
