/*
 * Decodes on the processor and reports the processor's name and load in place of a GPU's.
 * CanDecode lists the accepted codec numbers, and GetDecoder checks against it before mapping a
 * number to a decoder class. The constructor reads the H.265 choice once and starts the processor
 * load monitor, the same instance GetLoad later asks.
 */
#include "MediaProcessing/Video/VideoAdapters/VideoAdapterSoftware.h"

#include "MediaProcessing/Video/ConfigReader/ConfigReader.h"
#include "MediaProcessing/Video/FFmpeg/FFmpegVideoDecoder.h"
#include "MediaProcessing/Video/HardwareInformation/CpuUtilizationRetriever.h"
#include "MediaProcessing/Video/MediaSDKCodec/QuickSyncVideoDecoder.h"
#include "MediaProcessing/Video/VideoCodecJPEG/VideoDecoderJPEG.h"
#include "MediaProcessing/Video/VideoCodecMxPEG/VideoDecoderMxPEG.h"
#include "MediaProcessing/Video/VideoCodecUMCBase/VideoDecoderH263.h"
#include "MediaProcessing/Video/VideoCodecUMCBase/VideoDecoderH264.h"
#include "MediaProcessing/Video/VideoCodecUMCBase/VideoDecoderMPEG4.h"
#include "Platform/Cpuid/Cpuid.h"
#include "Platform/DebugOutput/DebugOutput.h"
#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"

#include <cstring>

namespace NmMediaProcessing
{
CmVideoAdapterSoftware::CmVideoAdapterSoftware(NmPlatform::CmComPtr<IDXGIAdapter1> adapter, bool isDefault,
                                               uint32_t fullyLoadedThreshold, uint32_t overloadedThreshold)
    : CmVideoAdapterDx(std::move(adapter), isDefault, true, fullyLoadedThreshold, overloadedThreshold)
{
    CmConfigReader reader;
    // Any value other than 0 selects FFmpeg, so 2 acts like 1.
    m_ffmpegForH265 = reader.GetInt("useFFmpegForSoftwareH265", 1) != 0;
    if (m_ffmpegForH265)
        NmPlatform::OutputDebugStringA("FFmpeg: Using FFmpeg decoder for Intel H265 software decoding\n");
    NmHardwareInformation::CmCpuUtilizationRetriever::Instance().Start();
}

std::string CmVideoAdapterSoftware::ProcessorName()
{
    // Leaf 0x80000000 returns the highest extended leaf the processor has. The brand string
    // occupies 0x80000002 to 0x80000004, so a lower maximum means there is none to read.
    if (NmPlatform::Cpuid(0x80000000)[0] < 0x80000004)
        return "Unrecognized CPU";
    // Three leaves of 16 bytes make 48 characters; the 49th byte stays zero and ends the string
    // even when the brand fills all the others.
    char brand[49] = {};
    for (uint32_t leaf = 0; leaf < 3; ++leaf)
    {
        const std::array<uint32_t, 4> registers = NmPlatform::Cpuid(0x80000002 + leaf);
        std::memcpy(brand + leaf * 16, registers.data(), 16);
    }
    return std::string(brand);
}

SmAdapterLoad CmVideoAdapterSoftware::GetLoad() const
{
    // Read once, so that the decoder and renderer figures agree.
    const auto load =
        static_cast<uint32_t>(NmHardwareInformation::CmCpuUtilizationRetriever::Instance().GetUtilization());
    SmAdapterLoad result;
    result.m_decoderLoad = load;
    result.m_rendererLoad = load;
    return result;
}

bool CmVideoAdapterSoftware::CanDecode(const SmStreamCodecInfo& info) const
{
    // Keep in step with the switch in GetDecoder: a number added only here would end up with the
    // MPEG-4 decoder. The resolution plays no part.
    switch (info.m_codec)
    {
    case 1:
    case 4:
    case 5:
    case 6:
    case 7:
    case 9:
    case 10:
    case 11:
    case 14:
    case 15:
    case 128: return true;
    default: return false;
    }
}

std::shared_ptr<ImVideoDecoder> CmVideoAdapterSoftware::GetDecoder(uint32_t codec, bool favourRenderAdapter,
                                                                   std::shared_ptr<ImVideoAdapter> surfaceAdapter)
{
    SmStreamCodecInfo info;
    info.m_codec = codec;
    // Has to come before the switch below, whose default accepts any number.
    if (!CanDecode(info))
        throw NmError::CmIntegrityError(QM_LOCATION, "Codec not supported, call CanDecode before calling GetDecoder",
                                        2);
    std::shared_ptr<CmDxSurfacePool> pool;
    // Without a `surfaceAdapter` the pictures go to this adapter's shared device even if the
    // render adapter is favoured. Both branches ask for image surfaces.
    if (favourRenderAdapter && surfaceAdapter)
        pool = surfaceAdapter->CreateSurfacePool(true);
    else
        pool = CreateSurfacePoolOnSharedDevice(true);
    const auto& reporting = Reporting();
    switch (codec)
    {
    case 1: return std::make_shared<CmVideoDecoderJPEG>(pool, reporting);
    case 7:
    case 9: return std::make_shared<CmVideoDecoderH263>(pool, reporting);
    case 10: return std::make_shared<CmVideoDecoderH264>(pool, reporting);
    case 14:
        // The first 1 stands where the Intel adapter passes the type found for its GPU; the second
        // is the codec selector for H.265.
        if (!m_ffmpegForH265)
            return std::make_shared<CmQuickSyncVideoDecoder>(1, 1, pool, reporting);
        return std::make_shared<CmFFmpegVideoDecoder>(codec, pool, reporting);
    // The H.265 setting has no effect here; this codec goes to FFmpeg either way.
    case 15: return std::make_shared<CmFFmpegVideoDecoder>(codec, pool, reporting);
    case 128: return std::make_shared<CmVideoDecoderMxPEG>(pool, reporting);
    default: // 4, 5, 6 and 11
        return std::make_shared<CmVideoDecoderMPEG4>(pool, reporting);
    }
}
} // namespace NmMediaProcessing
