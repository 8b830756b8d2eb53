/*
 * Offers an Intel GPU as a decoder of H.264 and H.265 through one of three back ends. The
 * constructor settles the back end once from the configuration, and GetDecoder follows that stored
 * mode twice: first for the kind of surface pool, then for the decoder built on it. Whether the
 * GPU counts as integrated is looked up in the DXCore list before the base class is built.
 */
#include "MediaProcessing/Video/VideoAdapters/VideoAdapterNativeIntel.h"

#include "MediaProcessing/Video/ConfigReader/ConfigReader.h"
#include "MediaProcessing/Video/FFmpeg/FFmpegVideoDecoder.h"
#include "MediaProcessing/Video/GenericVideo/LuidHelpers.h"
#include "MediaProcessing/Video/HardwareInformation/GpuUtilizationRetriever.h"
#include "MediaProcessing/Video/MediaSDKCodec/QuickSyncVideoDecoder.h"
#include "MediaProcessing/Video/VideoAdapters/VideoAdapterGpuLoad.h"
#include "Platform/DebugOutput/DebugOutput.h"
#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"

namespace NmMediaProcessing
{
namespace
{
// A null adapter, a failed description and a LUID missing from the list all count as not
// integrated.
bool IntegratedByDxCore(IDXGIAdapter1* adapter, const std::vector<SmDxCoreAdapterInfo>& dxCoreAdapters)
{
    DXGI_ADAPTER_DESC1 description{};
    if (adapter == nullptr || FAILED(adapter->GetDesc1(&description)))
        return false;
    for (const SmDxCoreAdapterInfo& info : dxCoreAdapters)
        if (LuidEquals(info.m_luid, description.AdapterLuid))
            return info.m_isIntegrated;
    return false;
}

CmVideoAdapterNativeIntel::decoder_mode_t ModeOfSetting(int32_t value)
{
    // The setting's numbers are not the enum's: setting 1 gives ffmpeg_d3d11, whose value is 2,
    // and setting 2 gives ffmpeg_qsv, whose value is 1. A plain cast would swap the two.
    switch (value)
    {
    case 1: return CmVideoAdapterNativeIntel::ffmpeg_d3d11;
    case 2: return CmVideoAdapterNativeIntel::ffmpeg_qsv;
    default: return CmVideoAdapterNativeIntel::media_sdk;
    }
}
} // namespace

// The base class gets a copy of `adapter`, because the same argument list also calls adapter.Get()
// and C++ leaves the order of evaluation open; with a move, the DXCore lookup could see null.
CmVideoAdapterNativeIntel::CmVideoAdapterNativeIntel(NmPlatform::CmComPtr<IDXGIAdapter1> adapter, bool isDefault,
                                                     const std::vector<SmDxCoreAdapterInfo>& dxCoreAdapters,
                                                     uint32_t fullyLoadedThreshold, uint32_t overloadedThreshold)
    : CmVideoAdapterDx(adapter, isDefault, IntegratedByDxCore(adapter.Get(), dxCoreAdapters), fullyLoadedThreshold,
                       overloadedThreshold)
{
    CmConfigReader reader;
    m_mode = ModeOfSetting(reader.GetInt("useFFmpegForHardwareIntel", 0));
    if (m_mode != media_sdk)
        NmPlatform::OutputDebugStringA(
            (std::string("FFmpeg: Using ") + ModeName(m_mode) + " decoder for Intel hardware decoding\n").c_str());
    NmHardwareInformation::CmGpuUtilizationRetriever::Instance().Start();
}

const char* CmVideoAdapterNativeIntel::ModeName(uint32_t mode)
{
    switch (mode)
    {
    case media_sdk: return "MediaSDK";
    case ffmpeg_qsv: return "FFmpeg QSV";
    case ffmpeg_d3d11: return "FFmpeg D3D11";
    default: return "unknown";
    }
}

SmAdapterLoad CmVideoAdapterNativeIntel::GetLoad() const
{
    return GpuAdapterLoad(GetLuid(), GetDedicatedVideoMemory(), GetSharedSystemMemory());
}

bool CmVideoAdapterNativeIntel::CanDecode(const SmStreamCodecInfo& info) const
{
    return info.m_codec == 10 || info.m_codec == 14;
}

std::shared_ptr<ImVideoDecoder> CmVideoAdapterNativeIntel::GetDecoder(uint32_t codec, bool favourRenderAdapter,
                                                                      std::shared_ptr<ImVideoAdapter>)
{
    // The same two codecs as in CanDecode; a codec added there must be added here as well.
    if (codec != 10 && codec != 14)
        throw NmError::CmIntegrityError(QM_LOCATION, "Codec not supported, call CanDecode before calling GetDecoder",
                                        2);
    // Image surfaces are asked for only when the Media SDK decodes on the shared device.
    const std::shared_ptr<CmDxSurfacePool> pool =
        favourRenderAdapter ? CreateSurfacePool(false) : CreateSurfacePoolOnSharedDevice(m_mode == media_sdk);
    if (m_mode != media_sdk)
        return std::make_shared<CmFFmpegVideoDecoder>(codec, pool, m_mode == ffmpeg_qsv ? 1u : 0u, Reporting());
    // The device id matters in Media SDK mode alone; the FFmpeg decoders have already been
    // returned above.
    const auto [decoderType, found] = CmQuickSyncVideoDecoder::GetDecoderTypeForDevice(GetDeviceId());
    if (!found)
        throw NmError::CmIntegrityError(QM_LOCATION, "Cannot convert DXGI device id to Intel MediaSDK decoder type", 2);
    // The decoder's own codec selector is 0 for H.264 (10) and 1 for H.265 (14).
    return std::make_shared<CmQuickSyncVideoDecoder>(decoderType, codec == 10 ? 0 : 1, pool, Reporting());
}
} // namespace NmMediaProcessing
