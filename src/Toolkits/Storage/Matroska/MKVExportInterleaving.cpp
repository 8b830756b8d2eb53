// The export's media loop: the earliest pending item of the video track, the audio tracks and
// the audio mix goes out next, each recorded item as a cluster.
#include "Primitives/GenericByteData/GenericVideoByteDataBlock.h"
#include "Primitives/Thread/CriticalSectionScope.h"
#include "Toolkits/Framework/Core/MediaDataVector.h"
#include "Toolkits/Framework/Core/PlaybackSourceToolkit.h"
#include "Toolkits/Framework/Core/PropertyNames.h"
#include "Toolkits/Framework/Core/ToolkitError.h"
#include "Toolkits/Framework/Core/ToolkitErrors.h"
#include "Toolkits/Framework/Core/TypedProperties.h"
#include "Toolkits/Storage/Matroska/AudioSource.h"
#include "Toolkits/Storage/Matroska/AudioTrackMixer.h"
#include "Toolkits/Storage/Matroska/MKVExportToolkit.h"
#include "Toolkits/Storage/Matroska/MatroskaEmitter.h"
#include "Toolkits/Storage/Matroska/VideoTrack.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>

namespace NmToolkit
{
namespace
{
// A block's time is a signed 16-bit offset from its cluster's time.
constexpr int64_t MaxBlockOffset = 32767;

// The index of the audio item that begins first, the lowest index on ties; none when all are null.
std::optional<size_t> EarliestAudio(const std::vector<ImData*>& items)
{
    std::optional<size_t> earliest;
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i] != nullptr && (!earliest || items[i]->GetBeginTimeStamp() < items[*earliest]->GetBeginTimeStamp()))
            earliest = i;
    return earliest;
}
} // namespace

void CmMKVExportToolkit::InterleaveTracks(SmRun& run)
{
    if (run.mixer != nullptr)
        run.mixer->Start(run.audioItems);
    while (run.stream->good() && !run.stopFlag->load())
    {
        // Applied between two items, before the next one is chosen and no source is being moved.
        ApplyPendingConfiguration(run);
        ThrowIfBreak();
        if (IsVideoNext(run))
        {
            if (!WriteVideoData(run))
                break;
            FetchNextData(run.videoSource, run.videoItem);
            continue;
        }
        const std::optional<size_t> audio = EarliestAudio(run.audioItems);
        // The mix wins a tie: with the mix and a track both at 1000, the mix is written first.
        if (!audio || (run.mixer != nullptr && run.mixer->GetNextTime() <= run.audioItems[*audio]->GetBeginTimeStamp()))
        {
            // With no audio item pending and no mix ready, nothing is left to write, since
            // IsVideoNext has already ruled out a video item.
            if (run.mixer == nullptr || !run.mixer->IsReady())
                break;
            run.mixer->WriteNext(*run.emitter, run.cues, run.firstTime);
            continue;
        }
        if (!WriteAudioData(run, *audio))
            break;
        FetchNextData(run.audioSources[*audio], run.audioItems[*audio]);
        if (run.mixer != nullptr)
        {
            const ImData* next = run.audioItems[*audio];
            // Comes after the fetch, which deletes the item just written. The mixer gets null once
            // the track has no item or its next one begins at or after lastTime.
            run.mixer->Feed(next != nullptr && next->GetBeginTimeStamp() < run.lastTime ? next : nullptr, *audio);
        }
    }
    // Runs after every regular end of the loop, including a stop, but not when an exception leaves
    // it.
    if (run.mixer != nullptr)
        run.mixer->Flush(*run.emitter, run.cues, run.firstTime, run.lastTime);
}

// Video wins ties against audio and mix: with all at 1000, the video item goes first. Without
// audio sources any pending video item is next.
bool CmMKVExportToolkit::IsVideoNext(const SmRun& run) const
{
    if (run.videoItem == nullptr)
        return false;
    if (m_audioSources.empty())
        return true;
    // Stands for no pending audio, so a video item then compares as earlier.
    int64_t next = std::numeric_limits<int64_t>::max();
    if (const std::optional<size_t> audio = EarliestAudio(run.audioItems))
        next = run.audioItems[*audio]->GetBeginTimeStamp();
    if (run.mixer != nullptr && run.mixer->IsReady())
        next = std::min(next, run.mixer->GetNextTime());
    return run.videoItem->GetBeginTimeStamp() <= next;
}

// Returning false ends the whole interleaving loop, not just the video track. An item that is not
// media data writes nothing, yet still counts for the progress.
bool CmMKVExportToolkit::WriteVideoData(SmRun& run)
{
    const ImData& item = *run.videoItem;
    const int64_t begin = item.GetBeginTimeStamp();
    // An item beginning exactly at the span's end is still written. A later one can end the loop
    // for all tracks, because it was chosen as the earliest and pending audio begins no sooner.
    if (begin > m_spanEnd.GetMilliseconds())
        return false;
    if (const auto* media = dynamic_cast<const ImMediaData*>(&item))
    {
        // JPEG pictures inside a recording of another codec go to track 2, apart from the coded
        // frames; when the codec itself is JPEG, everything stays on track 1.
        uint64_t track = 1;
        if (m_videoTrack->GetCodecName() != "jpeg")
        {
            const NmGenericByteData::CmGenericVideoByteDataBlock block(media->GetDataPointer(), media->GetDataSize());
            track = block.IsJPEG() ? 2 : 1;
        }
        // Must come before WriteBlocks, which stores begin - firstTime as an unsigned cluster time
        // and would wrap if firstTime were later than the item.
        run.firstTime = std::min(run.firstTime, begin);
        // Zero means that no item has set the time yet. Setting it before the window check gives
        // the first item a distance of 0.
        if (run.firstDataTime == 0)
            run.firstDataTime = begin;
        if (IsEstimationWindowOver(run, begin))
            return false;
        WriteBlocks(run, *media, track, nullptr);
    }
    RaiseProgress(run, item.GetEndTimeStamp());
    return true;
}

bool CmMKVExportToolkit::WriteAudioData(SmRun& run, size_t index)
{
    const ImData& item = *run.audioItems[index];
    const int64_t begin = item.GetBeginTimeStamp();
    if (begin > m_spanEnd.GetMilliseconds())
        return false;
    const auto* media = dynamic_cast<const ImMediaData*>(&item);
    // Audio does not lower firstTime as video does. With firstTime 5000, an item at 4980 is passed
    // over, since its cluster time would be negative; the loop still goes on.
    if (media != nullptr && begin >= run.firstTime)
    {
        if (run.firstDataTime == 0)
            run.firstDataTime = begin;
        if (IsEstimationWindowOver(run, begin))
            return false;
        WriteBlocks(run, *media, m_audioSources[index]->GetTrackNumber(), m_audioSources[index].get());
    }
    RaiseProgress(run, item.GetEndTimeStamp());
    return true;
}

// One cluster with its cue point; a recorded group whose later frames lie too far from its first
// goes on in further clusters without cue points, so that every block keeps its recorded time.
void CmMKVExportToolkit::WriteBlocks(SmRun& run, const ImData& item, uint64_t track, const CmAudioSource* audio)
{
    // The callers pass an audio source for audio only, so a null one marks video.
    const bool video = audio == nullptr;
    const auto& media = dynamic_cast<const ImMediaData&>(item);
    CmMatroskaEmitter& emitter = *run.emitter;
    const int64_t begin = item.GetBeginTimeStamp();
    // The position is read before the cluster is opened, so the cue points at the cluster's first
    // byte.
    run.cues.push_back({begin - run.firstTime, emitter.GetPosition(), track});
    emitter.StartCluster();
    emitter.WriteTimecode(static_cast<uint64_t>(begin - run.firstTime));
    const auto* vector = dynamic_cast<const ImMediaDataVector*>(&item);
    if (vector == nullptr)
    {
        // The cluster's time is the item's own begin, hence the offset 0.
        emitter.WriteSimpleBlock(
            track, 0, true,
            video ? std::pair<const uint8_t*, uint64_t>{media.GetMediaBodyPointer(), media.GetMediaBodySize()}
                  : audio->BlockBytes(media));
        run.lastTime = std::max(run.lastTime, item.GetEndTimeStamp());
        run.lastDataTime = std::max(run.lastDataTime, video ? item.GetEndTimeStamp() : begin);
        emitter.EndElement();
        return;
    }
    const std::vector<ImMediaData*> elements = vector->GetMediaData();
    int64_t clusterBase = elements.empty() ? begin : elements.front()->GetBeginTimeStamp();
    for (size_t i = 0; i < elements.size(); ++i)
    {
        const ImMediaData& element = *elements[i];
        const int64_t time = element.GetBeginTimeStamp();
        // Frames at 0, 20000 and 40000 ms give two clusters: the first holds offsets 0 and 20000,
        // and the third frame opens another, where its offset is 0 again.
        if (time - clusterBase > MaxBlockOffset)
        {
            emitter.EndElement();
            emitter.StartCluster();
            emitter.WriteTimecode(static_cast<uint64_t>(time - run.firstTime));
            clusterBase = time;
        }
        // Only the group's first frame is marked as a key frame, so the first block of a
        // continuation cluster is not.
        if (video)
            m_videoTrack->WriteFrame(emitter, &element, track, time - clusterBase, i == 0);
        else
        {
            // The end of the sound is worked out from size and bit rate: 64000 bits per second are
            // 8 bytes per millisecond, so 1600 bytes last 200 ms. A rate of 0 is skipped, as it
            // would divide by zero.
            emitter.WriteSimpleBlock(track, time - clusterBase, true, audio->BlockBytes(element));
            for (const auto& source : m_audioSources)
                if (const double rate = source->GetBitRate(); rate > 0.0)
                    run.lastDataTime = std::max(
                        run.lastDataTime,
                        time + static_cast<int64_t>(static_cast<double>(element.GetMediaBodySize()) / (rate / 8000.0)));
        }
        run.lastTime = std::max(run.lastTime, time);
        if (video)
            run.lastDataTime = std::max(run.lastDataTime, time);
    }
    // Closes whichever cluster is open, the first or a continuation. A group without elements
    // leaves a cluster that holds just its time.
    emitter.EndElement();
}

// With a window of 1000 and first data at 5000, an item at 6000 is still inside and one at 6001 is
// not. Outside estimation mode the answer is always false.
bool CmMKVExportToolkit::IsEstimationWindowOver(const SmRun& run, int64_t begin) const
{
    return m_estimationMode && begin - run.firstDataTime > static_cast<int64_t>(m_estimationWindow);
}

// Counts both ends: firstTime 1000, lastTime 1999 and end 1499 give 500 of 1000, so 50 percent.
// The added 1 also keeps the divisor from being 0 when first and last time are equal.
void CmMKVExportToolkit::RaiseProgress(const SmRun& run, int64_t end)
{
    const double done = static_cast<float>(end - run.firstTime + 1);
    const double whole = static_cast<float>(run.lastTime - run.firstTime + 1);
    const double share = done * 100.0 / whole;
    const uint64_t percent = share >= 100.0 ? 100 : share > 0.0 ? static_cast<uint64_t>(share) : 0;
    // Items of different tracks can end out of order, so a lower share than the one already
    // reported is dropped.
    if (percent > m_progress.load())
        m_progress.exchange(percent);
}

// Deletes the item it is handed, so the caller must be done with it. Afterwards `item` is either
// null or a new object that the run owns, to be deleted by the next fetch.
void CmMKVExportToolkit::FetchNextData(ImPlaybackSourceToolkit*& source, ImData*& item)
{
    delete item;
    item = nullptr;
    if (source == nullptr)
        return;
    ImPlaybackSourceToolkit::move_status_t moved = ImPlaybackSourceToolkit::move_status_no_data;
    try
    {
        // A toolkit error leaves `moved` at no data, so a source that fails to advance is released
        // just like one that has reached its end.
        moved = source->MoveNext();
    }
    catch (const ImToolkitError&)
    {
    }
    if (moved == ImPlaybackSourceToolkit::move_status_no_data)
    {
        ReleaseSource(&source);
        return;
    }
    ImData* next = nullptr;
    try
    {
        if (source->GetData(next) != ImPlaybackSourceToolkit::get_data_status_ok)
            return;
        // Holds the item during the check, so that a refusal frees it; `item` takes ownership only
        // once the export is known to be allowed.
        std::unique_ptr<ImData> held(next);
        ThrowIfExportDisallowed(*held);
        item = held.release();
    }
    catch (const ImInvalidArgumentError&)
    {
    }
}

void CmMKVExportToolkit::ThrowIfExportDisallowed(const ImData& item)
{
    // The cast yields null for a missing property as well as for one of another type, and both
    // count as allowed.
    const auto* refused = dynamic_cast<const ImBooleanProperty*>(item.GetProperty(NmPropertyName::ExportDisallowed));
    if (refused != nullptr && refused->GetValue())
        throw CmAuthorizationError<3>();
}

void CmMKVExportToolkit::ApplyPendingConfiguration(SmRun& run)
{
    // Reading the flag first spares the lock on the many passes without a new configuration.
    if (!m_configurationPending.load())
        return;
    {
        const NmThread::CmCriticalSectionScope scope(m_pendingLock, true);
        std::vector<ImPlaybackSourceToolkit*> open{run.videoSource};
        open.insert(open.end(), run.audioSources.begin(), run.audioSources.end());
        for (ImPlaybackSourceToolkit* source : open)
        {
            if (source == nullptr)
                continue;
            // Caught for each source separately, so one that rejects the configuration does not
            // keep the rest from getting it.
            try
            {
                source->UpdateConfiguration(m_pendingConfiguration);
            }
            catch (const ImToolkitError&)
            {
            }
        }
    }
    m_configurationPending.exchange(false);
}
} // namespace NmToolkit
