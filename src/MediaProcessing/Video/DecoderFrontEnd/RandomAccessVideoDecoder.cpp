#include "MediaProcessing/Video/DecoderFrontEnd/RandomAccessVideoDecoder.h"

#include "MediaProcessing/Common/MediaProcessingError.h"
#include "MediaProcessing/Image/Image.h"
#include "MediaProcessing/Video/DxSurface/DxSurface.h"
#include "MediaProcessing/Video/DecoderFrontEnd/GenericVideoDecoderV2.h"
#include "MediaProcessing/Video/GenericVideo/VideoDataAccess.h"
#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"

#include <mutex>
#include <optional>

namespace NmMediaProcessing
{
namespace
{
constexpr uint32_t KeyFramesOnly = 2;
constexpr int Attempts = 4;
// Decoding steps in a row that bring neither a picture later than those before nor a read
// position later than those before: a stream that does not move on, or a decoder that only asks
// to be called again, ends the search instead of holding the caller for good. Far more than a
// decoder's delay and a group's reordering take.
constexpr int FruitlessSteps = 1024;

// Eviction of every decoder's cache goes one at a time.
std::mutex& CacheLock()
{
    static std::mutex lock;
    return lock;
}
} // namespace

CmRandomAccessVideoDecoder::CmRandomAccessVideoDecoder()
    : m_decoder(CmGenericVideoDecoderV2::Create())
{
}

CmRandomAccessVideoDecoder::~CmRandomAccessVideoDecoder() = default;

uint32_t CmRandomAccessVideoDecoder::FindSurface(NmTimeStamp::CmTimeStamp time, uint32_t timeMatch,
                                                 std::shared_ptr<CmDxSurface>& surface)
{
    if (m_access == nullptr)
        throw NmError::CmIntegrityError(QM_LOCATION, "No video data store specified", 1);
    const bool keyFramesOnly = GetSettings().m_decodingMode == KeyFramesOnly;
    NmTimeStamp::CmTimeStamp frame;
    if (!m_access->FindVideoDataTime(time, timeMatch, keyFramesOnly, frame))
    {
        m_positioned = false;
        return find_no_match;
    }
    m_previousRequestedTime = m_requestedTime;
    m_requestedTime = frame;
    m_askedTime = time;
    m_askedMatch = timeMatch;
    if (const auto cached = m_cache.find(frame); cached != m_cache.end())
    {
        surface = cached->second;
        return find_found;
    }
    NmTimeStamp::CmTimeStamp key;
    // A leading picture of the recording's first group precedes its key frame: decoding starts
    // there, and the decoder drops the pictures whose references it lacks.
    if (!m_access->FindVideoDataTime(frame, video_time_match_at_or_before, true, key) &&
        !m_access->FindVideoDataTime(frame, video_time_match_after, true, key))
    {
        m_positioned = false;
        return find_no_match;
    }
    const bool forward = frame > m_targetTime;
    for (int attempt = 0; attempt < Attempts; ++attempt)
    {
        Position(frame, key, forward);
        const uint32_t status = DecodeToTarget(surface);
        if (status != find_no_match)
            return status;
    }
    return find_decoding_failed;
}

void CmRandomAccessVideoDecoder::Position(const NmTimeStamp::CmTimeStamp& frame, const NmTimeStamp::CmTimeStamp& key,
                                          bool forward)
{
    const bool sameKey = key == m_keyTime;
    NmTimeStamp::CmTimeStamp nextKey;
    if (m_positioned && sameKey && forward)
        m_targetTime = frame;
    else if (m_positioned && forward && key > m_keyTime && m_keyTime != NmTimeStamp::CmTimeStamp() &&
             m_access->FindVideoDataTime(m_keyTime, video_time_match_after, true, nextKey) && nextKey == key)
    {
        // The frame is in the group right after the current one: decoding goes on across its key.
        m_keyTime = key;
        m_targetTime = frame;
    }
    else
    {
        Reset();
        m_targetTime = frame;
        m_keyTime = key;
        m_readPosition = key;
        m_endOfData = false;
    }
    m_positioned = true;
    // A repositioned decoder outputs the whole group on the way, for the cache.
    m_decoder->SetMinimumOutputTime(forward ? frame : NmTimeStamp::CmTimeStamp());
}

uint32_t CmRandomAccessVideoDecoder::DecodeToTarget(std::shared_ptr<CmDxSurface>& surface)
{
    std::optional<NmTimeStamp::CmTimeStamp> latestPicture;
    NmTimeStamp::CmTimeStamp latestRead = m_readPosition;
    for (int fruitless = 0;;)
    {
        if (!m_callAgain && !m_endOfData)
            ReadPacket();
        // Past the last packet the decoder is fed nothing and hands out the pictures it holds;
        // a threaded decoder holds several.
        const bool draining = m_endOfData;
        bool produced = false;
        if (!DecodeNextSurface(m_packet, surface, m_callAgain, produced))
        {
            m_positioned = false;
            return find_decoding_failed;
        }
        // The read position moves on after every pass, the last one too, so that a request that
        // goes on from here does not decode the same packet again.
        if (!m_callAgain && !m_endOfData)
            AdvanceReadPosition();
        bool progress = false;
        if (!m_endOfData && m_readPosition > latestRead)
        {
            latestRead = m_readPosition;
            progress = true;
        }
        if (produced && surface)
        {
            Cache(surface);
            const NmTimeStamp::CmTimeStamp time = surface->TimeStamp();
            if (time == m_targetTime)
                return find_found;
            if (time > m_targetTime)
            {
                // The target's picture will not come: the decoder dropped it, as it drops leading
                // pictures whose references lie before the key frame. A request for a frame at or
                // after a time takes the first picture after it.
                if (AnswersAsked(time))
                {
                    m_targetTime = m_requestedTime = time;
                    return find_found;
                }
                m_positioned = false;
                return find_no_match;
            }
            if (!latestPicture || time > *latestPicture)
            {
                latestPicture = time;
                progress = true;
            }
        }
        else if (draining)
        {
            m_positioned = false;
            return find_no_match;
        }
        fruitless = progress ? 0 : fruitless + 1;
        if (fruitless == FruitlessSteps)
        {
            m_positioned = false;
            return find_decoding_failed;
        }
    }
}

bool CmRandomAccessVideoDecoder::AnswersAsked(const NmTimeStamp::CmTimeStamp& picture) const
{
    return (m_askedMatch == video_time_match_after && picture > m_askedTime) ||
           (m_askedMatch == video_time_match_at_or_after && picture >= m_askedTime);
}

void CmRandomAccessVideoDecoder::ReadPacket()
{
    if (!m_access->GetVideoData(m_readPosition, video_time_match_at_or_after, false, m_packet))
        EndOfData();
}

void CmRandomAccessVideoDecoder::AdvanceReadPosition()
{
    // In decoding order: with B frames the next frame in time may need one stored after it.
    if (!m_access->FindNextStoredFrameTime(m_readPosition, m_readPosition))
        EndOfData();
}

void CmRandomAccessVideoDecoder::EndOfData()
{
    // The decoder stays positioned: the pictures it still holds come out of later requests'
    // drain passes. Decoding the group again from its key frame would not give them all back
    // where the group begins at a recovery point or has leading pictures.
    m_endOfData = true;
    m_packet = NmGenericByteData::CmGenericByteData();
}

void CmRandomAccessVideoDecoder::Cache(const std::shared_ptr<CmDxSurface>& picture)
{
    {
        const std::lock_guard guard(CacheLock());
        while (m_cache.size() > 2 && m_cacheBytes > 0)
        {
            const NmTimeStamp::CmTimeStamp oldest = m_cache.begin()->first;
            const NmTimeStamp::CmTimeStamp newest = m_cache.rbegin()->first;
            // Stepping backwards keeps the older pictures.
            const bool backwards =
                m_requestedTime <= oldest || (m_requestedTime < newest && m_requestedTime < m_previousRequestedTime);
            const auto victim = backwards ? std::prev(m_cache.end()) : m_cache.begin();
            m_cacheBytes -= static_cast<uint64_t>(victim->second->ByteSize());
            m_cache.erase(victim);
        }
    }
    const NmTimeStamp::CmTimeStamp time = picture->TimeStamp();
    auto& slot = m_cache[time];
    if (slot)
        m_cacheBytes -= static_cast<uint64_t>(slot->ByteSize());
    slot = picture;
    m_cacheBytes += static_cast<uint64_t>(picture->ByteSize());
}

std::shared_ptr<CmDxSurface> CmRandomAccessVideoDecoder::Found(uint32_t status, const std::string& location,
                                                               std::shared_ptr<CmDxSurface> surface)
{
    if (status == find_no_match)
        throw CmVideoProcessingError(location, "No image found that matches the given criteria");
    if (status == find_decoding_failed)
        throw CmVideoProcessingError(location, "Decoding failed");
    return surface;
}

std::shared_ptr<CmDxSurface> CmRandomAccessVideoDecoder::GetSurface(NmTimeStamp::CmTimeStamp time, uint32_t timeMatch)
{
    std::shared_ptr<CmDxSurface> surface;
    const uint32_t status = FindSurface(time, timeMatch, surface);
    return Found(status, QM_LOCATION, std::move(surface));
}

uint32_t CmRandomAccessVideoDecoder::GetImage(NmTimeStamp::CmTimeStamp time, uint32_t timeMatch, CmImage& image)
{
    std::shared_ptr<CmDxSurface> surface;
    const uint32_t status = FindSurface(time, timeMatch, surface);
    image = Found(status, QM_LOCATION, std::move(surface))->CopyToImage(true);
    return find_found;
}

CmImage CmRandomAccessVideoDecoder::GetImage(NmTimeStamp::CmTimeStamp time, uint32_t timeMatch)
{
    CmImage image;
    GetImage(time, timeMatch, image);
    return image;
}

uint32_t CmRandomAccessVideoDecoder::GetCodec()
{
    return m_decoder->GetCodec();
}

uint32_t CmRandomAccessVideoDecoder::GetDecoderImplementation()
{
    return m_decoder->GetDecoderImplementation();
}

void CmRandomAccessVideoDecoder::SetDataAccess(ImVideoDataAccess* access)
{
    m_access = access;
    Reset();
}

void CmRandomAccessVideoDecoder::SetSettings(const SmVideoDecoderSettings& settings)
{
    m_decoder->SetSettings(settings);
    Reset();
}

const SmVideoDecoderSettings& CmRandomAccessVideoDecoder::GetSettings()
{
    return m_decoder->GetSettings();
}

void CmRandomAccessVideoDecoder::Reset()
{
    m_packet = NmGenericByteData::CmGenericByteData();
    m_endOfData = m_positioned = m_callAgain = false;
    m_keyTime = m_targetTime = m_readPosition = NmTimeStamp::CmTimeStamp();
    m_cache.clear();
    m_cacheBytes = 0;
    m_decoder->Reset();
}

bool CmRandomAccessVideoDecoder::IsNvidiaDecoder()
{
    return m_decoder->IsNvidiaDecoder();
}

void CmRandomAccessVideoDecoder::GetAdapterInformation(std::string& name, std::string& deviceId)
{
    m_decoder->GetAdapterInformation(name, deviceId);
}

bool CmRandomAccessVideoDecoder::DecodeNextSurface(const NmGenericByteData::CmGenericByteData& packet,
                                                   std::shared_ptr<CmDxSurface>& surface, bool& callAgain,
                                                   bool& pictureProduced)
{
    return m_decoder->Decode(packet, surface, callAgain, pictureProduced);
}
} // namespace NmMediaProcessing
