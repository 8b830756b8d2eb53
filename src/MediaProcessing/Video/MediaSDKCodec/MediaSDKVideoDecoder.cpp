/*
 * Decodes compressed video through a Media SDK session into pooled DirectX surfaces.
 * CreateMFXVideoDecoder must open the session first; the stream parameters and frames are set up
 * later, from the first key frame. Each Decode call submits the bitstream, queues finished
 * pictures with their sync points, waits for the oldest and copies it out by a video-memory or a
 * system-memory path. Two queues link the steps: m_outputQueue holds pictures in the SDK's output
 * order, and m_frameInfoQueue holds the caller's frame information until a picture claims it by
 * frame id.
 */
#include "MediaProcessing/Video/MediaSDKCodec/MediaSDKVideoDecoder.h"

#include "MediaProcessing/IPP/IPPError.h"
#include "MediaProcessing/Video/MediaSDKCodec/MediaSDKDecoderSeam.h"
#include "MediaProcessing/Video/MediaSDKCodec/SystemMemoryFrameAllocator.h"
#include "MediaProcessing/Video/MediaSDKCodec/VideoMemoryFrameAllocator.h"
#include "Platform/Clock/Clock.h"
#include "Platform/DebugOutput/DebugOutput.h"
#include "Platform/Ipp/IppiYCbCrLayout.h"
#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"
#include "Primitives/Common/SystemError.h"
#include "Primitives/Thread/CriticalSection.h"
#include "Primitives/Thread/CriticalSectionScope.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>

namespace NmMediaProcessing
{
namespace
{
constexpr uint32_t HardwareImplementation = 4;
constexpr uint32_t SoftwareImplementation = 5;
constexpr mfxU32 SyncWaitMilliseconds = 16;

// Media SDK set-up and teardown are serialised across all decoders of the process.
NmThread::CmCriticalSection& CreationLock()
{
    // A function-local static is built on first use, and the language makes that thread-safe, so
    // the lock is ready whichever decoder comes first.
    static NmThread::CmCriticalSection lock;
    return lock;
}

NmThread::CmCriticalSection& TeardownLock()
{
    static NmThread::CmCriticalSection lock;
    return lock;
}

void Debug(const std::string& text)
{
    NmPlatform::OutputDebugStringA(text.c_str());
}

// Kind 0 and unknown kinds fall to AVC.
mfxU32 CodecForKind(uint8_t kind)
{
    switch (kind)
    {
    case 1: return MFX_CODEC_HEVC;
    case 2: return MFX_CODEC_JPEG;
    case 3: return MFX_CODEC_AV1;
    default: return MFX_CODEC_AVC;
    }
}

// Partial acceleration is a warning that some of the work runs in software; the decoder is still
// usable.
bool Passes(mfxStatus status)
{
    return status == MFX_ERR_NONE || status == MFX_WRN_PARTIAL_ACCELERATION;
}

// A zero on either side means the stream gave no aspect ratio, so pixels count as square and the
// division by zero is avoided. 40 by 33 gives about 1.21.
double AspectFactor(const mfxFrameInfo& info)
{
    if (info.AspectRatioW == 0 || info.AspectRatioH == 0)
        return 1.0;
    return static_cast<double>(info.AspectRatioW) / static_cast<double>(info.AspectRatioH);
}
} // namespace

CmMediaSDKVideoDecoder::CmMediaSDKVideoDecoder(const SmVideoDecoderSettings& settings,
                                               std::shared_ptr<CmDxSurfacePool> pool)
    : m_settings(settings)
    , m_pool(std::move(pool))
{
    if (!m_pool)
        throw NmError::CmIntegrityError(QM_LOCATION, "Decoder must receive a valid SurfacePool", 2);
}

CmMediaSDKVideoDecoder::~CmMediaSDKVideoDecoder()
{
    {
        // The plug-in is unloaded while its session is still open, and the decoder goes before the
        // session it was built on. Pending pictures are waited for first, since their sync points
        // belong to that session.
        NmThread::CmCriticalSectionScope lock(TeardownLock(), true);
        FlushOutputQueue();
        if (m_pluginLoaded)
        {
            if (m_requestedImplementation == HardwareImplementation)
                m_lastStatus = NmPlatform::MediaSdkCalls().UserUnLoad(*m_session, &MFX_PLUGINID_HEVCD_HW);
            else if (m_requestedImplementation == SoftwareImplementation)
                m_lastStatus = NmPlatform::MediaSdkCalls().UserUnLoad(*m_session, &MFX_PLUGINID_HEVCD_SW);
            if (m_lastStatus != MFX_ERR_NONE)
                Debug("CmMediaSDKVideoDecoder::~CmMediaSDKVideoDecoder: FAILED to Unload Plugin!!");
            m_pluginLoaded = false;
        }
        m_decoder.reset();
        m_session.reset();
    }
    // The Media SDK let go of the frames with the session; the allocator goes last.
    m_surfaceTransformer.reset();
    m_imageResizer.reset();
    m_greyConverter.reset();
    // The timed flush can leave entries behind, and these still hold frames of the allocator.
    m_outputQueue.clear();
    m_pool.reset();
    m_frameInfoQueue.clear();
    m_frameAllocator.reset();
}

void CmMediaSDKVideoDecoder::CreateMFXVideoDecoder(mfxIMPL implementation, uint8_t decoderKind)
{
    CreateMFXVideoDecoderInternal(implementation, decoderKind);
}

void CmMediaSDKVideoDecoder::CreateMFXVideoDecoderInternal(mfxIMPL implementation, uint8_t decoderKind)
{
    // Once a session is open, further calls do nothing, even with other arguments.
    if (m_session)
        return;
    NmThread::CmCriticalSectionScope lock(CreationLock(), true);
    m_codec = CodecForKind(decoderKind);
    // The hardware bits are tested first, so a value that has both these and the software bit
    // counts as hardware.
    if ((implementation & 0x6) != 0)
        m_requestedImplementation = HardwareImplementation;
    else if ((implementation & MFX_IMPL_SOFTWARE) != 0)
        m_requestedImplementation = SoftwareImplementation;
    else
        m_requestedImplementation = 0;

    // This compares the whole value, unlike the bit tests above: only a plain software request
    // goes without Direct3D 11 and GPU copy.
    const bool software = implementation == MFX_IMPL_SOFTWARE;
    mfxInitParam parameters{};
    parameters.Implementation = software ? implementation : (implementation | MFX_IMPL_VIA_D3D11);
    parameters.Version.Major = 1;
    parameters.Version.Minor = 0;
    parameters.GPUCopy = software ? MFX_GPUCOPY_OFF : MFX_GPUCOPY_ON;

    // A session that did not open is not kept: a later call tries again.
    auto session = std::make_unique<NmPlatform::MFXVideoSession>();
    mfxStatus status = MFX_ERR_NONE;
    try
    {
        status = session->InitEx(parameters);
    }
    catch (const std::invalid_argument& e)
    {
        Debug(std::string("Failed MFX initialization. Got invalid argument exception from InitEx. Message = ") +
              e.what() + "\n");
        throw NmError::CmSystemError(QM_LOCATION, "Exception initializing MFX Video Session!");
    }
    if (status != MFX_ERR_NONE)
    {
        Debug("Failed MFX initialization. Status = " + std::to_string(status) +
              ", decoderType = " + std::to_string(implementation) + "\n");
        throw NmError::CmSystemError(QM_LOCATION, "Error initializing MFX Video Session!");
    }
    mfxVersion version{};
    status = session->QueryVersion(&version);
    if (status != MFX_ERR_NONE)
    {
        Debug("Failed to query version of MFX. Status = " + std::to_string(status) + "\n");
        throw NmError::CmSystemError(QM_LOCATION, "Error querying version for MFX Video Session!");
    }
    mfxIMPL actual = 0;
    status = session->QueryIMPL(&actual);
    if (status != MFX_ERR_NONE)
        Debug("Failed to query implementation of MFX. Status = " + std::to_string(status) + "\n");
    // Declared after the session, so that if loading the plug-in throws, the decoder is destroyed
    // before the session it refers to.
    auto decoder = std::make_unique<NmPlatform::MFXVideoDECODE>(*session);

    bool pluginLoaded = false;
    // HEVC decoding comes as a plug-in that must be loaded into the session before the decoder is
    // initialised. Without a recognised implementation none is loaded, and the set-up goes on with
    // a debug message.
    if (m_codec == MFX_CODEC_HEVC)
    {
        const mfxPluginUID* plugin = nullptr;
        if (m_requestedImplementation == HardwareImplementation)
            plugin = &MFX_PLUGINID_HEVCD_HW;
        else if (m_requestedImplementation == SoftwareImplementation)
            plugin = &MFX_PLUGINID_HEVCD_SW;
        else
            Debug("Unexpected requested implementation. m_eRequestedImplementation = " +
                  std::to_string(m_requestedImplementation) + "\n");
        if (plugin != nullptr)
        {
            status = NmPlatform::MediaSdkCalls().UserLoad(*session, plugin, 1);
            if (status != MFX_ERR_NONE)
            {
                Debug("Failed to load MFX plugin. Status = " + std::to_string(status) + "\n");
                throw NmError::CmSystemError(QM_LOCATION,
                                             "CmMediaSDKVideoDecoder::CreateMFXVideoDecoder: FAILED to Load Plugin!!");
            }
            pluginLoaded = true;
        }
    }
    // The members take over only after the last step that reports failure by throwing. Until then
    // m_session stays null, so a new call starts from the beginning.
    m_session = std::move(session);
    m_decoder = std::move(decoder);
    m_pluginLoaded = pluginLoaded;

    // Tells the SDK that each buffer holds a whole frame, so it need not wait for the start of the
    // next one. Callers must therefore pass complete access units.
    m_bitstream.DataFlag = MFX_BITSTREAM_COMPLETE_FRAME;
    m_videoParameters.mfx.CodecId = m_codec;
    m_videoParameters.AsyncDepth = 4;
    // This choice also decides which allocator InitializeFrames creates, and so which output path
    // Decode takes.
    m_videoParameters.IOPattern = m_requestedImplementation == SoftwareImplementation || !m_settings.m_gpuOutput
                                      ? MFX_IOPATTERN_OUT_SYSTEM_MEMORY
                                      : MFX_IOPATTERN_OUT_VIDEO_MEMORY;
    // A depth of 1 lets a single operation be in flight, which gives up throughput for less delay.
    if (m_codec == MFX_CODEC_JPEG || m_settings.m_decodingMode == 2 || m_settings.m_lowLatency)
        m_videoParameters.AsyncDepth = 1;
}

// Runs on each call but does its work only until it first succeeds. DecodeHeader reads the
// parameters from the waiting bitstream, Query adjusts them in place, and QueryIOSurf fills the
// frame request. On failure m_initialised stays false, so a later call tries again.
bool CmMediaSDKVideoDecoder::InitializeDecoder()
{
    if (m_initialised)
        return true;
    mfxFrameAllocRequest request{};
    if (m_decoder->DecodeHeader(&m_bitstream, &m_videoParameters) != MFX_ERR_NONE ||
        !Passes(m_decoder->Query(&m_videoParameters, &m_videoParameters)) ||
        !Passes(m_decoder->QueryIOSurf(&m_videoParameters, &request)))
    {
        Reset();
        return false;
    }
    if (!InitializeFrames(request))
    {
        m_frameAllocator.reset();
        Reset();
        return false;
    }
    m_initialised = true;
    return true;
}

bool CmMediaSDKVideoDecoder::InitializeFrames(mfxFrameAllocRequest& request)
{
    const bool systemMemory = m_videoParameters.IOPattern == MFX_IOPATTERN_OUT_SYSTEM_MEMORY;
    if (systemMemory)
    {
        m_frameAllocator = std::make_unique<CmSystemMemoryFrameAllocator>();
    }
    else
    {
        m_frameAllocator = std::make_unique<CmVideoMemoryFrameAllocator>();
        const auto device = m_pool->DeviceInfo();
        if (!device)
            return false;
        // The allocator and the device must be given to the session before Init, because the SDK
        // uses both while it initialises for video memory.
        CmVideoMemoryFrameAllocatorParameters parameters(device);
        if (m_frameAllocator->Init(parameters) != MFX_ERR_NONE ||
            m_session->SetFrameAllocator(m_frameAllocator.get()) != MFX_ERR_NONE ||
            m_session->SetHandle(MFX_HANDLE_D3D11_DEVICE, device->m_device.Get()) != MFX_ERR_NONE)
            return false;
    }
    if (!Passes(m_decoder->Init(&m_videoParameters)))
        return false;
    if (systemMemory)
    {
        // In system memory the frames are allocated here, from the request of QueryIOSurf, and
        // Submit later takes them with GetFreeFrame. Only the id array in the response is freed at
        // once; delete[] on a null array does nothing.
        mfxFrameAllocator& callbacks = *m_frameAllocator;
        mfxFrameAllocResponse response{};
        const mfxStatus status = callbacks.Alloc(callbacks.pthis, &request, &response);
        delete[] response.mids;
        if (status != MFX_ERR_NONE)
            return false;
    }
    return true;
}

bool CmMediaSDKVideoDecoder::Decode(const uint8_t* data, uint64_t size, SmFrameInfo frame,
                                    std::shared_ptr<CmDxSurface>& surface, SmVideoDecodingResult& result)
{
    // True without a picture is a normal result, for instance while the SDK still needs data. The
    // surface argument is then left as it was.
    if (!DecodeInternal(data, size, frame, result))
        return false;
    if (!result.m_pictureProduced)
        return true;
    // Synchronise left the finished picture at the front of the queue and its frame information in
    // m_producedFrame. The entry is removed only after the pixels are copied, because until then
    // it holds on to the frame.
    const SmOutputEntry& entry = m_outputQueue.front();
    // Starts as null, so a GetHDL that fails or gives no texture leads to the system-memory path.
    mfxHDLPair handle{};
    const mfxStatus status = m_frameAllocator->GetHDL(entry.m_surface->Data.MemId, reinterpret_cast<mfxHDL*>(&handle));
    if (status == MFX_ERR_NONE && handle.first != nullptr)
        surface = VideoMemoryOutput(*entry.m_surface, static_cast<ID3D11Texture2D*>(handle.first), m_producedFrame);
    else
        surface = SystemMemoryOutput(*entry.m_surface, m_producedFrame);
    m_outputQueue.pop_front();
    return true;
}

bool CmMediaSDKVideoDecoder::DecodeInternal(const uint8_t* data, uint64_t size, const SmFrameInfo& frame,
                                            SmVideoDecodingResult& result)
{
    result.Reset();
    result.m_decoderImplementation = m_requestedImplementation;
    const bool withData = data != nullptr && size > 0;
    // In mode 2 only key frames are decoded. Other packets are dropped as a success, but calls
    // without data go on, so draining still works.
    if (m_settings.m_decodingMode == 2 && !frame.m_keyFrame && withData)
        return true;
    // Decoding can start only at a key frame, so everything before the first one is skipped and
    // reported as success without a picture.
    if (!m_keyFrameSeen)
    {
        if (!frame.m_keyFrame)
            return true;
        m_keyFrameSeen = true;
    }
    // With output off there is nothing to gain from decoding a JPEG, as no later picture depends
    // on it. Only the frame id is reported.
    if (!m_settings.m_outputEnabled && m_codec == MFX_CODEC_JPEG)
    {
        result.m_frameId = frame.m_frameId;
        result.m_decoderImplementation = 0;
        return true;
    }
    // A key frame of another resolution is refused before it reaches the bitstream or the frame
    // queue.
    if (withData && frame.m_keyFrame && m_resolutionChecker.HasResolutionChanged(ResolutionKind(), data, size))
        return false;
    // The SDK counts bitstream bytes in 32 bits.
    if (size > std::numeric_limits<mfxU32>::max())
        throw NmError::CmError(QM_LOCATION,
                               "Access unit of " + std::to_string(size) + " bytes is too large for the Media SDK");

    m_lastStatus = MFX_ERR_UNKNOWN;
    // A new packet is taken only when the last one is used up. The bitstream keeps the caller's
    // pointer and makes no copy, so while calls are repeated for a packet its buffer must stay
    // valid and unchanged.
    if (m_bitstream.DataLength == 0)
    {
        m_bitstream.Data = const_cast<mfxU8*>(data);
        m_bitstream.DataLength = m_bitstream.MaxLength = static_cast<mfxU32>(size);
        // Pictures come out in display order: the frame id comes back on the picture.
        m_bitstream.TimeStamp = frame.m_frameId;
    }
    // A packet passed again carries the same frame id and must not be queued twice. Ids 7, 7, 8
    // leave two entries, 7 and 8.
    if (withData && (m_frameInfoQueue.empty() ||
                     (SmFrameInfo::Compare(m_frameInfoQueue.back(), frame) & SmFrameInfo::FrameIdDiffers) != 0))
        m_frameInfoQueue.push_back(frame);
    if (!InitializeDecoder())
        return false;

    bool failed = false;
    if (!Submit(withData, failed))
        return false;
    if (failed)
        return false;
    Synchronise(result, failed);

    // The SDK lowers DataLength as it reads. At zero the packet is finished, and the offset is
    // cleared so that the next one is read from its first byte.
    if (m_bitstream.DataLength == 0)
    {
        if (withData)
        {
            m_bitstream.DataOffset = 0;
            m_bitstream.MaxLength = 0;
            result.m_callAgain = result.m_inputNotConsumed = false;
        }
        else
        {
            // Without input, a picture now means there may be more, so the caller goes on until a
            // call brings none.
            result.m_callAgain = result.m_inputNotConsumed = result.m_pictureProduced;
        }
    }
    else if (withData)
    {
        result.m_callAgain = true;
        // An unchanged length means that the SDK took nothing: of 1000 bytes, 1000 are left. If
        // 400 are left, the call is still repeated, but the input counts as partly consumed.
        result.m_inputNotConsumed = m_bitstream.DataLength == m_bitstream.MaxLength && result.m_pictureProduced;
    }
    else
    {
        result.m_callAgain = result.m_inputNotConsumed = result.m_pictureProduced;
    }
    return !failed;
}

// False when no frame is free and nothing waits for output.
bool CmMediaSDKVideoDecoder::Submit(bool withData, bool& failed)
{
    while (true)
    {
        CmFramePtr work;
        // When the frames run out but pictures are waiting, the caller can go on to Synchronise
        // and hand one out, which lets go of its frame. The rest of the packet stays in the
        // bitstream for the next call.
        if (m_frameAllocator->GetFreeFrame(work) != MFX_ERR_NONE)
            return !m_outputQueue.empty();
        mfxFrameSurface1* output = nullptr;
        mfxSyncPoint syncPoint = nullptr;
        mfxStatus status = MFX_ERR_NONE;
        do
        {
            output = nullptr;
            syncPoint = nullptr;
            status =
                m_decoder->DecodeFrameAsync(withData ? &m_bitstream : nullptr, &work->m_surface, &output, &syncPoint);
            // A busy device is given a millisecond before the same frame is submitted again. A
            // changed parameter is only a warning here, and the call is repeated at once.
            if (status == MFX_WRN_DEVICE_BUSY)
                NmPlatform::CmClock::Sleep(1);
        } while (status == MFX_WRN_DEVICE_BUSY || status == MFX_WRN_VIDEO_PARAM_CHANGED);
        m_lastStatus = status;
        // Success with bytes left over is treated like a request for another surface, so the loop
        // submits the rest of the packet with a fresh frame.
        if (status == MFX_ERR_NONE && m_bitstream.DataLength > 0)
            status = MFX_ERR_MORE_SURFACE;
        if (status != MFX_ERR_MORE_SURFACE && status != MFX_ERR_MORE_DATA && status != MFX_ERR_NONE)
        {
            // The packet was refused, so its frame information, the newest in the queue, is
            // removed; otherwise a later picture could be given it.
            if (status == MFX_ERR_INCOMPATIBLE_VIDEO_PARAM && !m_frameInfoQueue.empty())
                m_frameInfoQueue.pop_back();
            failed = true;
            return true;
        }
        // A picture exists only when both are set; a surface without a sync point could not be
        // waited for.
        const bool produced = output != nullptr && syncPoint != nullptr;
        if (produced)
            m_outputQueue.push_back({output, syncPoint, work});
        if (status == MFX_ERR_MORE_SURFACE)
            continue;
        // Draining goes on while pictures are owed, and ends when the SDK has none left.
        if (!withData && produced && status != MFX_ERR_MORE_DATA && m_outputQueue.size() < m_frameInfoQueue.size())
            continue;
        return true;
    }
}

void CmMediaSDKVideoDecoder::Synchronise(SmVideoDecodingResult& result, bool& failed)
{
    result.m_pictureProduced = false;
    // Hands out at most one picture per call; the others stay queued for later calls. Pictures
    // that are not wanted are waited for and dropped on the way.
    while (!m_outputQueue.empty() && !result.m_pictureProduced && !failed)
    {
        const SmOutputEntry& entry = m_outputQueue.front();
        mfxStatus status = MFX_ERR_NONE;
        do
            status = m_session->SyncOperation(entry.m_syncPoint, SyncWaitMilliseconds);
        while (status == MFX_WRN_IN_EXECUTION);
        m_lastStatus = status;
        if (status != MFX_ERR_NONE)
        {
            failed = true;
            break;
        }
        // The picture's own frame information, by the id its TimeStamp carries; the oldest one
        // for a picture that carries none known.
        const auto found =
            std::find_if(m_frameInfoQueue.begin(), m_frameInfoQueue.end(),
                         [&](const SmFrameInfo& info) { return info.m_frameId == entry.m_surface->Data.TimeStamp; });
        // With no frame information left, the picture cannot be given an id or a time, so it is
        // dropped and the next one is tried.
        if (found == m_frameInfoQueue.end() && m_frameInfoQueue.empty())
        {
            m_outputQueue.pop_front();
            continue;
        }
        const auto matched = found != m_frameInfoQueue.end() ? found : m_frameInfoQueue.begin();
        // Copied before the erase, which makes the iterator invalid.
        const SmFrameInfo info = *matched;
        m_frameInfoQueue.erase(matched);
        // A picture exactly at the minimum output time is still shown; only earlier ones are
        // dropped. With a minimum of 1000, 960 is dropped and 1000 goes out.
        result.m_pictureProduced = m_settings.m_outputEnabled && !(info.m_timeStamp < m_minimumOutputTime);
        result.m_frameId = info.m_frameId;
        // A wanted picture stays at the front of the queue, where Decode reads and removes it.
        if (result.m_pictureProduced)
            m_producedFrame = info;
        else
            m_outputQueue.pop_front();
    }
}

std::shared_ptr<CmDxSurface> CmMediaSDKVideoDecoder::VideoMemoryOutput(const mfxFrameSurface1& output,
                                                                       ID3D11Texture2D* texture,
                                                                       const SmFrameInfo& frame)
{
    const mfxFrameInfo& info = output.Info;
    std::shared_ptr<CmDxSurface> surface =
        m_pool->GetSurface(info.CropW, info.CropH, DXGI_FORMAT_NV12, 0, DxSurfaceShaderInput);
    surface->CopyFromTexture(texture);
    // Post-processing takes the pointer by reference and may replace the surface, so the
    // attributes are set afterwards, on the one that is returned. The display size stays that of
    // the cropped picture even when the pixels are scaled down.
    PostProcessSurface(surface);
    surface->SetFirstScaleFactor(AspectFactor(info));
    surface->SetSecondScaleFactor(AspectFactor(info));
    surface->SetTimeStamp(frame.m_timeStamp);
    surface->SetSecondaryTimeStamp(frame.m_timeStamp);
    surface->SetKeyFrame(frame.m_keyFrame);
    surface->SetDisplaySize({info.CropW, info.CropH});
    return surface;
}

std::shared_ptr<CmDxSurface> CmMediaSDKVideoDecoder::SystemMemoryOutput(const mfxFrameSurface1& output,
                                                                        const SmFrameInfo& frame)
{
    const mfxFrameInfo& info = output.Info;
    const mfxFrameData& data = output.Data;
    CmImage image;
    image.AllocateWithDefaultAlignment(info.CropW, info.CropH, YCbCr420_Planar);
    image.SetDisplayWidth(info.CropW);
    image.SetDisplayHeight(info.CropH);
    const size_t pitch = data.Pitch;
    const Ipp8u* luma = data.Y + info.CropY * pitch + info.CropX;
    // The chroma address is worked out from the luma pointer, so both planes must lie in one block
    // with Height luma rows first. Chroma has half as many rows of the same pitch: with pitch
    // 1920, Height 1088 and CropY 8 it starts at 2,088,960 + 7,680. CropX stays whole because a
    // two-byte UV pair covers two pixels.
    const Ipp8u* chroma = data.Y + info.Height * pitch + (info.CropY * pitch) / 2 + info.CropX;
    Ipp8u* planes[3];
    int steps[3];
    for (int i = 0; i < 3; ++i)
    {
        const auto& plane = image.Allocator().GetWriteablePlane(static_cast<uint64_t>(i));
        planes[i] = plane.GetData();
        steps[i] = static_cast<int>(plane.GetRowStride());
    }
    const IppStatus status = ippiYCbCr420_8u_P2P3R(luma, static_cast<int>(pitch), chroma, static_cast<int>(pitch),
                                                   planes, steps, {info.CropW, info.CropH});
    // Negative values are IPP errors; positive ones are warnings and let the picture through.
    if (status < 0)
        NmIPP::ThrowIPPStatus(status);
    CmStandardImageAttributes& attributes = image.GetAttributes();
    attributes.m_subColorFormat = m_codec == MFX_CODEC_JPEG ? JFIF : BT601;
    attributes.m_invalid = data.Corrupted != 0;
    attributes.m_pixelAspectFactor1 = attributes.m_pixelAspectFactor2 = AspectFactor(info);
    attributes.m_timeStamp = frame.m_timeStamp;
    attributes.m_keyFrame = frame.m_keyFrame;
    PostProcessImage(image);
    // Hook() is called once and its result kept, so a Clear() on another thread cannot empty it
    // between the test and the call.
    if (const auto hook = CmMediaSDKDecoderSeam::Hook())
        hook(image);
    // The surface gets the size worked out by the resolution checker, and its format follows the
    // image: one channel after grey conversion, otherwise BGRA.
    m_resolutionChecker.ComputeOutputSize(m_settings, info.CropW, info.CropH);
    std::shared_ptr<CmDxSurface> surface = m_pool->GetSurface(
        m_resolutionChecker.GetOutputWidth(), m_resolutionChecker.GetOutputHeight(),
        image.GetColorFormat() == Gray ? DXGI_FORMAT_R8_UNORM : DXGI_FORMAT_B8G8R8A8_UNORM, 0, DxSurfaceShaderInput);
    surface->CopyFromImage(image);
    return surface;
}

void CmMediaSDKVideoDecoder::PostProcessSurface(std::shared_ptr<CmDxSurface>& surface)
{
    const uint32_t divisor = m_settings.ScaleDivisor();
    // Without grey conversion or scaling the surface stays NV12. Either of them sends it through
    // the transformer, so scaling alone already yields BGRA.
    if (!m_settings.m_grayscale && divisor == 1)
        return;
    if (!m_surfaceTransformer)
        m_surfaceTransformer = std::make_unique<CmDxNormalTransformers>();
    uint32_t format = DXGI_FORMAT_B8G8R8A8_UNORM;
    if (m_settings.m_grayscale)
    {
        surface->SetSubColorFormat(BT601);
        format = DXGI_FORMAT_R8_UNORM;
    }
    // The target is set anew for each surface, so a change of size needs no reset here. The
    // division drops the remainder: 1920 by 1080 with divisor 4 gives 480 by 270.
    const SmDxSurfaceSize size = surface->Size();
    m_surfaceTransformer->SetTargetSize(
        {static_cast<int32_t>(size.m_width / divisor), static_cast<int32_t>(size.m_height / divisor)});
    m_surfaceTransformer->SetTargetFormat(format);
    m_surfaceTransformer->Transform(surface);
}

void CmMediaSDKVideoDecoder::PostProcessImage(CmImage& image)
{
    // Grey conversion comes first, so the resizer then handles the grey image rather than all
    // three planes.
    if (m_settings.m_grayscale)
    {
        if (!m_greyConverter)
            m_greyConverter = std::make_unique<CmImageColorFormatConvert>(Gray, 0);
        image.Transform(*m_greyConverter);
    }
    const uint32_t divisor = m_settings.ScaleDivisor();
    if (divisor != 1)
    {
        // The target size is fixed by the first picture that is scaled. Reset() drops the resizer,
        // so the next picture sets the size again.
        if (!m_imageResizer)
        {
            m_imageResizer =
                std::make_unique<CmImageResize>(image.GetWidth() / divisor, image.GetHeight() / divisor, true, true);
            m_imageResizer->AddFlags(2);
        }
        image.Transform(*m_imageResizer);
    }
}

void CmMediaSDKVideoDecoder::FlushOutputQueue()
{
    if (!m_session)
        return;
    // The number of waits is limited so that teardown cannot hang: 4 pictures allow 12 waits of up
    // to 16 ms, about 192 ms in all. A picture that is not ready stays at the front and is tried
    // again.
    const size_t attempts = 3 * m_outputQueue.size();
    for (size_t i = 0; i < attempts && !m_outputQueue.empty(); ++i)
        if (m_session->SyncOperation(m_outputQueue.front().m_syncPoint, SyncWaitMilliseconds) == MFX_ERR_NONE)
            m_outputQueue.pop_front();
}

void CmMediaSDKVideoDecoder::Reset()
{
    // The flush comes first, while the sync points are still of use; whatever it could not finish
    // is then discarded with the queue. The session and the plug-in stay loaded.
    FlushOutputQueue();
    if (m_decoder)
        m_decoder->Reset(&m_videoParameters);
    m_lastStatus = MFX_ERR_UNKNOWN;
    m_frameInfoQueue.clear();
    m_outputQueue.clear();
    m_imageResizer.reset();
}

uint8_t CmMediaSDKVideoDecoder::ResolutionKind() const
{
    switch (m_codec)
    {
    case MFX_CODEC_AV1: return CmResolutionChecker::KindAv1;
    case MFX_CODEC_AVC: return CmResolutionChecker::KindH264;
    case MFX_CODEC_HEVC: return CmResolutionChecker::KindH265;
    // CodecForKind yields only four codecs, so JPEG is the one that remains.
    default: return CmResolutionChecker::KindJpeg;
    }
}
} // namespace NmMediaProcessing
