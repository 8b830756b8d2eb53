#pragma once

#include "Toolkits/Framework/LiveSourceToolkit.h"
#include "Toolkits/Framework/MediaData.h"
#include "Toolkits/Framework/PlaybackSourceToolkit.h"
#include "Toolkits/Framework/PrivacyMaskProperty.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// A recording that tests script item by item, behind the faces of a source toolkit, for what
// stands in front of sources (the playback cache, the video-data adapter, renderers, chains).
// Items are handed out as media data over video stream packets (codec H.264, the frame time in
// the header, the frame's begin time as the 8-byte payload) with the neighbour properties; a
// group of pictures as a media data vector of such frames. Every call is logged.
namespace NmTestSupport
{
struct SmScriptedItem
{
    int64_t m_begin = 0;
    int64_t m_end = 0;
    // Not empty: the item is a group of pictures with frames at these times, the first a key frame.
    std::vector<int64_t> m_frames;
    // Begins a recorded stretch (MoveNextSequence, MovePreviousSequence); the first item always does.
    bool m_sequenceStart = false;
    // What the item reports instead of its true neighbours' begin times; 0 leaves the property out.
    std::optional<int64_t> m_reportedNext;
    std::optional<int64_t> m_reportedPrev;
    // Attached as "Privacy_Mask".
    std::shared_ptr<const NmToolkit::ImPrivacyMaskProperty> m_privacyMask;
};

// Single frames `spacing` apart, each beginning and ending at its time.
std::vector<SmScriptedItem> ScriptedFrames(int64_t first, int64_t spacing, size_t count);
// Groups of `frames` frames `spacing` apart, each ending at its last frame; the next group begins
// `spacing` after it.
std::vector<SmScriptedItem> ScriptedGroups(int64_t first, int64_t spacing, size_t frames, size_t count);

// The playback face alone. The cursor moves as the search criteria say, with items sorted by
// begin time and ending before the next begins: the last item that ends before t, the last that
// begins at or before t, the first that begins after t, the first that ends at or after t, the
// one containing t or else the nearest (the earlier on equal distance). No item in the asked
// direction gives move_status_no_data and puts the cursor on the first or last item. Moves and
// reads work whether connected or not. Safe from any thread.
class CmScriptedPlaybackSource : public NmToolkit::ImPlaybackSourceToolkit
{
public:
    enum class EmFailure
    {
        ToolkitError,  // CmStreamError<0>
        PrimitiveError // NmError::CmError
    };

    explicit CmScriptedPlaybackSource(std::vector<SmScriptedItem> recording = {});
    ~CmScriptedPlaybackSource() override;

    void Break() override;
    // Delivers the requested names that it supports (both neighbour times unless told otherwise).
    void Connect(const NmToolkit::property_names_t& requested, NmToolkit::property_names_t& delivered,
                 int64_t timeout) override;
    void Connect(int64_t timeout) override;
    void Disconnect() override;
    void UpdateConfiguration(const NmToolkit::configuration_list_t& settings) override;
    void UpdateConfiguration(const std::string& name, const std::string& value) override;

    void UpdatePlaybackStreamSelection(NmToolkit::stream_selection_t selection) override;
    move_status_t MoveFirst() override;
    move_status_t MoveLast() override;
    move_status_t MoveNext() override;
    move_status_t MovePrevious() override;
    move_status_t MoveNextSequence() override;
    move_status_t MovePreviousSequence() override;
    // An unknown criterion: CmInvalidArgumentError<1> ("searchCriteria").
    move_status_t MoveTo(int64_t time, search_criteria_t criteria) override;
    get_data_status_t GetData(NmToolkit::ImData*& data) override;

    // The recording grows, or loses an item (which its neighbours may still report).
    void Append(const SmScriptedItem& item);
    void Remove(int64_t begin);
    void SetSupportedProperties(const NmToolkit::property_names_t& names);
    // GetData finds nothing on the item, as when it was deleted after the move.
    void SetWithoutData(int64_t begin);
    // The next call of the operation ("MoveTo", "GetData", ...) throws after it is logged.
    void FailNext(const std::string& operation, EmFailure failure = EmFailure::ToolkitError);
    // Calls of the operation, once logged, wait until ReleaseCalls.
    void HoldCalls(const std::string& operation);
    void ReleaseCalls();
    // Waits in real time until a call is held; false when the time ran out.
    bool WaitUntilHeld(unsigned realMilliseconds = 10'000) const;

    // The calls, oldest first, as "MoveTo(1000,2)", "MoveNext", "GetData", "Connect", ...;
    // TakeCalls also forgets them.
    std::vector<std::string> GetCalls() const;
    std::vector<std::string> TakeCalls();
    // Waits in real time until `call` has been logged `count` times since the last TakeCalls.
    bool WaitForCall(const std::string& call, size_t count = 1, unsigned realMilliseconds = 10'000) const;
    // How often a neighbour property of the items handed out for `begin` was looked up; a reader
    // does that while it takes the item in.
    size_t GetNeighbourReads(int64_t begin) const;
    bool WaitForNeighbourReads(int64_t begin, size_t count, unsigned realMilliseconds = 10'000) const;
    // Items handed out so far.
    uint64_t GetItemsHandedOut() const;
    // The begin time of the item under the cursor; 0 when it stands on none.
    int64_t GetCursor() const;

    struct SmState;

protected:
    // Logs the call, then fails or waits as told.
    void Call(const std::string& call);
    // A new item for the recording's item at `index`; null for none, or for one without data.
    NmToolkit::ImMediaData* MakeItem(const std::optional<size_t>& index) const;
    std::shared_ptr<SmState> m_state;
};

// Both faces over one connection. Live data is a new item of the recording's first item.
class CmScriptedRecordingSource : public CmScriptedPlaybackSource, public NmToolkit::ImLiveSourceToolkit
{
public:
    using CmScriptedPlaybackSource::CmScriptedPlaybackSource;

    void StartLiveStream(NmToolkit::stream_selection_t selection) override;
    void UpdateLiveStreamSelection(NmToolkit::stream_selection_t selection) override;
    void StopLiveStream() override;
    bool GetLiveData(NmToolkit::ImData*& data, int64_t timeout) override;
};
} // namespace NmTestSupport
