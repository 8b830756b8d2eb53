#pragma once

#include "Primitives/Thread/MessagePump.h"
#include "Toolkits/Framework/Core/LiveSourceToolkit.h"
#include "Toolkits/Framework/Core/PlaybackSourceToolkit.h"
#include "Toolkits/Framework/Core/ToolkitFactory.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

namespace NmToolkit
{
// Owns the audio toolkit's source and confines every call into it to one thread of its own:
// each operation runs on the wrapper's pump while the caller waits, and the caller receives what
// the source threw. Only Break reaches the source directly, so that it is not queued behind the
// blocking call it is meant to end. Positioned in recorded data, the wrapper fetches up to two
// records ahead so that the caller finds the next one waiting.
class CmSourceToolkitWrapper
{
public:
    // What a live read gave: the data object or why there is none.
    enum class EmLiveResult : uint64_t
    {
        Data = 0x49D3E64173F46FCC,
        EmptyData = 0x86DD76D995878241, // the source reported an object and handed none
        NoData = 0x8E4BA008F580E103,    // nothing within the time-out, or no live stream running
        InvalidArgument = 0xED2BB15D6B6B3787
    };
    struct SmLiveData
    {
        EmLiveResult result = EmLiveResult::NoData;
        std::shared_ptr<ImData> data;
    };

    // Builds the source from its complete configuration document. Not a source toolkit:
    // CmInvalidArgumentError<0> ("/toolkit/config/toolkit"), the toolkit deleted again; the
    // factory's errors pass.
    explicit CmSourceToolkitWrapper(const std::string& configuration);
    CmSourceToolkitWrapper(const CmSourceToolkitWrapper&) = delete;
    CmSourceToolkitWrapper& operator=(const CmSourceToolkitWrapper&) = delete;
    virtual ~CmSourceToolkitWrapper();

    // Connects within 5000 ms unless connected.
    void Connect();
    // Also forgets what was fetched ahead, as StartLiveStream and MoveTo do.
    void Disconnect();
    void StartLiveStream();
    void StopLiveStream();
    // Waits up to 1000 ms for the next live object; the source's other errors pass.
    SmLiveData GetLiveData();
    // Positions in recorded data and starts fetching ahead.
    ImPlaybackSourceToolkit::move_status_t MoveTo(int64_t time, ImPlaybackSourceToolkit::search_criteria_t criteria);
    // The oldest record fetched ahead, the caller owning it; status no data once the records are
    // used up or when not positioned.
    ImPlaybackSourceToolkit::get_data_status_t GetPlaybackDataAndMoveNext(ImData*& data);
    void UpdateConfiguration(const std::string& name, const std::string& value);
    void Break();

    bool IsConnected() const { return m_connected; }
    bool SupportsLive() const { return m_live != nullptr; }
    bool SupportsPlayback() const { return m_playback != nullptr; }

private:
    enum EmMode : uint32_t
    {
        Idle = 0,
        Live = 1,
        Positioned = 2
    };
    struct SmEntry
    {
        ImPlaybackSourceToolkit::get_data_status_t status;
        std::unique_ptr<ImData> data;
    };
    static constexpr uint32_t PrefetchCallId = 1;

    // Replaces a pending prefetch step by one due after `delay` milliseconds.
    void Prefetch(int64_t delay);
    // Pump only.
    void PrefetchStep();
    void EmptyQueue();

    std::atomic<uint32_t> m_mode{Idle};
    // Newest at the front, oldest at the back; pump only.
    std::deque<SmEntry> m_queue;
    NmThread::CmMessagePump m_pump;
    CmToolkitFactory m_factory;
    std::shared_ptr<ImSourceToolkit> m_source;
    ImLiveSourceToolkit* m_live = nullptr;
    ImPlaybackSourceToolkit* m_playback = nullptr;
    std::atomic<bool> m_connected{false};
};
} // namespace NmToolkit
