/*
 * Decodes on an NVIDIA GPU with NVDEC. The constructor turns the adapter's LUID into a CUDA bus id
 * and then asks the driver once what it can decode; CanDecode and GetDecoder work from those
 * stored answers. An integrity error in either step leaves the capabilities empty, so the adapter
 * object still exists but refuses every codec. Both ways of choosing a device end in the same
 * NVIDIA surface factory.
 */
#include "MediaProcessing/Video/VideoAdapters/VideoAdapterNativeNvidia.h"

#include "MediaProcessing/Video/DxSurface/DxSurfacePool.h"
#include "MediaProcessing/Video/HardwareInformation/GpuUtilizationRetriever.h"
#include "MediaProcessing/Video/HardwareInformation/NvidiaInitialization.h"
#include "MediaProcessing/Video/NvidiaSDKCodec/NVDECVideoDecoder.h"
#include "MediaProcessing/Video/NvidiaSDKCodec/NvidiaContextManager.h"
#include "MediaProcessing/Video/NvidiaSDKCodec/NvidiaDxSurfaceFactory.h"
#include "MediaProcessing/Video/VideoAdapters/VideoAdapterGpuLoad.h"
#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"

namespace NmMediaProcessing
{
namespace
{
// Ties together three numberings of one codec. H.265, for example, is 14 in the stream info,
// cudaVideoCodec_HEVC for the driver and 1 for CmNvdecVideoDecoder.
struct SmNvdecCodec
{
    uint32_t m_codec;
    NmPlatform::cudaVideoCodec m_nvdecCodec;
    uint8_t m_decoderKind; // the codec selector of the NVDEC decoder
};

// Drives both the probing and the choice of decoder kind, so a codec without a row here is never
// offered.
constexpr SmNvdecCodec NvdecCodecs[] = {
    {1, NmPlatform::cudaVideoCodec_JPEG, 2},
    {10, NmPlatform::cudaVideoCodec_H264, 0},
    {14, NmPlatform::cudaVideoCodec_HEVC, 1},
    {15, NmPlatform::cudaVideoCodec_AV1, 3},
};
} // namespace

CmVideoAdapterNativeNvidia::CmVideoAdapterNativeNvidia(NmPlatform::CmComPtr<IDXGIAdapter1> adapter, bool isDefault,
                                                       uint32_t fullyLoadedThreshold, uint32_t overloadedThreshold)
    : CmVideoAdapterDx(std::move(adapter), isDefault, false, fullyLoadedThreshold, overloadedThreshold)
{
    try
    {
        auto& nvidia = NmHardwareInformation::CmNvidiaInitialization::Instance();
        nvidia.InitCUDA();
        m_deviceName = nvidia.GetBusIdByAdapterId(GetLuid());
    }
    catch (const NmError::CmIntegrityError&)
    {
        // Without its NVIDIA device the adapter decodes nothing.
        m_deviceName.clear();
    }
    // Must follow the lookup above, since it reads m_deviceName.
    ProbeCapabilities();
    NmHardwareInformation::CmGpuUtilizationRetriever::Instance().Start();
}

void CmVideoAdapterNativeNvidia::ProbeCapabilities()
{
    // Without a device there is nothing to make a context for; the empty map then makes CanDecode
    // refuse everything.
    if (m_deviceName.empty())
        return;
    try
    {
        // The context goes back off the constructing thread with the checker.
        CmNvidiaContextChecker context(m_deviceName);
        // cuvidGetDecoderCaps answers for the CUDA context current on the calling thread, so
        // `context` has to live until the loop ends.
        for (const SmNvdecCodec& codec : NvdecCodecs)
        {
            // The question is put for 4:2:0 pictures of 8 bits (8 - 8 = 0), so the stored limits
            // say nothing about deeper formats.
            NmPlatform::CUVIDDECODECAPS caps;
            caps.eCodecType = codec.m_nvdecCodec;
            caps.eChromaFormat = NmPlatform::cudaVideoChromaFormat_420;
            caps.nBitDepthMinus8 = 0;
            // A failed query or an unsupported codec leaves no entry, which CanDecode reads as a
            // refusal; the other codecs are still probed.
            if (NmPlatform::cuvidGetDecoderCaps(&caps) == NmPlatform::CUDA_SUCCESS && caps.bIsSupported != 0)
                m_capabilities[static_cast<int32_t>(codec.m_codec)] = caps;
        }
    }
    catch (const NmError::CmIntegrityError&)
    {
        // An exception also drops the codecs recorded before it, so no partial result remains.
        m_capabilities.clear();
    }
}

SmAdapterLoad CmVideoAdapterNativeNvidia::GetLoad() const
{
    return GpuAdapterLoad(GetLuid(), GetDedicatedVideoMemory(), GetSharedSystemMemory());
}

bool CmVideoAdapterNativeNvidia::CanDecode(const SmStreamCodecInfo& info) const
{
    const auto found = m_capabilities.find(static_cast<int32_t>(info.m_codec));
    if (found == m_capabilities.end())
        return false;
    // The limits are inclusive: with an nMaxWidth of 4096, a width of 4096 passes and 4097 does
    // not.
    return info.m_resolution.m_width <= uint64_t{found->second.nMaxWidth} &&
           info.m_resolution.m_height <= uint64_t{found->second.nMaxHeight};
}

std::shared_ptr<ImVideoDecoder> CmVideoAdapterNativeNvidia::GetDecoder(uint32_t codec, bool favourRenderAdapter,
                                                                       std::shared_ptr<ImVideoAdapter>)
{
    // Only the codec is filled in, so this check knows nothing of the stream's real size; the
    // caller has to put that to CanDecode first.
    SmStreamCodecInfo info;
    info.m_codec = codec;
    if (!CanDecode(info))
        throw NmError::CmIntegrityError(QM_LOCATION, "Codec not supported, call CanDecode before calling GetDecoder",
                                        2);
    if (m_deviceName.empty())
        throw NmError::CmIntegrityError(QM_LOCATION, "Cannot create decoder as Nvidia device id is missing", 2);
    // A new device gets surfaces shared with CUDA, the adapter's shared device gets image
    // surfaces, which are not.
    const std::shared_ptr<CmDxSurfacePool> pool = favourRenderAdapter
                                                      ? CreateDecodingSurfacePool(false, CreateDeviceInfo())
                                                      : CreateSurfacePoolOnSharedDevice(true);
    // The initial 0 is always replaced by a matching row, because CanDecode accepts only codecs
    // probed from this same table; 15, for example, gives 3.
    uint8_t kind = 0;
    for (const SmNvdecCodec& known : NvdecCodecs)
        if (known.m_codec == codec)
            kind = known.m_decoderKind;
    return std::make_shared<CmNvdecVideoDecoder>(m_deviceName, kind, pool, Reporting());
}

std::shared_ptr<CmDxSurfacePool> CmVideoAdapterNativeNvidia::CreateSurfacePoolOnSharedDevice(bool imageSurfaces)
{
    return CreateDecodingSurfacePool(imageSurfaces, GetSharedDeviceInfo());
}

std::shared_ptr<CmDxSurfacePool> CmVideoAdapterNativeNvidia::CreateDecodingSurfacePool(
    bool imageSurfaces, std::shared_ptr<NmHardwareInformation::SmDX11DeviceInfo> device)
{
    // The factory's flag has the opposite sense: it asks for sharing with CUDA, so `imageSurfaces`
    // is negated.
    return CmDxSurfacePool::Create(std::make_shared<CmNvidiaDxSurfaceFactory>(std::move(device), !imageSurfaces));
}
} // namespace NmMediaProcessing
