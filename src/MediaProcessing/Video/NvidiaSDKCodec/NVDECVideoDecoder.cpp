/*
 * Puts the SDK decoder behind the video decoder interface and decides when it is built. Decode
 * goes through EnsureDecoder, which creates the SDK decoder if there is none or if SetSettings has
 * marked it for recreation. Settings are kept here as well, so that they can be given before the
 * first decode and survive a rebuild.
 */
#include "MediaProcessing/Video/NvidiaSDKCodec/NVDECVideoDecoder.h"

#include "Platform/DebugOutput/DebugOutput.h"
#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"

namespace NmMediaProcessing
{
CmNvdecVideoDecoder::CmNvdecVideoDecoder(const std::string& deviceId, uint8_t codecKind,
                                         std::shared_ptr<CmDxSurfacePool> pool,
                                         std::shared_ptr<ImVideoAdapterDecoderReportingInterface> reporting)
    : m_reporting(std::move(reporting))
    , m_pool(std::move(pool))
    , m_codecKind(codecKind)
    , m_deviceId(deviceId)
{
    // Checked before the decoder is counted: a constructor that throws runs no destructor, so the
    // count would never be taken back.
    if (m_pool == nullptr)
        throw NmError::CmIntegrityError(QM_LOCATION, "Decoder must receive a valid SurfacePool", 2);
    if (m_reporting != nullptr)
        m_reporting->DecoderCreated();
}

CmNvdecVideoDecoder::~CmNvdecVideoDecoder()
{
    if (m_reporting != nullptr)
        m_reporting->DecoderDestroyed();
    m_sdkDecoder.reset();
}

bool CmNvdecVideoDecoder::Decode(const uint8_t* data, uint64_t size, SmFrameInfo frame,
                                 std::shared_ptr<CmDxSurface>& surface, SmVideoDecodingResult& result)
{
    // CreateDecoder is virtual and an override may leave no SDK decoder, hence the second check.
    if (!EnsureDecoder() || m_sdkDecoder == nullptr)
        return false;
    return m_sdkDecoder->DecodeToNvidiaSurface(data, size, frame, surface, result);
}

bool CmNvdecVideoDecoder::Decode(const uint8_t*, uint64_t, SmFrameInfo, CmImage&, SmVideoDecodingResult&)
{
    return false;
}

void CmNvdecVideoDecoder::Reset()
{
    if (m_sdkDecoder != nullptr)
    {
        m_sdkDecoder->UpdateSettings(m_settings);
        m_sdkDecoder->Reset();
    }
    // A reset keeps the present SDK decoder and cancels a pending recreation.
    m_recreationNeeded = false;
}

void CmNvdecVideoDecoder::SetSettings(const SmVideoDecoderSettings& settings)
{
    // Must be compared before m_settings is overwritten.
    m_recreationNeeded = SmVideoDecoderSettings::RequiresRecreation(m_settings, settings);
    m_settings = settings;
    if (m_sdkDecoder != nullptr)
        m_sdkDecoder->UpdateSettings(m_settings);
}

void CmNvdecVideoDecoder::SetMinimumOutputTime(const NmTimeStamp::CmTimeStamp& time)
{
    if (m_sdkDecoder != nullptr)
        m_sdkDecoder->SetMinimumOutputTime(time);
}

uint32_t CmNvdecVideoDecoder::CreateDecoder()
{
    auto decoder = std::make_unique<CmNvidiaSDKVideoDecoder>(m_settings, m_pool);
    // The old decoder gives its NVDEC decoder back to the pool before the new one binds.
    m_sdkDecoder = std::move(decoder);
    return m_sdkDecoder->CreateNvidiaDecoder(m_deviceId, m_codecKind);
}

bool CmNvdecVideoDecoder::EnsureDecoder()
{
    if (m_sdkDecoder != nullptr && !m_recreationNeeded)
        return true;
    try
    {
        CreateDecoder();
    }
    catch (const NmError::CmError& error)
    {
        // CreateDecoder stores the new decoder before binding it, so a failed one is dropped here;
        // otherwise the next call would take it for ready.
        m_sdkDecoder.reset();
        NmPlatform::OutputDebugStringA(error.GetDescription().c_str());
        return false;
    }
    m_recreationNeeded = false;
    return true;
}
} // namespace NmMediaProcessing
