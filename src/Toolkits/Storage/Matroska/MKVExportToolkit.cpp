/*
 * Runs an export or a size estimate through one path, RunExport, which reads the configuration
 * once, opens the output and writes header, seek head, info and track entries with placeholder
 * values. Nested sources are then opened through OpenSource, their items are interleaved, and
 * FinishSegment writes the cues and goes back to fill in the placeholders. In estimation mode the
 * emitter has no stream, and the final position is scaled up to the whole span. Other threads
 * steer a run through atomic flags, while two locks guard the source being connected and the
 * pending settings.
 */
#include "Toolkits/Storage/Matroska/MKVExportToolkit.h"

#include "Primitives/Common/Error.h"
#include "Primitives/File/Directory.h"
#include "Primitives/File/File.h"
#include "Primitives/File/FileError.h"
#include "Primitives/File/OpenFileStreamWithRetry.h"
#include "Primitives/Thread/CriticalSectionScope.h"
#include "Primitives/Thread/MutexGuard.h"
#include "Primitives/Xerces/XmlDocumentWrapper.h"
#include "Primitives/Xerces/XmlError.h"
#include "Primitives/Xerces/XmlNodeWrapper.h"
#include "Primitives/Xerces/XmlWrapper.h"
#include "Toolkits/Framework/Core/ExportConfiguration.h"
#include "Toolkits/Framework/Core/PlaybackSourceToolkit.h"
#include "Toolkits/Framework/Core/PropertyNames.h"
#include "Toolkits/Framework/Core/ToolkitError.h"
#include "Toolkits/Framework/Core/ToolkitErrors.h"
#include "Toolkits/Framework/Core/ToolkitFactory.h"
#include "Toolkits/Storage/Matroska/AudioSource.h"
#include "Toolkits/Storage/Matroska/AudioTrackMixer.h"
#include "Toolkits/Storage/Matroska/MatroskaEmitter.h"
#include "Toolkits/Storage/Matroska/VideoTrack.h"

#include <algorithm>
#include <tuple>

namespace NmToolkit
{
namespace
{
const char* const FilePath = "/toolkit/config/file";
const char* const TrackPath = "/toolkit/config/track";
// Only names the faulty place in error messages; the lookup itself selects "toolkit" relative to
// each track node.
const char* const ToolkitPath = "/toolkit/config/track/toolkit";
} // namespace

// Frees the data items still held when a run ends, also when it ends by an exception. The sources
// are not freed here, because m_nested owns them and they must go back through the factory.
CmMKVExportToolkit::SmRun::~SmRun()
{
    delete videoItem;
    for (ImData* item : audioItems)
        delete item;
}

CmMKVExportToolkit::CmMKVExportToolkit(std::string configuration)
    : m_configuration(std::move(configuration))
    , m_videoTrack(std::make_unique<CmVideoTrack>(this))
{
}

CmMKVExportToolkit::~CmMKVExportToolkit()
{
    // DeleteNested erases the entry it is given, so each pass takes a new first element and the
    // loop ends. It has to run in the destructor body, while m_toolkitFactory still exists.
    while (!m_nested.empty())
        DeleteNested(*m_nested.begin());
}

void CmMKVExportToolkit::Break()
{
    // The flag and the source pointer are handled under the same lock as in ConnectNested. A break
    // therefore either comes before the source is registered and is found by ThrowIfBreak there,
    // or comes after and is passed on to the source.
    const NmThread::CmMutexGuard guard(m_sourceLock, true);
    m_break.exchange(true);
    if (m_connectingSource != nullptr)
        m_connectingSource->Break();
}

ImExportToolkit::export_status_t CmMKVExportToolkit::Export(ImExportData*& result, std::string* configuration)
{
    result = nullptr;
    if (configuration != nullptr)
        configuration->clear();
    // A null estimate selects the real file output in RunExport.
    return RunExport(m_stop, nullptr);
}

void CmMKVExportToolkit::Stop(bool keep)
{
    // The keep choice is stored before the stop flag, so a run that sees the stop also sees the
    // choice that belongs to it.
    m_keepFile.exchange(keep);
    m_stop.exchange(true);
}

ImExportToolkit::export_status_t CmMKVExportToolkit::Estimate(uint64_t* estimate)
{
    // The pointer must not be null, since RunExport tells an estimate from an export by it. A
    // separate flag lets StopEstimation end an estimate without touching m_stop.
    return RunExport(m_cancel, estimate);
}

void CmMKVExportToolkit::StopEstimation()
{
    m_cancel.exchange(true);
}

int64_t CmMKVExportToolkit::GetProgress(std::string* text)
{
    if (text != nullptr)
        text->clear();
    return static_cast<int64_t>(m_progress.load());
}

void CmMKVExportToolkit::UpdateConfiguration(const configuration_list_t& settings)
{
    {
        const NmThread::CmCriticalSectionScope scope(m_pendingLock, true);
        for (const auto& setting : settings)
        {
            const auto same = std::find_if(m_pendingConfiguration.begin(), m_pendingConfiguration.end(),
                                           [&](const auto& pending) { return pending.first == setting.first; });
            if (same != m_pendingConfiguration.end())
                same->second = setting.second;
            m_pendingConfiguration.push_back(setting);
        }
    }
    // Raised only after the list is complete and unlocked, so whoever sees the flag finds the new
    // settings in the list.
    m_configurationPending.exchange(true);
}

void CmMKVExportToolkit::UpdateConfiguration(const std::string& name, const std::string& value)
{
    UpdateConfiguration(configuration_list_t{{name, value}});
}

configuration_list_t CmMKVExportToolkit::GetPendingConfiguration()
{
    const NmThread::CmCriticalSectionScope scope(m_pendingLock, true);
    return m_pendingConfiguration;
}

std::unique_ptr<CmMatroskaEmitter> CmMKVExportToolkit::CreateEmitter(std::ostream* stream)
{
    return std::make_unique<CmMatroskaEmitter>(stream);
}

void CmMKVExportToolkit::ThrowIfBreak()
{
    // Reading and clearing are one step, so each break request is thrown once.
    if (m_break.exchange(false))
        throw CmBreakError<0>();
}

void CmMKVExportToolkit::DeleteNested(ImToolkit* toolkit)
{
    m_nested.erase(toolkit);
    m_toolkitFactory->DeleteToolkit(toolkit);
}

// Makes, configures and connects a nested source, moves it to the span start and fetches the first
// item. False with a null *toolkit means no usable source was made; false with *toolkit set means
// the move found no data or failed, and the caller still has to call ReleaseSource. True with a
// null *first means the source is open but gave no first item.
bool CmMKVExportToolkit::OpenSource(std::string configuration, ImPlaybackSourceToolkit** toolkit, ImData** first,
                                    bool withPrivacyMask)
{
    m_break.exchange(false);
    *toolkit = nullptr;
    // *first must be null or an owned item on entry, as the old one is deleted here.
    delete *first;
    *first = nullptr;
    if (!m_toolkitFactory)
        m_toolkitFactory = std::make_unique<CmToolkitFactory>();
    ImToolkit* made = m_toolkitFactory->CreateToolkit(configuration);
    if (made == nullptr)
        return false;
    // Registered before anything else can fail, so the destructor gives the toolkit back whatever
    // happens next.
    m_nested.insert(made);
    auto* source = dynamic_cast<ImPlaybackSourceToolkit*>(made);
    if (source == nullptr)
    {
        DeleteNested(made);
        return false;
    }
    {
        const NmThread::CmCriticalSectionScope scope(m_pendingLock, true);
        try
        {
            // The source gets the whole list under the lock, so another thread cannot change it
            // meanwhile. A source that rejects the settings is still used.
            source->UpdateConfiguration(m_pendingConfiguration);
        }
        catch (const ImToolkitError&)
        {
        }
    }
    try
    {
        ConnectNested(*source, withPrivacyMask);
    }
    catch (const ImToolkitError&)
    {
        {
            // The pointer is cleared under the lock before the toolkit is deleted; otherwise a
            // concurrent Break could call into a deleted source.
            const NmThread::CmMutexGuard guard(m_sourceLock, true);
            m_connectingSource = nullptr;
        }
        DeleteNested(made);
        throw;
    }
    *toolkit = source;

    try
    {
        if (source->MoveTo(m_spanBegin.GetMilliseconds(), ImPlaybackSourceToolkit::search_at_or_after) ==
            ImPlaybackSourceToolkit::move_status_no_data)
            return false;
    }
    catch (const ImToolkitError&)
    {
        return false;
    }
    ImData* item = nullptr;
    try
    {
        if (source->GetData(item) != ImPlaybackSourceToolkit::get_data_status_ok)
            return true;
    }
    catch (const ImToolkitError&)
    {
        return true;
    }
    // Owns the item during the check, so it is freed if the export is disallowed and the call
    // throws.
    std::unique_ptr<ImData> held(item);
    ThrowIfExportDisallowed(*held);
    *first = held.release();
    return true;
}

void CmMKVExportToolkit::ConnectNested(ImPlaybackSourceToolkit& source, bool withPrivacyMask)
{
    {
        const NmThread::CmMutexGuard guard(m_sourceLock, true);
        ThrowIfBreak();
        m_connectingSource = &source;
    }
    // The mark is requested for every source, so that ThrowIfExportDisallowed can look for it on
    // the items.
    property_names_t requested{NmPropertyName::ExportDisallowed};
    if (withPrivacyMask)
        requested.insert(NmPropertyName::PrivacyMask);
    for (;;)
    {
        property_names_t supported;
        try
        {
            source.Connect(requested, supported, -1);
            break;
        }
        catch (const ImBreakError&)
        {
            // A break meant for another caller of the source repeats the connect.
            ThrowIfBreak();
        }
    }
    const NmThread::CmMutexGuard guard(m_sourceLock, true);
    m_connectingSource = nullptr;
}

void CmMKVExportToolkit::ReleaseSource(ImPlaybackSourceToolkit** toolkit)
{
    if (*toolkit == nullptr)
        return;
    DeleteNested(*toolkit);
    *toolkit = nullptr;
}

void CmMKVExportToolkit::ReadConfiguration()
{
    // Later runs reuse the parsed values; reading again would append the audio sources a second
    // time.
    if (m_configured)
        return;
    try
    {
        const auto document = NmXerces::CmXmlWrapper().LoadXml(m_configuration);
        const auto file = document->SelectSingleNode(FilePath);
        if (!file || !file->GetValue(m_file) || m_file.empty())
            throw CmInvalidArgumentError<2>(FilePath);
        std::tie(m_spanBegin, m_spanEnd) = ReadExportSpan(*document);
        m_removableMasksLifted = ReadRemovableMasksLifted(*document);
        m_forceTranscoding = document->SelectSingleNode("/toolkit/config/force_transcoding") != nullptr;
        const NmXerces::node_list_t tracks = document->SelectNodes(TrackPath);
        if (tracks.empty())
            throw CmInvalidArgumentError<2>(TrackPath);
        for (const auto& track : tracks)
        {
            // Video is preset for a track that names no type.
            std::string type = "video";
            track->GetAttributeValue("type", type);
            const auto nested = track->SelectSingleNode("toolkit");
            if (!nested)
                throw CmInvalidArgumentError<2>(ToolkitPath);
            const std::string text = nested->ToString("utf-8");
            if (type == "video")
                m_videoTrack->SetConfiguration(text);
            else if (type == "audio")
            {
                // Uids count up from 3 in document order, so two audio tracks get 3 and 4 and
                // leave 5 for the mixer.
                m_audioSources.push_back(std::make_unique<CmAudioSource>(this, m_nextAudioUid++));
                m_audioSources.back()->SetConfiguration(text);
            }
            else
                throw CmInvalidArgumentError<1>("/toolkit/config/track/toolkit/type", type);
        }
    }
    catch (const NmXerces::CmXmlError&)
    {
        throw CmInvalidArgumentError<2>("/toolkit");
    }
    m_configured = true;
}

void CmMKVExportToolkit::ProbeAudioTracks()
{
    // Must run before the track entries are written, because each source left in the list gets an
    // entry and a number.
    std::erase_if(m_audioSources, [&](const auto& source) { return !source->ProbeFormat(m_spanEnd); });
}

std::unique_ptr<CmMatroskaEmitter> CmMKVExportToolkit::OpenOutput(std::ofstream& stream)
{
    // An estimate returns before the file system is touched, so no directory or file is created.
    if (m_estimationMode)
        return CreateEmitter(nullptr);
    try
    {
        const NmFile::CmFile file(m_file);
        const std::string directory = file.GetDirectoryPath();
        if (!directory.empty() && NmFile::CmDirectory(directory).GetStatus() != NmFile::DirectoryStatusDirectory)
        {
            try
            {
                NmFile::CmDirectory(directory).Make(true);
            }
            catch (const NmError::CmError&)
            {
                throw CmFileError<17>(directory);
            }
        }
        NmFile::OpenFileStreamWithRetry(file, stream, std::ios_base::binary, 5);
    }
    catch (const NmError::CmError&)
    {
        throw CmFileError<6>(m_file);
    }
    if (!stream.good())
        throw CmFileError<6>(m_file);
    return CreateEmitter(&stream);
}

bool CmMKVExportToolkit::CloseOutput(std::ofstream& stream)
{
    // True tells RunExport that this was an estimate and that the result has to be computed.
    if (m_estimationMode)
        return true;
    stream.close();
    // Buffered data may be written only on close, so a failed write can first show up here.
    if (!stream.good())
        throw CmStreamError<3>();
    return false;
}

void CmMKVExportToolkit::DeleteOutputFile()
{
    if (m_estimationMode)
        return;
    try
    {
        NmFile::CmFile(m_file).Delete(0);
    }
    catch (const NmFile::CmFileError&)
    {
    }
}

// Called twice per run: first with zeros to reserve the space, then with the real positions. Both
// calls must produce the same number of bytes, or the second would overwrite the info element that
// follows.
void CmMKVExportToolkit::WriteSeekHead(CmMatroskaEmitter& emitter, uint64_t cues, uint64_t info, uint64_t tracks)
{
    emitter.StartSeekHead();
    const std::pair<NmMatroskaId::ElementId, uint64_t> seeks[] = {
        {NmMatroskaId::Cues, cues}, {NmMatroskaId::Info, info}, {NmMatroskaId::Tracks, tracks}};
    for (const auto& [id, position] : seeks)
    {
        emitter.StartSeek();
        emitter.WriteSeekID(id);
        emitter.WriteSeekPosition(position);
        emitter.EndElement();
    }
    emitter.EndElement();
}

ImExportToolkit::export_status_t CmMKVExportToolkit::RunExport(std::atomic<bool>& stopFlag, uint64_t* estimate)
{
    // Cleared at the start because OpenSource hands each new source the full pending list anyway.
    m_configurationPending.exchange(false);
    ThrowIfBreak();
    std::ofstream stream;
    m_estimationWindow = 5000;
    m_estimationMode = estimate != nullptr;
    m_progress.exchange(0);

    ReadConfiguration();
    ProbeAudioTracks();
    std::unique_ptr<CmMatroskaEmitter> emitter = OpenOutput(stream);

    emitter->WriteHeader();
    emitter->StartSegment();
    SmSegmentPositions positions;
    // Base for all positions stored in the file, since Matroska counts them from the start of the
    // segment's data.
    positions.segment = emitter->GetPosition();
    WriteSeekHead(*emitter, 0, 0, 0);
    positions.info = emitter->GetPosition();
    emitter->StartInfo();
    // One million nanoseconds per tick makes cue times and the duration plain milliseconds.
    emitter->WriteTimecodeScale(1000000);
    positions.duration = emitter->GetPosition();
    emitter->WriteDuration(0.0);
    emitter->WriteMuxingApp("HarvaneMux");
    emitter->WriteWritingApp("HarvaneWriter");
    emitter->EndElement();
    positions.tracks = emitter->GetPosition();
    emitter->StartTracks();

    uint64_t number = 1;
    m_videoTrack->WriteTrackEntries(*emitter, number);
    std::unique_ptr<CmAudioTrackMixer> mixer;
    // Only two or more audio sources need a mixed track, and it is numbered ahead of them. If
    // number is 2 after the video entries, the mixer gets 2 and the sources 3 and 4. A single
    // source becomes the default track itself.
    if (m_audioSources.size() >= 2)
    {
        mixer = std::make_unique<CmAudioTrackMixer>(m_audioSources, m_nextAudioUid);
        mixer->SetTrackNumber(number++);
        mixer->WriteTrackEntry(*emitter);
    }
    else if (m_audioSources.size() == 1)
        m_audioSources.front()->SetDefaultTrack();
    for (const auto& source : m_audioSources)
    {
        source->SetTrackNumber(number++);
        source->WriteTrackEntry(*emitter);
    }
    emitter->EndElement();

    SmRun run;
    run.firstTime = m_spanBegin.GetMilliseconds();
    run.lastTime = m_spanEnd.GetMilliseconds();
    run.mixer = mixer.get();
    run.emitter = emitter.get();
    run.stream = &stream;
    run.stopFlag = &stopFlag;
    if (!m_videoTrack->OpenTranscodingSource(&run.videoSource, &run.videoItem, m_forceTranscoding,
                                             m_removableMasksLifted))
    {
        // The source may be open although it has no data in the span, so it is released here too.
        ReleaseSource(&run.videoSource);
        // The file keeps its header and track entries, ended and indexed as any other, so that
        // it is a Matroska file without clusters rather than one whose sizes were never written.
        FinishSegment(*emitter, positions, {}, 0.0);
        CloseOutput(stream);
        return export_status_empty;
    }
    run.audioSources.assign(m_audioSources.size(), nullptr);
    run.audioItems.assign(m_audioSources.size(), nullptr);
    for (size_t i = 0; i < m_audioSources.size(); ++i)
        m_audioSources[i]->Open(&run.audioSources[i], &run.audioItems[i]);

    if (run.videoItem != nullptr || !m_audioSources.empty())
        InterleaveTracks(run);
    ReleaseSource(&run.videoSource);
    for (ImPlaybackSourceToolkit*& source : run.audioSources)
        ReleaseSource(&source);
    m_progress.exchange(100);

    const uint64_t endPosition = FinishSegment(
        *emitter, positions, run.cues, run.cues.empty() ? 0.0 : static_cast<double>(run.lastTime - run.firstTime));

    if (CloseOutput(stream))
    {
        // Scales the bytes written for the time covered up to the span end. With 500000 bytes for
        // data from 1000 to 5999 and a span end of 60499, that is 500000 / 5000 * (60499 + 501 -
        // 1000) = 6000000. Without cues, the configured span replaces the data times.
        const int64_t span = run.cues.empty() ? run.lastTime - run.firstTime : run.lastDataTime - run.firstDataTime;
        const int64_t base = run.cues.empty() ? m_spanBegin.GetMilliseconds() : run.firstDataTime;
        *estimate = static_cast<uint64_t>(static_cast<double>(endPosition) / static_cast<double>(span + 1) *
                                          static_cast<double>(m_spanEnd.GetMilliseconds() + 501 - base));
    }
    if (!stopFlag.load())
    {
        m_progress.exchange(100);
        return export_status_done;
    }
    // Runs after CloseOutput, so the stream no longer holds the file when it is deleted.
    if (!m_keepFile.load())
        DeleteOutputFile();
    return export_status_stopped;
}

uint64_t CmMKVExportToolkit::FinishSegment(CmMatroskaEmitter& emitter, const SmSegmentPositions& positions,
                                           const cue_list_t& cues, double duration)
{
    const uint64_t cuesPosition = emitter.GetPosition();
    emitter.StartCues();
    for (const SmCueEntry& cue : cues)
    {
        emitter.StartCuePoint();
        emitter.WriteCueTime(static_cast<uint64_t>(cue.time));
        emitter.StartCueTrackPositions();
        emitter.WriteCueTrack(cue.track);
        // Relative to the segment data: with the segment at 60, a cluster at 4060 is stored as
        // 4000.
        emitter.WriteCueClusterPosition(cue.position - positions.segment);
        emitter.EndElement();
        emitter.EndElement();
    }
    // The first call ends the cues, the second the segment, which has been open since RunExport
    // started it.
    emitter.EndElement();
    emitter.EndElement();
    const uint64_t endPosition = emitter.GetPosition();
    // The segment start is also where the placeholder seek head lies, so it is overwritten in
    // place.
    emitter.SetPosition(positions.segment);
    WriteSeekHead(emitter, cuesPosition - positions.segment, positions.info - positions.segment,
                  positions.tracks - positions.segment);
    emitter.SetPosition(positions.duration);
    emitter.WriteDuration(duration);
    // Leaves the emitter at the end again after the jumps back.
    emitter.SetPosition(endPosition);
    return endPosition;
}
} // namespace NmToolkit
