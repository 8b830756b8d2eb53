#pragma once

#include "Toolkits/Framework/Core/LiveSourceToolkit.h"
#include "Toolkits/Framework/Core/MediaData.h"
#include "Toolkits/Framework/Core/PlaybackSourceToolkit.h"
#include "Toolkits/Framework/Core/PrivacyMaskProperty.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// A recording that tests script item by item, behind the faces of a source toolkit, for what
// stands in front of sources (the playback cache, the video-data adapter, renderers, chains).
// Video items are handed out as media data over video stream packets (codec H.264, the frame
// time in the header, the frame's begin time as the 8-byte payload) with the neighbour
// properties; a group of pictures as a media data vector of such frames. Other kinds: audio and
// metadata stream packets, 8 by 8 grey images, live status reports and events. A live stream
// may be scripted too, step by step. Every call is logged.
namespace NmTestSupport
{
enum class EmScriptedKind
{
    VideoFrame,
    Audio,
    MetaData,
    Image,
    LiveStatus,
    Event
};

struct SmScriptedItem
{
    EmScriptedKind m_kind = EmScriptedKind::VideoFrame;
    int64_t m_begin = 0;
    int64_t m_end = 0;
    // Not empty: the item is a group of pictures with frames at these times, the first a key frame.
    std::vector<int64_t> m_frames;
    // An audio item: a group even without frames (an empty media data vector).
    bool m_group = false;
    // Begins a recorded stretch (MoveNextSequence, MovePreviousSequence); the first item always does.
    bool m_sequenceStart = false;
    // What the item reports instead of its true neighbours' begin times; 0 leaves the property out.
    std::optional<int64_t> m_reportedNext;
    std::optional<int64_t> m_reportedPrev;
    // Attached as "Privacy_Mask".
    std::shared_ptr<const NmToolkit::ImPrivacyMaskProperty> m_privacyMask;
    // A single video frame that decodes only after an earlier key frame.
    bool m_keyFrame = true;
    // Each attached as a boolean property set true ("Live_Preamble", "Has_Motion", ...).
    std::vector<std::string> m_flags;
    // Each attached as a double property of that value.
    std::vector<std::pair<std::string, double>> m_doubles;
    // Each attached as a 64-bit integer property of that value ("Sequence_Number").
    std::vector<std::pair<std::string, int64_t>> m_integers;
    // Each attached as a byte-array property holding those bytes ("Recorded_Signatures").
    std::vector<std::pair<std::string, std::vector<uint8_t>>> m_byteArrays;
    // A group's frames carry the group's properties too, as recorded packets do.
    bool m_framesShareProperties = false;
    // Not empty: the item was converted from this whole stream packet, which it carries as
    // "Orig_NonConv_Data_for_Signing" (an item of the same times).
    std::vector<uint8_t> m_unconverted;
    // An image's size and colour-matrix detail (color_subformat_t, video range by default); its
    // grey samples are (3 x + 5 y) mod 256.
    uint64_t m_width = 8;
    uint64_t m_height = 8;
    uint32_t m_subformat = 2;
    // A metadata packet's payload; empty: the begin time's eight bytes.
    std::string m_body;
    // Whole stream packets that the item carries in place of the synthetic one, one per frame of
    // a group (an audio group is a media data vector of audio packets); frames without one keep
    // the synthetic packet.
    std::vector<std::vector<uint8_t>> m_packets;
    // Written raw into the packet's codec field (bytes 6 and 7), whatever the value.
    std::optional<uint16_t> m_codec;
    // A group of pictures stored as the storage hands it out: its data a recorded block of this
    // type holding the frames' coded pictures one after another.
    std::optional<uint32_t> m_blockType;
};

// One step of a scripted live stream.
struct SmScriptedLiveStep
{
    enum class EmAction
    {
        Deliver,          // hands out the item
        Break,            // the call fails with CmBreakError<0>, as for a break meant for another caller
        Fail,             // the call fails with CmStreamError<0>
        Lost,             // the call fails with CmNotConnectedError<1>, as for a dropped connection
        ReportWithoutItem // the call reports an item and hands out none
    };

    EmAction m_action = EmAction::Deliver;
    SmScriptedItem m_item;
    // Deliver only: the item is ready from this wall-clock time (milliseconds since 1970); calls
    // before it wait for it within their time-out.
    std::optional<int64_t> m_readyAt;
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
// reads work whether connected or not, unless told otherwise. Break marks the source: the next
// live read fails with CmBreakError<0>, and one that waits ends so; Connect and the start and
// stop of a live stream clear the mark. Safe from any thread.
class CmScriptedPlaybackSource : public NmToolkit::ImPlaybackSourceToolkit
{
public:
    enum class EmFailure
    {
        ToolkitError,   // CmStreamError<0>
        PrimitiveError, // NmError::CmError
        Unreachable,    // CmNotConnectedError<0>
        Unauthorized,   // CmAuthorizationError<0>
        Break           // CmBreakError<0>, as for a break meant for another caller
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
    // The next `count` calls of the operation ("MoveTo", "GetData", ...) throw after they are
    // logged.
    void FailNext(const std::string& operation, EmFailure failure = EmFailure::ToolkitError, size_t count = 1);
    // Calls of the operation, once logged, wait until ReleaseCalls.
    void HoldCalls(const std::string& operation);
    void ReleaseCalls();
    // Waits in real time until a call is held; false when the time ran out.
    bool WaitUntilHeld(unsigned realMilliseconds = 10'000) const;
    // From now on moves, reads and live calls fail with CmNotConnectedError<1> while not connected.
    void RequireConnection();
    // Each call, as logged, also goes to the observer (which must not call back).
    void SetCallObserver(std::function<void(const std::string&)> observer);
    // Live data comes from these steps in order; once they are used up a live read waits for its
    // time-out or a break. Without a live script live data is a new item of the recording's
    // first item.
    void SetLiveScript(std::vector<SmScriptedLiveStep> steps);

    // The calls, oldest first, as "MoveTo(1000,2)", "MoveNext", "GetData", "Connect",
    // "GetLiveData(100)" (with its time-out), ...;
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

    // The live face's operations, for the classes that have it.
    void StartLive();
    void UpdateLiveSelection();
    void StopLive();
    bool GetLive(NmToolkit::ImData*& data, int64_t timeout);

protected:
    // Logs the call, then fails or waits as told.
    void Call(const std::string& call);
    void CheckConnection() const;
    // A new item for the recording's item at `index`; null for none, or for one without data.
    NmToolkit::ImData* MakeItem(const std::optional<size_t>& index) const;
    // A new item for a scripted item with these neighbour times (0: none).
    NmToolkit::ImData* BuildItem(const SmScriptedItem& item, int64_t next, int64_t previous) const;
    std::shared_ptr<SmState> m_state;
};

// Both faces over one connection.
class CmScriptedRecordingSource : public CmScriptedPlaybackSource, public NmToolkit::ImLiveSourceToolkit
{
public:
    using CmScriptedPlaybackSource::CmScriptedPlaybackSource;

    void StartLiveStream(NmToolkit::stream_selection_t) override { StartLive(); }
    void UpdateLiveStreamSelection(NmToolkit::stream_selection_t) override { UpdateLiveSelection(); }
    void StopLiveStream() override { StopLive(); }
    bool GetLiveData(NmToolkit::ImData*& data, int64_t timeout) override { return GetLive(data, timeout); }
};

// The live face alone, over a scripted source that keeps the script and the log.
class CmScriptedLiveSource : public NmToolkit::ImLiveSourceToolkit
{
public:
    explicit CmScriptedLiveSource(std::vector<SmScriptedItem> recording = {});

    CmScriptedPlaybackSource& Script() { return m_source; }

    void Break() override { m_source.Break(); }
    void Connect(const NmToolkit::property_names_t& requested, NmToolkit::property_names_t& delivered,
                 int64_t timeout) override
    {
        m_source.Connect(requested, delivered, timeout);
    }
    void Connect(int64_t timeout) override { m_source.Connect(timeout); }
    void Disconnect() override { m_source.Disconnect(); }
    void UpdateConfiguration(const NmToolkit::configuration_list_t& settings) override
    {
        m_source.UpdateConfiguration(settings);
    }
    void UpdateConfiguration(const std::string& name, const std::string& value) override
    {
        m_source.UpdateConfiguration(name, value);
    }
    void StartLiveStream(NmToolkit::stream_selection_t) override { m_source.StartLive(); }
    void UpdateLiveStreamSelection(NmToolkit::stream_selection_t) override { m_source.UpdateLiveSelection(); }
    void StopLiveStream() override { m_source.StopLive(); }
    bool GetLiveData(NmToolkit::ImData*& data, int64_t timeout) override { return m_source.GetLive(data, timeout); }

private:
    CmScriptedPlaybackSource m_source;
};
} // namespace NmTestSupport
