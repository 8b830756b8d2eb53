/*
 * Decodes one video stream on an adapter picked by the load balancer and moves it to another when
 * needed. Decode first drains the old decoder if codec or implementation changed, then lets
 * ShouldLoadBalance decide whether SetUpNewAdapter runs, drops frames until a key frame, and
 * finally feeds the payload to the decoder. Failure counts per adapter link the two halves:
 * DoDecode raises and clears them, while placement reads them to leave out adapters that failed
 * too often. Before a decoder is released it is flushed, so its pending pictures still reach the
 * caller's lists.
 */
#include "MediaProcessing/Video/VideoLoadBalancer/LoadBalancedStream.h"

#include "MediaProcessing/Video/GenericVideo/VideoDecoder.h"
#include "MediaProcessing/Video/GenericVideo/VideoDecoderError.h"
#include "MediaProcessing/Video/VideoAdapters/VideoAdapter.h"
#include "MediaProcessing/Video/VideoLoadBalancer/StreamDecoderSeam.h"
#include "MediaProcessing/Video/VideoLoadBalancer/VideoLoadBalancer.h"
#include "Platform/DebugOutput/DebugOutput.h"
#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"
#include "Primitives/GenericByteData/RawVideoByteDataAccess.h"

namespace NmMediaProcessing
{
namespace
{
constexpr uint32_t CodecJpeg = 1;
constexpr uint32_t CodecH264 = 10;
constexpr uint32_t CodecH265 = 14;
constexpr uint32_t CodecAv1 = 15;
constexpr uint32_t ImplementationSoftwareOnly = 7;

constexpr const char* AllowOutputDebugString = "LoadBalancer-AllowOutputDebugString";

// The codecs whose streams mix key frames and inter frames: they are reconsidered at key frames.
bool HasInterFrames(uint32_t codec)
{
    switch (codec)
    {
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

// Has to name the same codecs as ConvertVideoCodecEnum, which throws for the others.
bool HasResolutionAnalysis(uint32_t codec)
{
    return codec == CodecJpeg || codec == CodecH264 || codec == CodecH265 || codec == CodecAv1;
}
} // namespace

CmLoadBalancedStream::CmLoadBalancedStream(std::shared_ptr<ImVideoLoadBalancer> balancer)
    : m_balancer(std::move(balancer))
{
    // Placement calls the balancer without a check, so null is refused here.
    if (!m_balancer)
        throw NmError::CmIntegrityError(QM_LOCATION, "A valid LoadBalancer Interface must be received!", 2);
}

CmLoadBalancedStream::~CmLoadBalancedStream() = default;

bool CmLoadBalancedStream::Decode(const NmGenericByteData::CmRawVideoByteDataAccess& access, SmFrameInfo frameInfo,
                                  Surfaces& surfaces, Results& results)
{
    const uint32_t frameCodec = access.m_codec;
    const bool codecChanged = frameCodec != m_codec;
    const bool keyFrame = frameInfo.m_keyFrame;
    NmTimeStamp::CmTimeStamp now;
    now.SetCurrentTime();
    // A stream that was never placed is due at once.
    const bool timerDue = !m_lastBalanceTime || now - *m_lastBalanceTime > m_balanceInterval;

    // m_codec and the decoder are still the old ones here, so pictures of the old codec come out
    // before those of the new.
    if (codecChanged || m_settingsChanged)
        Flush(surfaces, results);

    // A stream that cannot be placed now tries again at its next frame.
    try
    {
        // One recorded failure is enough to reconsider the adapter; leaving it out takes more than
        // FailureLimit.
        const bool adapterFailed = m_adapter && m_adapterFailures.contains(m_adapter->GetLuid());
        if (ShouldLoadBalance(keyFrame, codecChanged, timerDue, adapterFailed))
        {
            SmStreamCodecInfo info{frameCodec, {}};
            // Without this check a codec unknown to the checker would throw, and the catch below
            // would turn that into a failed placement. Such codecs are placed with an empty
            // resolution.
            if (HasResolutionAnalysis(frameCodec))
                info.m_resolution = m_resolutionChecker.AnalyseFrame(ConvertVideoCodecEnum(frameCodec),
                                                                     access.m_payload, access.m_payloadSize);
            LoadBalance(info, surfaces, results);
            m_lastBalanceTime = now;
        }
    }
    catch (const NmError::CmError&)
    {
        // m_settingsChanged and m_lastBalanceTime keep their values, so the reason for placing the
        // stream is still there at the next frame.
        return false;
    }

    // A fresh decoder has no earlier pictures to build on, so frames before its first key frame
    // are skipped and still count as success. The changed settings were dealt with by the
    // placement above.
    if (!m_seenKeyFrame && !keyFrame)
    {
        m_settingsChanged = false;
        return true;
    }

    // Decoders that write only to surfaces cannot follow a new picture size.
    if (m_decoder && access.m_payload != nullptr && !m_decoder->CanDecodeToImage() && HasResolutionChanged(access))
    {
        // Pending pictures have to be fetched first, because CreateDecoder replaces the decoder
        // that holds them.
        Flush(surfaces, results);
        CreateDecoder();
    }
    // Must follow the CreateDecoder above, which clears the flag: set earlier, it would be lost
    // when a key frame brings a new size, and the inter frames after it would be skipped.
    if (keyFrame)
        m_seenKeyFrame = true;

    std::shared_ptr<CmDxSurface> surface;
    SmVideoDecodingResult result;
    // The same payload goes in again while the decoder asks for another call, so one packet can
    // yield several pictures. Reset keeps the flags of one round out of the next.
    do
    {
        result.Reset();
        if (!DoDecode(access.m_payload, access.m_payloadSize, frameInfo, surface, result))
        {
            // With the decoder gone, ShouldLoadBalance answers true at the next frame and the
            // stream is placed again.
            Flush(surfaces, results);
            ReleaseDecoder();
            return false;
        }
        if (result.m_pictureProduced)
        {
            // Pushed in pairs here and in Flush, so that a surface and its result share a
            // position.
            surfaces.push_back(surface);
            results.push_back(result);
        }
    } while (result.m_callAgain && !result.m_inputNotConsumed);

    m_settingsChanged = false;
    return true;
}

// Asks the decoder for a picture it still holds by passing null data. Errors become false, which
// lets Flush end quietly when a decoder is broken. The implementation is noted here because
// DoDecode skips that for null data.
bool CmLoadBalancedStream::DecodePending(std::shared_ptr<CmDxSurface>& surface, SmVideoDecodingResult& result,
                                         bool keyFrame)
{
    if (!m_decoder)
        return false;
    bool decoded = false;
    try
    {
        decoded = DoDecode(nullptr, 0, SmFrameInfo{0, NmTimeStamp::CmTimeStamp(), keyFrame}, surface, result);
    }
    catch (const NmError::CmError&)
    {
        return false;
    }
    KeepImplementation(result);
    return decoded;
}

void CmLoadBalancedStream::SetSettings(const SmVideoDecoderSettings& settings)
{
    if (settings == m_settings)
        return;
    // Under new settings an adapter that failed before gets another chance.
    m_adapterFailures.clear();
    // Only another implementation calls for a new placement; it has to be compared before
    // m_settings is overwritten. Other changes go straight to the running decoder below.
    if (settings.m_decoderImplementation != m_settings.m_decoderImplementation)
        m_settingsChanged = true;
    m_settings = settings;
    if (m_settings.m_decodingMode == 2)
        m_settings.m_lowLatency = true;
    if (m_decoder)
        m_decoder->SetSettings(m_settings);
}

void CmLoadBalancedStream::Reset()
{
    if (m_decoder)
        m_decoder->Reset();
}

void CmLoadBalancedStream::GetAdapterInfo(std::string& name, std::string& deviceId) const
{
    // Both strings stay as they were without a decoder. With one, m_adapter is set, since
    // CreateDecoder runs only after an adapter was chosen.
    if (!m_decoder)
        return;
    name = m_adapter->GetName();
    deviceId = std::to_string(m_adapter->GetDeviceId());
}

bool CmLoadBalancedStream::DecoderQuery() const
{
    return m_decoder && m_decoder->IsNvidiaDecoder();
}

void CmLoadBalancedStream::SetDecoderMinimumOutputTime(const NmTimeStamp::CmTimeStamp& time)
{
    if (m_decoder)
        m_decoder->SetMinimumOutputTime(time);
}

bool CmLoadBalancedStream::HasResolutionChanged(const NmGenericByteData::CmRawVideoByteDataAccess& access)
{
    return m_resolutionChecker.HasResolutionChanged(ConvertVideoCodecEnum(access.m_codec), access.m_payload,
                                                    access.m_payloadSize);
}

uint8_t CmLoadBalancedStream::ConvertVideoCodecEnum(uint32_t codec)
{
    switch (codec)
    {
    case CodecJpeg: return CmResolutionChecker::KindJpeg;
    case CodecH264: return CmResolutionChecker::KindH264;
    case CodecH265: return CmResolutionChecker::KindH265;
    case CodecAv1: return CmResolutionChecker::KindAv1;
    default: throw NmError::CmIntegrityError(QM_LOCATION, "Codec not supported by resolution checker.", 2);
    }
}

// Codecs with inter frames move only at key frames, because a new decoder has to wait for one
// anyway: codec 10 is reconsidered at each key frame, codec 1 when the interval has passed. The
// conditions in the first test do not wait for either.
bool CmLoadBalancedStream::ShouldLoadBalance(bool keyFrame, bool codecChanged, bool timerDue, bool adapterFailed) const
{
    if (!m_decoder || codecChanged || m_settingsChanged || adapterFailed)
        return true;
    return HasInterFrames(m_codec) ? keyFrame : timerDue;
}

void CmLoadBalancedStream::LoadBalance(const SmStreamCodecInfo& info, Surfaces& surfaces, Results& results)
{
    if (info.m_codec == 0)
        throw NmError::CmIntegrityError(QM_LOCATION, "'VIDEOSTREAMPACKET_CODECTYPE_UNKNOWNN' is not a valid input!", 2);
    // Compared before SetUpNewAdapter stores the new codec, and handed on from there because the
    // difference can no longer be seen afterwards.
    const bool codecChanged = info.m_codec != m_codec;
    SetUpNewAdapter(info, codecChanged || !m_decoder, codecChanged, surfaces, results);
}

// Calls itself after a hardware adapter fails to make a decoder, each time with that adapter added
// to the excluded ones. It ends with a working decoder, or with an exception when the balancer has
// no adapter left or a software adapter fails too.
void CmLoadBalancedStream::SetUpNewAdapter(const SmStreamCodecInfo& info, bool force, bool codecChanged,
                                           Surfaces& surfaces, Results& results)
{
    const std::shared_ptr<ImVideoAdapter> newAdapter = GetAdapter(info, ExcludedAdapters(), force);
    if (!newAdapter)
        throw CmVideoDecoderError(QM_LOCATION, "No adapters able to decode stream", NoAdapterForStream);
    // CreateDecoder reads m_codec, so it is stored before the decoder is made.
    m_codec = info.m_codec;
    // Same adapter and codec: the running decoder is kept, and no key frame has to be awaited.
    if (m_decoder && newAdapter == m_adapter && !codecChanged)
        return;

    if (m_adapter && newAdapter != m_adapter && m_configReader.GetInt(AllowOutputDebugString, 0) != 0)
    {
        const std::string line =
            "LB: Loadbalancing from " + m_adapter->GetName() + " to " + newAdapter->GetName() + "\n";
        NmPlatform::OutputDebugStringA(line.c_str());
    }
    Flush(surfaces, results);
    ReleaseDecoder();
    m_adapter = newAdapter;
    try
    {
        CreateDecoder();
        return;
    }
    catch (const NmError::CmError&)
    {
        // A software adapter that cannot make a decoder leaves nowhere else to go.
        if (!newAdapter->IsHardware())
            throw;
    }
    // One more than the limit excludes the adapter at once, without waiting for failed decode
    // calls to add up.
    m_adapterFailures[newAdapter->GetLuid()] = FailureLimit + 1;
    SetUpNewAdapter(info, true, codecChanged, surfaces, results);
}

std::shared_ptr<ImVideoAdapter> CmLoadBalancedStream::GetAdapter(const SmStreamCodecInfo& info,
                                                                 const std::vector<LUID>& excluded, bool force)
{
    // A copy, so that the software choice for JPEG affects this placement only and not the stored
    // settings.
    SmVideoDecoderSettings settings = m_settings;
    if (info.m_codec == CodecJpeg && m_settings.m_flag3)
        settings.m_decoderImplementation = ImplementationSoftwareOnly;
    // New streams, and streams whose implementation changed, are placed afresh by rotation.
    if (!m_adapter || (m_settingsChanged && excluded.empty()))
        return m_balancer->AssignAdapter(info, settings.m_decoderImplementation, settings.m_gpuOutput,
                                         settings.m_flag4);
    // The rotation above takes no exclusion list, so once an adapter is excluded a stream that
    // already has one comes here, even if its settings changed.
    return m_balancer->ReconsiderAdapter(info, excluded, m_adapter, force, settings);
}

void CmLoadBalancedStream::CreateDecoder()
{
    // Makes Decode skip frames until the next key frame.
    m_seenKeyFrame = false;
    m_decoder = CmStreamDecoderSeam::BackEnd(m_codec);
    if (m_decoder)
    {
        // a test's back end
    }
    else if (m_adapter->IsHardware())
        m_decoder = m_adapter->GetDecoder(m_codec, m_settings.m_gpuOutput, m_adapter);
    else if (m_settings.m_gpuOutput)
        // Pictures decoded on the processor land in surfaces of the GPU that drives the most monitors.
        m_decoder = m_adapter->GetDecoder(m_codec, true, m_balancer->GetMainDisplayAdapter());
    else
        m_decoder = m_adapter->GetDecoder(m_codec, false, m_adapter);
    // During placement this exception sends SetUpNewAdapter on to the next adapter.
    if (!m_decoder)
        throw CmVideoDecoderError(QM_LOCATION, "CreateDecoder() could not obtain decoder for stream",
                                  NoDecoderForStream);
    m_decoder->SetSettings(m_settings);
}

bool CmLoadBalancedStream::DoDecode(const uint8_t* data, uint64_t size, SmFrameInfo frameInfo,
                                    std::shared_ptr<CmDxSurface>& surface, SmVideoDecodingResult& result)
{
    if (!m_decoder)
        throw NmError::CmIntegrityError(QM_LOCATION, "The internal decoder is not valid!", 2);
    const bool decoded = m_decoder->Decode(data, size, frameInfo, surface, result);
    // Drain calls say nothing about the adapter.
    if (data != nullptr)
    {
        const LUID luid = m_adapter->GetLuid();
        // A missing entry starts at 0, so the first failure counts as 1. A produced picture erases
        // the count, while a successful call without a picture leaves it as it is.
        if (!decoded)
            ++m_adapterFailures[luid];
        else if (result.m_pictureProduced)
            m_adapterFailures.erase(luid);
        KeepImplementation(result);
    }
    return decoded;
}

// The first non-zero report stays until ReleaseDecoder sets the field back to 0.
void CmLoadBalancedStream::KeepImplementation(const SmVideoDecodingResult& result)
{
    if (m_decoderImplementation == 0 && result.m_decoderImplementation != 0)
        m_decoderImplementation = result.m_decoderImplementation;
}

// Collects pictures until a call fails or brings none; without a decoder it ends at once and adds
// nothing.
void CmLoadBalancedStream::Flush(Surfaces& surfaces, Results& results)
{
    std::shared_ptr<CmDxSurface> surface;
    SmVideoDecodingResult result;
    result.Reset();
    while (DecodePending(surface, result, false) && result.m_pictureProduced)
    {
        // The draining is done by this loop, so the stored result must not ask for a further call.
        result.m_callAgain = false;
        surfaces.push_back(surface);
        results.push_back(result);
    }
}

// m_adapter stays set, so the next placement can still take the adapter used so far into account.
void CmLoadBalancedStream::ReleaseDecoder()
{
    m_decoder.reset();
    m_decoderImplementation = 0;
}

// Exactly FailureLimit failures are still tolerated; the next one excludes the adapter.
std::vector<LUID> CmLoadBalancedStream::ExcludedAdapters() const
{
    std::vector<LUID> excluded;
    for (const auto& [luid, failures] : m_adapterFailures)
        if (failures > FailureLimit)
            excluded.push_back(luid);
    return excluded;
}
} // namespace NmMediaProcessing
