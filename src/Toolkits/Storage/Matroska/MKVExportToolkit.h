#pragma once

#include "Primitives/Thread/CriticalSection.h"
#include "Primitives/Thread/Mutex.h"
#include "Primitives/TimeStamp/TimeStamp.h"
#include "Toolkits/Framework/Core/ExportToolkit.h"
#include "Toolkits/Storage/Matroska/CueEntry.h"
#include "Toolkits/Storage/Matroska/SourceConsumer.h"

#include <atomic>
#include <cstdint>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace NmToolkit
{
class CmAudioSource;
class CmAudioTrackMixer;
class CmMatroskaEmitter;
class CmToolkitFactory;
class CmVideoTrack;
class ImSourceToolkit;

// "export"/"mkv": reads the recorded video and audio of a span from nested source toolkits and
// writes them into one Matroska file, each recorded item a cluster in time order, or counts the
// bytes such a file would take for a size estimate. Export and Estimate run on the caller's
// thread; Break, Stop, StopEstimation, GetProgress and UpdateConfiguration come from others.
class CmMKVExportToolkit final : public ImExportToolkit, public ImSourceConsumer
{
public:
    // Stores the configuration; nothing is read before the first Export or Estimate.
    explicit CmMKVExportToolkit(std::string configuration);
    // Gives back every nested toolkit still held: the factory deletes none by itself.
    ~CmMKVExportToolkit() override;
    CmMKVExportToolkit(const CmMKVExportToolkit&) = delete;
    CmMKVExportToolkit& operator=(const CmMKVExportToolkit&) = delete;

    void Break() override;
    export_status_t Export(ImExportData*& result, std::string* configuration) override;
    void Stop(bool keep) override;
    export_status_t Estimate(uint64_t* estimate) override;
    void StopEstimation() override;
    int64_t GetProgress(std::string* text) override;
    // Every pair goes to the end of the pending list; the first pending pair of the same name
    // takes its value too. The whole list reaches every nested source.
    void UpdateConfiguration(const configuration_list_t& settings) override;
    void UpdateConfiguration(const std::string& name, const std::string& value) override;
    virtual int32_t Reserved() { return 0; }
    // Null stream: an emitter that only counts.
    virtual std::unique_ptr<CmMatroskaEmitter> CreateEmitter(std::ostream* stream);

    bool OpenSource(std::string configuration, ImPlaybackSourceToolkit** toolkit, ImData** first,
                    bool withPrivacyMask) override;
    void ReleaseSource(ImPlaybackSourceToolkit** toolkit) override;

    // A copy of the pending configuration list, as the sources receive it.
    configuration_list_t GetPendingConfiguration();

private:
    // What one run reads and writes between the track entries and the cues.
    struct SmRun
    {
        SmRun() = default;
        SmRun(const SmRun&) = delete;
        SmRun& operator=(const SmRun&) = delete;
        ~SmRun();

        ImPlaybackSourceToolkit* videoSource = nullptr;
        ImData* videoItem = nullptr;
        std::vector<ImPlaybackSourceToolkit*> audioSources;
        std::vector<ImData*> audioItems;
        CmAudioTrackMixer* mixer = nullptr;
        CmMatroskaEmitter* emitter = nullptr;
        std::ofstream* stream = nullptr;
        const std::atomic<bool>* stopFlag = nullptr;
        int64_t firstTime = 0;
        int64_t lastTime = 0;
        int64_t firstDataTime = 0;
        int64_t lastDataTime = 0;
        cue_list_t cues;
    };

    // Where the elements of the segment that are written again at its end lie.
    struct SmSegmentPositions
    {
        uint64_t segment = 0;
        uint64_t info = 0;
        uint64_t duration = 0;
        uint64_t tracks = 0;
    };

    export_status_t RunExport(std::atomic<bool>& stopFlag, uint64_t* estimate);
    // Writes the cues, ends the segment and writes the seek head and the duration again; returns
    // the end position, where the emitter is left.
    uint64_t FinishSegment(CmMatroskaEmitter& emitter, const SmSegmentPositions& positions, const cue_list_t& cues,
                           double duration);
    void ReadConfiguration();
    void ProbeAudioTracks();
    std::unique_ptr<CmMatroskaEmitter> OpenOutput(std::ofstream& stream);
    bool CloseOutput(std::ofstream& stream);
    void DeleteOutputFile();
    void WriteSeekHead(CmMatroskaEmitter& emitter, uint64_t cues, uint64_t info, uint64_t tracks);
    void ThrowIfBreak();
    void ConnectNested(ImPlaybackSourceToolkit& source, bool withPrivacyMask);
    void DeleteNested(ImToolkit* toolkit);

    void InterleaveTracks(SmRun& run);
    bool IsVideoNext(const SmRun& run) const;
    bool WriteVideoData(SmRun& run);
    bool WriteAudioData(SmRun& run, size_t index);
    void WriteBlocks(SmRun& run, const ImData& item, uint64_t track, const CmAudioSource* audio);
    bool IsEstimationWindowOver(const SmRun& run, int64_t begin) const;
    void RaiseProgress(const SmRun& run, int64_t end);
    // CmAuthorizationError<3> for an item marked so.
    static void ThrowIfExportDisallowed(const ImData& item);
    void FetchNextData(ImPlaybackSourceToolkit*& source, ImData*& item);
    void ApplyPendingConfiguration(SmRun& run);

    std::string m_configuration;
    bool m_configured = false;
    std::atomic<bool> m_cancel{false};
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_break{false};
    std::atomic<bool> m_keepFile{true};
    std::atomic<uint64_t> m_progress{0};
    std::string m_file;
    NmTimeStamp::CmTimeStamp m_spanBegin;
    NmTimeStamp::CmTimeStamp m_spanEnd;
    bool m_forceTranscoding = false;
    NmThread::CmMutex m_sourceLock;
    ImToolkit* m_connectingSource = nullptr;
    bool m_estimationMode = false;
    uint64_t m_estimationWindow = 5000;
    std::vector<std::unique_ptr<CmAudioSource>> m_audioSources;
    std::unique_ptr<CmVideoTrack> m_videoTrack;
    configuration_list_t m_pendingConfiguration;
    std::atomic<bool> m_configurationPending{false};
    NmThread::CmCriticalSection m_pendingLock;
    std::unique_ptr<CmToolkitFactory> m_toolkitFactory;
    // The nested toolkits made and not yet given back.
    std::set<ImToolkit*> m_nested;
    bool m_removableMasksLifted = false;
    uint64_t m_nextAudioUid = 3;
};
} // namespace NmToolkit
