/*
 * Wraps the Media SDK decoder, creating it on the first key frame and again when changed settings
 * call for it, and maps decoder type numbers to Media SDK implementations. Settings given between
 * frames are kept here and take effect in Decode, once the current decoder has finished with the
 * caller's buffer and a key frame arrives. A static query picks the decoder type for a given
 * graphics device.
 */
#include "MediaProcessing/Video/MediaSDKCodec/QuickSyncVideoDecoder.h"

#include "Platform/DebugOutput/DebugOutput.h"
#include "Platform/MediaSdk/MediaSdk.h"
#include "Primitives/Common/Error.h"
#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"

#include <algorithm>
#include <vector>

namespace NmMediaProcessing
{
CmQuickSyncVideoDecoder::CmQuickSyncVideoDecoder(uint32_t decoderType, uint8_t decoderKind,
                                                 std::shared_ptr<CmDxSurfacePool> pool,
                                                 std::shared_ptr<ImVideoAdapterDecoderReportingInterface> reporting)
    : m_reporting(std::move(reporting))
    , m_pool(std::move(pool))
    , m_decoderType(decoderType)
    , m_decoderKind(decoderKind)
{
    // Checked before DecoderCreated is reported: a throwing constructor runs no destructor, so the
    // report would have no matching DecoderDestroyed.
    if (!m_pool)
        throw NmError::CmIntegrityError(QM_LOCATION, "Decoder must receive a valid SurfacePool", 2);
    if (m_reporting)
        m_reporting->DecoderCreated();
}

CmQuickSyncVideoDecoder::~CmQuickSyncVideoDecoder()
{
    if (m_reporting)
        m_reporting->DecoderDestroyed();
    m_decoder.reset();
    m_pool.reset();
}

mfxIMPL CmQuickSyncVideoDecoder::ImplementationOf(uint32_t decoderType)
{
    switch (decoderType)
    {
    case 1: return MFX_IMPL_SOFTWARE;
    case 2: return MFX_IMPL_HARDWARE | MFX_IMPL_VIA_D3D11;
    case 3: return MFX_IMPL_AUTO_ANY | MFX_IMPL_VIA_D3D11;
    case 4: return MFX_IMPL_HARDWARE_ANY | MFX_IMPL_VIA_D3D11;
    case 5: return MFX_IMPL_HARDWARE2 | MFX_IMPL_VIA_D3D11;
    case 6: return MFX_IMPL_HARDWARE3 | MFX_IMPL_VIA_D3D11;
    case 7: return MFX_IMPL_HARDWARE4 | MFX_IMPL_VIA_D3D11;
    // The only automatic choice without a Direct3D 11 flag; an unknown decoder type ends up here
    // too.
    default: return MFX_IMPL_AUTO;
    }
}

bool CmQuickSyncVideoDecoder::Decode(const uint8_t* data, uint64_t size, SmFrameInfo frame,
                                     std::shared_ptr<CmDxSurface>& surface, SmVideoDecodingResult& result)
{
    // While m_pending is set the decoder still points into the caller's buffer, so replacing it
    // must wait until that data is consumed.
    if (!m_decoder || (!m_pending && m_settingsChanged))
    {
        // A new decoder can start only at a key frame. Until then frames are skipped with success,
        // and surface and result stay untouched.
        if (!frame.m_keyFrame)
            return true;
        m_settings.m_lowLatency = false;
        m_decoder.reset();
        // Held locally until its session is open. If that throws, m_decoder stays empty and the
        // next key frame tries again.
        auto decoder = std::make_unique<CmMediaSDKVideoDecoder>(m_settings, m_pool);
        try
        {
            decoder->CreateMFXVideoDecoder(ImplementationOf(m_decoderType), m_decoderKind);
        }
        catch (const NmError::CmError& e)
        {
            NmPlatform::OutputDebugStringA(e.GetDescription().c_str());
            return false;
        }
        m_decoder = std::move(decoder);
        m_settingsChanged = false;
    }
    const bool decoded = m_decoder->Decode(data, size, frame, surface, result);
    m_pending = result.m_callAgain;
    return decoded;
}

void CmQuickSyncVideoDecoder::Reset()
{
    if (m_decoder)
        m_decoder->Reset();
    m_settingsChanged = false;
    m_pending = false;
}

void CmQuickSyncVideoDecoder::SetSettings(const SmVideoDecoderSettings& settings)
{
    SmVideoDecoderSettings copy = settings;
    copy.m_lowLatency = false;
    m_settingsChanged = SmVideoDecoderSettings::RequiresRecreation(m_settings, copy);
    m_settings = copy;
    if (m_decoder)
        m_decoder->SetSettings(settings);
}

void CmQuickSyncVideoDecoder::SetMinimumOutputTime(const NmTimeStamp::CmTimeStamp& time)
{
    if (m_decoder)
        m_decoder->SetMinimumOutputTime(time);
}

// Finds the adapter by device id and returns the decoder type for ImplementationOf, with true if
// the adapter has its own hardware number. An adapter with Number 1 gives {5, true}, hence
// MFX_IMPL_HARDWARE2; a Number above 3 gives type 4, any hardware. A failed query or an unknown
// device gives type 3, the automatic choice.
std::pair<uint32_t, bool> CmQuickSyncVideoDecoder::GetDecoderTypeForDevice(uint32_t deviceId)
{
    const NmPlatform::SmMediaSdkCalls& calls = NmPlatform::MediaSdkCalls();
    mfxU32 count = 0;
    if (calls.QueryAdaptersNumber(&count) != MFX_ERR_NONE || count == 0)
        return {3, false};
    std::vector<mfxAdapterInfo> entries(count);
    mfxAdaptersInfo adapters{};
    adapters.Adapters = entries.data();
    adapters.NumAlloc = count;
    if (calls.QueryAdapters(nullptr, &adapters) != MFX_ERR_NONE)
        return {3, false};
    // Keeps the loop inside entries, should the SDK report more adapters than were allocated.
    const mfxU32 actual = std::min(adapters.NumActual, count);
    for (mfxU32 i = 0; i < actual; ++i)
    {
        if (entries[i].Platform.DeviceId != deviceId)
            continue;
        switch (entries[i].Number)
        {
        case 0: return {2, true};
        case 1: return {5, true};
        case 2: return {6, true};
        case 3: return {7, true};
        default: return {4, false};
        }
    }
    return {3, false};
}
} // namespace NmMediaProcessing
