/*
 * Reads recorded video through one playback cache in two ways: directly, by moving the cache's
 * position and taking the data there, and through a random-access decoder fed by an adapter laid
 * over the same cache. Each call into the cache, the adapter or the decoder after construction is
 * made under m_lock. HasGapAt and CheckCodecChange are put together from such locked calls and
 * take no lock of their own. The decoder's adapter name and location are copied out under a second
 * mutex, so that asking for them never waits for a decode.
 */
#include "Toolkits/Renderer/VideoDataProvider.h"

#include "Primitives/Thread/CriticalSectionScope.h"

#include <algorithm>

namespace NmToolkit
{
using NmMediaProcessing::CmDxSurface;
using NmMediaProcessing::CmRandomAccessVideoDecoder;
using NmThread::CmCriticalSectionScope;
using NmTimeStamp::CmTimeSpan;
using NmTimeStamp::CmTimeStamp;

// The access adapter gets its plain pointer from m_cache, because the parameter has been moved
// from by then. This needs m_cache declared before m_access, an order that also destroys the
// adapter before the cache.
CmVideoDataProvider::CmVideoDataProvider(std::shared_ptr<ImPlaybackCache> cache, uint32_t implementation,
                                         uint32_t decoderOption)
    : m_cache(std::move(cache))
    , m_access(std::make_shared<CmVideoDataAccessAdapter>(static_cast<ImPlaybackSourceToolkit*>(m_cache.get())))
    , m_decoder(std::make_shared<CmRandomAccessVideoDecoder>())
{
    m_cache->SetPrefetchSpeed(0.0);
    // The decoder is handed a plain pointer to the adapter; m_decoder is declared after m_access
    // and so is destroyed first.
    m_decoder->SetDataAccess(m_access.get());
    NmMediaProcessing::SmVideoDecoderSettings settings;
    settings.m_decoderImplementation = implementation;
    settings.m_threadCount = static_cast<int32_t>(decoderOption);
    m_decoder->SetSettings(settings);
}

CmVideoDataProvider::~CmVideoDataProvider() = default;

// Criteria 0 and those above 4 share the default match. With pictures 40 ms apart, such a search
// at 500 finds the picture at 480.
uint32_t CmVideoDataProvider::TimeMatchFor(uint32_t criteria)
{
    switch (criteria)
    {
    case 1: return 1;
    case 2: return 3;
    case 3: return 0;
    case 4: return 2;
    default: return 4;
    }
}

uint32_t CmVideoDataProvider::GetCodec()
{
    CmCriticalSectionScope guard(m_lock, true);
    return m_decoder->GetCodec();
}

uint32_t CmVideoDataProvider::GetDecoderImplementation()
{
    CmCriticalSectionScope guard(m_lock, true);
    return m_decoder->GetDecoderImplementation();
}

void CmVideoDataProvider::SetDecoderSettings(const NmMediaProcessing::SmVideoDecoderSettings& settings)
{
    CmCriticalSectionScope guard(m_lock, true);
    m_decoder->SetSettings(settings);
}

void CmVideoDataProvider::UpdateStreamSelection(std::shared_ptr<ImStreamSelection> selection)
{
    CmCriticalSectionScope guard(m_lock, true);
    m_cache->UpdatePlaybackStreamSelection(std::move(selection));
}

void CmVideoDataProvider::RecreateDecoder()
{
    CmCriticalSectionScope guard(m_lock, true);
    // The new decoder is set up completely before it replaces the old one, so an exception on the
    // way leaves the old one in place.
    const NmMediaProcessing::SmVideoDecoderSettings settings = m_decoder->GetSettings();
    auto decoder = std::make_shared<CmRandomAccessVideoDecoder>();
    decoder->SetSettings(settings);
    decoder->SetDataAccess(m_access.get());
    m_decoder = std::move(decoder);
}

void CmVideoDataProvider::ClearCache(int64_t begin, int64_t end)
{
    CmCriticalSectionScope guard(m_lock, true);
    // The adapter and the decoder read from the cache, so both are reset after it, however small
    // the range, and start again from what it still holds.
    m_cache->InvalidateRange(begin, end);
    m_access->Reset();
    m_decoder->Reset();
}

void CmVideoDataProvider::ClearAll()
{
    CmCriticalSectionScope guard(m_lock, true);
    m_cache->Clear();
    m_access->Reset();
    m_decoder->Reset();
}

double CmVideoDataProvider::GetPrefetchSpeed()
{
    CmCriticalSectionScope guard(m_lock, true);
    return m_cache->GetPrefetchSpeed();
}

void CmVideoDataProvider::SetPrefetchSpeed(double speed)
{
    CmCriticalSectionScope guard(m_lock, true);
    m_cache->SetPrefetchSpeed(speed);
}

CmTimeSpan CmVideoDataProvider::GetFrameSpan(const CmTimeStamp& time)
{
    CmCriticalSectionScope guard(m_lock, true);
    return m_cache->GetFrameInterval(time);
}

uint32_t CmVideoDataProvider::GetSurface(const CmTimeStamp& time, uint32_t criteria,
                                         std::shared_ptr<CmDxSurface>& surface,
                                         std::shared_ptr<ImPrivacyMaskProperty>& mask)
{
    CmCriticalSectionScope guard(m_lock, true);
    const uint32_t status = m_decoder->FindSurface(time, TimeMatchFor(criteria), surface);
    if (surface)
    {
        // The mask belongs to the picture's own time, not the time asked for: a search at or
        // before 401 that finds the picture at 400 takes the mask of 400. Without a picture, mask
        // keeps what the caller passed in.
        surface->Flush();
        mask = m_access->GetPrivacyMask(surface->TimeStamp());
    }
    // Both strings are fetched into locals first, so m_adapterLock is held only for two moves. It
    // is taken inside m_lock here and alone in GetAdapterDescription, so the two locks cannot
    // deadlock.
    std::string name;
    std::string location;
    m_decoder->GetAdapterInformation(name, location);
    std::lock_guard<std::mutex> adapter(m_adapterLock);
    m_adapterName = std::move(name);
    m_adapterLocation = std::move(location);
    return status;
}

void CmVideoDataProvider::GetDataAt(std::unique_ptr<ImData>& data, const CmTimeStamp& time,
                                    std::shared_ptr<ImPrivacyMaskProperty>& mask)
{
    CmCriticalSectionScope guard(m_lock, true);
    mask = m_access->GetPrivacyMask(time);
    // Emptied before the search, so a failed move or read gives null and not the caller's earlier
    // group.
    data.reset();
    if (m_cache->MoveTo(time.GetMilliseconds(), ImPlaybackSourceToolkit::search_at_or_after) !=
        ImPlaybackSourceToolkit::move_status_ok)
        return;
    ImData* found = nullptr;
    if (m_cache->GetData(found) == ImPlaybackSourceToolkit::get_data_status_ok)
        data.reset(found);
}

bool CmVideoDataProvider::FindTime(const CmTimeStamp& time, uint32_t criteria, CmTimeStamp& found)
{
    CmCriticalSectionScope guard(m_lock, true);
    // The search writes to a local, which keeps the caller's value untouched when nothing is
    // found.
    CmTimeStamp at;
    if (!m_access->FindVideoDataTime(time, TimeMatchFor(criteria), false, at))
        return false;
    found = at;
    return true;
}

// Runs one parameterless move of the cache under the lock; a status other than move_status_ok
// becomes false.
bool CmVideoDataProvider::Move(ImPlaybackSourceToolkit::move_status_t (ImPlaybackSourceToolkit::*move)())
{
    CmCriticalSectionScope guard(m_lock, true);
    return (static_cast<ImPlaybackSourceToolkit&>(*m_cache).*move)() == ImPlaybackSourceToolkit::move_status_ok;
}

bool CmVideoDataProvider::MoveFirst()
{
    return Move(&ImPlaybackSourceToolkit::MoveFirst);
}

bool CmVideoDataProvider::MoveLast()
{
    return Move(&ImPlaybackSourceToolkit::MoveLast);
}

bool CmVideoDataProvider::MoveNext()
{
    return Move(&ImPlaybackSourceToolkit::MoveNext);
}

bool CmVideoDataProvider::MovePrevious()
{
    return Move(&ImPlaybackSourceToolkit::MovePrevious);
}

bool CmVideoDataProvider::MoveNextSequence()
{
    return Move(&ImPlaybackSourceToolkit::MoveNextSequence);
}

bool CmVideoDataProvider::MovePreviousSequence()
{
    return Move(&ImPlaybackSourceToolkit::MovePreviousSequence);
}

bool CmVideoDataProvider::MoveTo(const CmTimeStamp& time, uint32_t criteria)
{
    CmCriticalSectionScope guard(m_lock, true);
    // The number is cast straight to the cache's own criteria without TimeMatchFor, so the two
    // numberings have to agree.
    return m_cache->MoveTo(time.GetMilliseconds(), static_cast<ImPlaybackSourceToolkit::search_criteria_t>(criteria)) ==
           ImPlaybackSourceToolkit::move_status_ok;
}

bool CmVideoDataProvider::GetCurrentDataTime(CmTimeStamp& time)
{
    CmCriticalSectionScope guard(m_lock, true);
    ImData* data = nullptr;
    if (m_cache->GetData(data) != ImPlaybackSourceToolkit::get_data_status_ok)
        return false;
    // The read hands over an object that has to be deleted, although only its begin time is
    // wanted.
    const std::unique_ptr<ImData> read(data);
    if (read)
        time = CmTimeStamp(read->GetBeginTimeStamp());
    return true;
}

bool CmVideoDataProvider::HasGapAt(const CmTimeStamp& time)
{
    CmTimeStamp previous;
    CmTimeStamp next;
    // On a recorded image both searches give that image's time, so previous equals next and there
    // is no gap. Before the first or after the last image one search fails.
    if (!FindTime(time, 2, previous) || !FindTime(time, 4, next))
        return false;
    const CmTimeStamp earliest = CmTimeStamp::FromTicks(0);
    if (previous == next || previous <= earliest || next <= earliest)
        return false;
    // Images 40 ms apart give 160 ms, raised to 2 s; 1 s apart gives 4 s; 20 s apart gives 80 s,
    // cut to 59 s.
    const CmTimeSpan limit = std::clamp(GetFrameSpan(time) * 4.0, CmTimeSpan(0, 0, 0, 2), CmTimeSpan(0, 0, 0, 59));
    return next - previous > limit;
}

void CmVideoDataProvider::CheckCodecChange()
{
    const uint32_t codec = GetCodec();
    if (m_lastCodec != 0 && m_lastCodec != codec)
        RecreateDecoder();
    // Remembers the codec read above, not that of a decoder just made, which reports 0 until it
    // has decoded something.
    m_lastCodec = codec;
}

void CmVideoDataProvider::GetAdapterDescription(std::string& name, std::string& pciLocation)
{
    std::lock_guard<std::mutex> guard(m_adapterLock);
    name = m_adapterName;
    pciLocation = m_adapterLocation;
}
} // namespace NmToolkit
