/*
 * Plays a scripted list of items as a recording and live source for tests, with no device or
 * server behind it. The connect, move, read and live operations start in Call, which logs them,
 * may block them and may throw a planned failure. Moves then place a cursor in the recording, and
 * GetData turns the item under it into a toolkit object through MakeItem and BuildItem. Live reads
 * take their items from a separate timed script, or from the start of the recording when no script
 * was set. The state sits in one shared object behind a plain mutex, so a method must finish Call
 * and CheckConnection before it takes the lock itself.
 */
#include "TestSupport/ScriptedRecordingSource.h"

#include "Platform/Clock/Clock.h"
#include "Primitives/Common/Error.h"
#include "Primitives/Common/Location.h"
#include "Primitives/GenericByteData/GenericAudioStreamDataPacket.h"
#include "Primitives/GenericByteData/GenericMetaDataStreamPacket.h"
#include "Primitives/GenericByteData/GenericVideoByteDataBlock.h"
#include "Primitives/GenericByteData/GenericVideoStreamDataPacket.h"
#include "Primitives/GenericByteData/PacketTypes.h"
#include "Primitives/Thread/Condition.h"
#include "Toolkits/Framework/Core/ByteArrayProperty.h"
#include "Toolkits/Framework/Core/DataProperty.h"
#include "Toolkits/Framework/Core/MediaDataVector.h"
#include "Toolkits/Framework/Core/MediaData_NEW.h"
#include "Toolkits/Framework/Core/PlainProperties.h"
#include "Toolkits/Framework/Core/PropertyNames.h"
#include "Toolkits/Framework/Core/PropertySet.h"
#include "Toolkits/Framework/Core/ToolkitErrors.h"
#include "Toolkits/Framework/DataItems/EventData.h"
#include "Toolkits/Framework/DataItems/ImageData.h"
#include "Toolkits/Framework/DataItems/LiveStatusData.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <utility>

namespace NmTestSupport
{
using namespace NmToolkit;
using NmTimeStamp::CmTimeStamp;

// Held by shared pointer so that the property sets of delivered items can refer to it weakly: an
// item may outlive the source, and its look-ups then go uncounted.
struct CmScriptedPlaybackSource::SmState
{
    // Not recursive. Call, CheckConnection, MakeItem and the counting property set all take it, so
    // none of them may run while the same thread holds it.
    mutable std::mutex lock;
    // Signalled when a call is logged, held or released and when a neighbour time is read. The
    // waits on it run on real time, as they use the standard condition variable.
    mutable std::condition_variable changed;
    std::vector<SmScriptedItem> recording;
    // Index into `recording`, unset until a move has placed it. Remove has to shift it, because it
    // counts positions and not times.
    std::optional<size_t> cursor;
    property_names_t supported{NmPropertyName::NextBeginTime, NmPropertyName::PrevBeginTime};
    std::vector<std::string> calls;
    std::map<std::string, std::pair<EmFailure, size_t>> failures; // kind, calls left
    // Name of the operation whose calls block, without its arguments. There is room for one name,
    // so a new hold replaces the one before.
    std::string held;
    // Number of threads blocked in Call at this moment, which WaitUntilHeld watches.
    size_t holding = 0;
    // Keyed by the item's begin time, so repeated deliveries of one item add to the same count.
    std::map<int64_t, size_t> neighbourReads;
    std::vector<int64_t> withoutData;
    // Counted in MakeItem. Scripted live items go straight to BuildItem and do not show up here.
    uint64_t handedOut = 0;
    std::function<void(const std::string&)> observer;
    bool requireConnection = false;
    bool connected = false;
    // A break waiting to be reported. The live read that throws it clears it, so one Break ends
    // one read; connecting, starting and stopping live also drop it.
    bool breakMarked = false;
    // Tells an empty script from none at all: with an empty script a live read waits, without a
    // script it delivers the first recorded item.
    bool liveScripted = false;
    std::deque<SmScriptedLiveStep> live;
    // Wakes a waiting live read: a break, a new script. Waits on it follow the clock in use.
    NmThread::CmCondition liveChanged{false, true};
};

namespace
{
using SmState = CmScriptedPlaybackSource::SmState;

// The item's properties, counting the look-ups of the neighbour times.
class CmCountingPropertySet final : public CmPropertySet
{
public:
    CmCountingPropertySet(std::weak_ptr<SmState> state, int64_t begin)
        : m_state(std::move(state))
        , m_begin(begin)
    {
    }

    // Counting starts once the set is filled.
    void Seal() { m_sealed = true; }

    // Takes the state's lock for the two neighbour names, so an item must not be asked for them by
    // a thread that already holds that lock.
    ImProperty* GetProperty(const std::string& name) const override
    {
        if (m_sealed && (name == NmPropertyName::NextBeginTime || name == NmPropertyName::PrevBeginTime))
            if (const std::shared_ptr<SmState> state = m_state.lock())
            {
                {
                    const std::lock_guard<std::mutex> guard(state->lock);
                    ++state->neighbourReads[m_begin];
                }
                // Sent after the lock is released, so a thread woken in WaitForNeighbourReads does
                // not run straight into a locked mutex.
                state->changed.notify_all();
            }
        return CmPropertySet::GetProperty(name);
    }

private:
    std::weak_ptr<SmState> m_state;
    int64_t m_begin;
    bool m_sealed = false;
};

// A group of pictures; clones share the frames and the properties.
class CmScriptedGroup final : public ImMediaDataVector
{
public:
    // `block`, when given, is the group's data: a recorded block whose header is `headerLength` long.
    CmScriptedGroup(std::shared_ptr<const std::vector<std::unique_ptr<ImMediaData>>> frames,
                    std::shared_ptr<const ImPropertySet> properties, int64_t begin, int64_t end,
                    std::shared_ptr<const std::vector<uint8_t>> block = {}, uint64_t headerLength = 0)
        : m_frames(std::move(frames))
        , m_properties(std::move(properties))
        , m_begin(begin)
        , m_end(end)
        , m_block(std::move(block))
        , m_headerLength(headerLength)
    {
    }

    int64_t GetBeginTimeStamp() const override { return m_begin; }
    int64_t GetEndTimeStamp() const override { return m_end; }
    // A group without a block reports size 0 and a null pointer; its content is then reachable
    // through GetMediaData alone.
    uint64_t GetDataSize() const override { return m_block ? m_block->size() : 0; }
    const uint8_t* GetDataPointer() const override { return m_block ? m_block->data() : nullptr; }
    ImProperty* GetProperty(const std::string& name) const override { return m_properties->GetProperty(name); }
    // The copy constructor copies the shared pointers, so a clone is cheap and keeps the frames
    // alive after the first group is deleted. The caller owns the clone.
    ImData* Clone() const override { return new CmScriptedGroup(*this); }
    // The body is the block without its header: a block of 120 bytes with a header of 32 gives a
    // body of 88 bytes, starting at offset 32.
    uint64_t GetMediaBodySize() const override { return m_block ? m_block->size() - m_headerLength : 0; }
    const uint8_t* GetMediaBodyPointer() const override { return m_block ? m_block->data() + m_headerLength : nullptr; }
    // The pointers stay owned by the group. They are valid as long as this group or a clone of it
    // exists, and the caller must not delete them.
    std::vector<ImMediaData*> GetMediaData() const override
    {
        std::vector<ImMediaData*> frames;
        for (const auto& frame : *m_frames)
            frames.push_back(frame.get());
        return frames;
    }

private:
    std::shared_ptr<const std::vector<std::unique_ptr<ImMediaData>>> m_frames;
    std::shared_ptr<const ImPropertySet> m_properties;
    int64_t m_begin;
    int64_t m_end;
    std::shared_ptr<const std::vector<uint8_t>> m_block;
    uint64_t m_headerLength;
};

// A recorded block of `type` holding the frames' coded pictures one after another, its times
// those of the first and the last frame.
std::shared_ptr<const std::vector<uint8_t>> GroupBlock(const std::vector<std::unique_ptr<ImMediaData>>& frames,
                                                       uint32_t type, uint64_t& headerLength)
{
    // The payload is gathered first because the block has to be allocated with its final size.
    std::vector<uint8_t> payload;
    for (const auto& frame : frames)
        payload.insert(payload.end(), frame->GetMediaBodyPointer(),
                       frame->GetMediaBodyPointer() + frame->GetMediaBodySize());
    // Needs at least one frame, since the block's times come from the first and last. BuildItem
    // calls this for a non-empty frame list.
    NmGenericByteData::CmGenericVideoByteDataBlock block(true);
    // Allocation comes first in the chain, as the later setters write into the allocated block.
    // The first refusal stops the chain and becomes an exception that names the type.
    if (!block.Allocate(payload.size()) || !block.SetType(type) ||
        !block.SetImageCount(static_cast<uint16_t>(frames.size())) ||
        !block.SetBeginTime(NmTimeStamp::CmTimeStamp(frames.front()->GetBeginTimeStamp())) ||
        !block.SetEndTime(NmTimeStamp::CmTimeStamp(frames.back()->GetBeginTimeStamp())) ||
        !block.SetEndTimeExclusive(false))
        throw NmError::CmError(QM_LOCATION, "Block type " + std::to_string(type) + " does not take the group!");
    std::copy(payload.begin(), payload.end(), block.GetPayload());
    // The header size is derived and not assumed, since it depends on the block format: whatever
    // the block holds beyond the payload is header.
    headerLength = block.GetSize() - payload.size();
    // The bytes are copied into a vector because `block` ends with this function while the group
    // goes on using them.
    return std::make_shared<const std::vector<uint8_t>>(block.GetBuffer(), block.GetBuffer() + block.GetSize());
}

// The coded picture is simply the eight bytes of the frame's time, so a test can tell from the
// payload which frame it received.
std::unique_ptr<ImMediaData> Frame(int64_t time, int64_t end, int64_t groupBegin, bool keyFrame, ImPropertySet* set)
{
    auto* packet = new NmGenericByteData::CmGenericVideoStreamDataPacket(true);
    // `bytes` takes ownership at once, so the packet is released if a later step throws. `packet`
    // stays usable for the setters.
    const CmMediaData_NEW::byte_data_ptr_t bytes(packet);
    packet->Allocate(sizeof time);
    packet->SetCodec(10);
    packet->SetKeyFrame(keyFrame);
    packet->SetSequenceBeginTime(CmTimeStamp(groupBegin));
    packet->SetFrameTime(CmTimeStamp(time));
    packet->SetPayload(&time, sizeof time);
    // The body pointer leads into the packet's own buffer, which is why the item is given `bytes`
    // along with it.
    return std::make_unique<CmMediaData_NEW>(bytes, packet->GetPayload(), packet->GetPayloadSize(),
                                             CmMediaData_NEW::property_set_ptr_t(set), CmTimeStamp(time),
                                             CmTimeStamp(end));
}

// Takes over `packet` and `set`. The payload is the eight bytes of the begin time. The caller may
// go on using its packet pointer while the returned item lives, which AudioItem and MetaDataItem
// do to set the remaining fields.
template <class Packet>
NmToolkit::ImMediaData* StreamPacketItem(Packet* packet, int64_t begin, int64_t end, ImPropertySet* set)
{
    const CmMediaData_NEW::byte_data_ptr_t bytes(packet);
    packet->Allocate(sizeof begin);
    packet->SetTimeStamp(CmTimeStamp(begin));
    packet->SetPayload(&begin, sizeof begin);
    return new CmMediaData_NEW(bytes, packet->GetPayload(), packet->GetPayloadSize(),
                               CmMediaData_NEW::property_set_ptr_t(set), CmTimeStamp(begin), CmTimeStamp(end));
}

// The packet's codec field, whatever the packet's kind (bytes 6 and 7, big-endian).
void WriteCodec(NmGenericByteData::CmGenericByteData& bytes, const std::optional<uint16_t>& codec)
{
    // Without a codec the bytes stay as they are. A buffer under 8 bytes does not reach the end of
    // the field and is left alone too.
    if (!codec || bytes.GetBuffer() == nullptr || bytes.GetSize() < 8)
        return;
    // High byte first: codec 258 is stored as 1 and 2, codec 10 as 0 and 10.
    bytes.GetBuffer()[6] = static_cast<uint8_t>(*codec >> 8);
    bytes.GetBuffer()[7] = static_cast<uint8_t>(*codec & 0xFF);
}

// The bytes after the packet's own header: a stream packet's header is longer than the generic
// one, and its fields (a sequence number 0 reads as a start code) are no part of the picture.
template <class Packet> std::pair<const uint8_t*, uint64_t> PayloadAs(const NmGenericByteData::CmGenericByteData& bytes)
{
    // `packet` is gone when the caller uses the result, so the returned pointer has to lead into
    // the buffer of `bytes`, and `bytes` must outlive it.
    const Packet packet(bytes.GetBuffer(), bytes.GetSize());
    return {packet.GetPayload(), packet.GetPayloadSize()};
}

// The packet's own type field decides how long the header is. Types without a case here are read
// with the generic header.
std::pair<const uint8_t*, uint64_t> Body(const NmGenericByteData::CmGenericByteData& bytes)
{
    switch (bytes.GetType())
    {
    case NmGenericByteData::kVideoStreamPacketType:
        return PayloadAs<NmGenericByteData::CmGenericVideoStreamDataPacket>(bytes);
    case NmGenericByteData::kAudioStreamPacketType:
        return PayloadAs<NmGenericByteData::CmGenericAudioStreamDataPacket>(bytes);
    case NmGenericByteData::kMetaDataStreamPacketType:
        return PayloadAs<NmGenericByteData::CmGenericMetaDataStreamPacket>(bytes);
    default: return {bytes.GetPayload(), bytes.GetPayloadSize()};
    }
}

// An item over its own copy of a whole stream packet, as a file holds it; its body is the payload.
NmToolkit::ImMediaData* PacketItem(const std::vector<uint8_t>& packet, const std::optional<uint16_t>& codec,
                                   int64_t begin, int64_t end, ImPropertySet* set)
{
    // `view` lies over the caller's vector; the item is built on the copy made from it in the next
    // step.
    const NmGenericByteData::CmGenericByteData view(packet.data(), packet.size());
    const CmMediaData_NEW::byte_data_ptr_t bytes(new NmGenericByteData::CmGenericByteData(view));
    // Written into the copy, so the scripted packet keeps its codec and can be delivered again.
    // Without a codec override the recorded one stays.
    WriteCodec(*bytes, codec);
    const auto [body, bodySize] = Body(*bytes);
    return new CmMediaData_NEW(bytes, body, bodySize, CmMediaData_NEW::property_set_ptr_t(set), CmTimeStamp(begin),
                               CmTimeStamp(end));
}

NmToolkit::ImMediaData* AudioItem(int64_t begin, int64_t end, const std::optional<uint16_t>& codec, ImPropertySet* set)
{
    auto* packet = new NmGenericByteData::CmGenericAudioStreamDataPacket(true);
    // The packet must be allocated before its codec can be set, so the item is built first and the
    // header completed afterwards through `packet`.
    NmToolkit::ImMediaData* item = StreamPacketItem(packet, begin, end, set);
    packet->SetCodec(1);
    // Comes after the default codec so that a scripted one replaces it.
    WriteCodec(*packet, codec);
    return item;
}

NmToolkit::ImMediaData* MetaDataItem(int64_t begin, int64_t end, const std::string& body, ImPropertySet* set)
{
    auto* packet = new NmGenericByteData::CmGenericMetaDataStreamPacket();
    packet->SetReleaseOnDestroy(true);
    // Without a scripted body the payload is the begin time, as for the other stream packets.
    if (body.empty())
    {
        NmToolkit::ImMediaData* item = StreamPacketItem(packet, begin, end, set);
        packet->SetMetaDataKind(1);
        return item;
    }
    const CmMediaData_NEW::byte_data_ptr_t bytes(packet);
    packet->Allocate(body.size());
    packet->SetTimeStamp(CmTimeStamp(begin));
    // The text goes in without a terminating zero; the payload size is its length.
    packet->SetPayload(body.data(), body.size());
    packet->SetMetaDataKind(1);
    return new CmMediaData_NEW(bytes, packet->GetPayload(), packet->GetPayloadSize(),
                               CmMediaData_NEW::property_set_ptr_t(set), CmTimeStamp(begin), CmTimeStamp(end));
}

// Borrows `set`, unlike the packet helpers, which take theirs over. The caller's set is still its
// own afterwards.
NmToolkit::ImData* ImageItem(int64_t begin, const SmScriptedItem& item, const CmPropertySet& set)
{
    NmMediaProcessing::CmImage image;
    const uint64_t width = item.m_width;
    const uint64_t height = item.m_height;
    image.AllocateWithDefaultAlignment(width, height, NmMediaProcessing::Gray);
    auto& plane = image.Allocator().GetWriteablePlane(0);
    // Fills a repeatable pattern that differs along both axes, so swapped or shifted pixels show
    // up. Pixel x = 100, y = 10 gets 300 + 50 = 350, cut to 94. Rows are addressed through the
    // stride, which alignment can make larger than the width.
    for (uint64_t y = 0; y < height; ++y)
        for (uint64_t x = 0; x < width; ++x)
            plane.GetData()[y * plane.GetRowStride() + x] = static_cast<uint8_t>((3 * x + 5 * y) & 0xFF);
    image.GetAttributes().m_timeStamp = CmTimeStamp(begin);
    image.GetAttributes().m_subColorFormat = static_cast<NmMediaProcessing::color_subformat_t>(item.m_subformat);
    return new CmImageData(image, set);
}

NmToolkit::ImData* LiveStatusItem(int64_t time)
{
    return new CmLiveStatusData("<livepackage><status><statustime>" + std::to_string(time) +
                                "</statustime><statusitem><id>1</id><value>1</value></statusitem></status>"
                                "</livepackage>");
}

// The text under which a move is logged, such as "MoveTo(1000,2)" for time 1000 and criterion
// value 2. WaitForCall compares whole texts, so a change here breaks such waits.
std::string CriterionText(int64_t time, uint32_t criterion)
{
    return "MoveTo(" + std::to_string(time) + "," + std::to_string(criterion) + ")";
}
} // namespace

// Each item is a single instant. First 1000, spacing 40 and count 3 give items at 1000, 1040 and
// 1080.
std::vector<SmScriptedItem> ScriptedFrames(int64_t first, int64_t spacing, size_t count)
{
    std::vector<SmScriptedItem> items(count);
    for (size_t i = 0; i < count; ++i)
        items[i].m_begin = items[i].m_end = first + static_cast<int64_t>(i) * spacing;
    return items;
}

// The time runs on across groups. First 1000, spacing 40, three frames and two groups give 1000,
// 1040, 1080 and then 1120, 1160, 1200; the first group ends at 1080, its last frame's time.
// `frames` must be at least 1, as the end is read from the last frame.
std::vector<SmScriptedItem> ScriptedGroups(int64_t first, int64_t spacing, size_t frames, size_t count)
{
    std::vector<SmScriptedItem> items(count);
    int64_t time = first;
    for (SmScriptedItem& item : items)
    {
        item.m_begin = time;
        for (size_t i = 0; i < frames; ++i, time += spacing)
            item.m_frames.push_back(time);
        item.m_end = item.m_frames.back();
    }
    return items;
}

CmScriptedPlaybackSource::CmScriptedPlaybackSource(std::vector<SmScriptedItem> recording)
    : m_state(std::make_shared<SmState>())
{
    m_state->recording = std::move(recording);
}

CmScriptedPlaybackSource::~CmScriptedPlaybackSource() = default;

// Common entry of the operations: logs the call, tells the observer, blocks while the operation is
// held and then throws a planned failure, in that order. A failure planned during a hold therefore
// still hits the held call.
void CmScriptedPlaybackSource::Call(const std::string& call)
{
    std::unique_lock<std::mutex> guard(m_state->lock);
    m_state->calls.push_back(call);
    // The observer runs with the lock held, so it must not call a method of this source that locks
    // the state.
    if (m_state->observer)
        m_state->observer(call);
    // Holds and failures go by the name before the bracket: "MoveTo(1000,2)" gives "MoveTo". A
    // text without a bracket is used whole.
    const std::string operation = call.substr(0, call.find('('));
    if (operation == m_state->held)
    {
        ++m_state->holding;
        // Wakes WaitUntilHeld, and also WaitForCall, since the call is already logged although it
        // has not gone on.
        m_state->changed.notify_all();
        // The wait gives up the lock, so other threads can use the source while this call is held.
        m_state->changed.wait(guard, [&] { return m_state->held != operation; });
        --m_state->holding;
    }
    m_state->changed.notify_all();
    const auto failure = m_state->failures.find(operation);
    if (failure == m_state->failures.end())
        return;
    const EmFailure kind = failure->second.first;
    // With a count of 2, two calls fail and the third goes through. The kind is copied beforehand
    // because the entry may be erased here.
    if (--failure->second.second == 0)
        m_state->failures.erase(failure);
    switch (kind)
    {
    case EmFailure::ToolkitError: throw CmStreamError<0>("scripted failure of " + operation);
    case EmFailure::Unreachable: throw CmNotConnectedError<0>("scripted failure of " + operation);
    case EmFailure::Unauthorized: throw CmAuthorizationError<0>("scripted", "scripted failure of " + operation);
    case EmFailure::Break: throw CmBreakError<0>("scripted failure of " + operation);
    // Leaves the switch for the general error thrown after it, which does not belong to the
    // toolkit's own error types.
    case EmFailure::PrimitiveError: break;
    }
    throw NmError::CmError(QM_LOCATION, "scripted failure of " + operation);
}

// Has an effect once RequireConnection was called. It runs after Call, so an attempt made without
// a connection is still in the log.
void CmScriptedPlaybackSource::CheckConnection() const
{
    const std::lock_guard<std::mutex> guard(m_state->lock);
    if (m_state->requireConnection && !m_state->connected)
        throw CmNotConnectedError<1>();
}

void CmScriptedPlaybackSource::Break()
{
    Call("Break");
    {
        const std::lock_guard<std::mutex> guard(m_state->lock);
        // Set before the signal, so a live read that wakes up finds the mark. A planned failure of
        // "Break" throws earlier and leaves no mark.
        m_state->breakMarked = true;
    }
    m_state->liveChanged.Set();
}

void CmScriptedPlaybackSource::Connect(const property_names_t& requested, property_names_t& delivered, int64_t)
{
    Call("Connect");
    const std::lock_guard<std::mutex> guard(m_state->lock);
    // Reports the requested names that are supported. Names already in `delivered` are kept.
    for (const std::string& name : requested)
        if (m_state->supported.count(name) != 0)
            delivered.insert(name);
    // Reached when Call did not throw, so a failed connect leaves the connection state as it was.
    m_state->connected = true;
    m_state->breakMarked = false;
}

void CmScriptedPlaybackSource::Connect(int64_t)
{
    // Logged under the same name as the other overload, so a hold or failure set for "Connect"
    // applies to both.
    Call("Connect");
    const std::lock_guard<std::mutex> guard(m_state->lock);
    m_state->connected = true;
    m_state->breakMarked = false;
}

void CmScriptedPlaybackSource::Disconnect()
{
    Call("Disconnect");
    const std::lock_guard<std::mutex> guard(m_state->lock);
    m_state->connected = false;
}

void CmScriptedPlaybackSource::UpdateConfiguration(const configuration_list_t& settings)
{
    // One logged call per setting. A failure planned for the operation stops the loop, and the
    // remaining settings are not logged.
    for (const auto& [name, value] : settings)
        UpdateConfiguration(name, value);
}

void CmScriptedPlaybackSource::UpdateConfiguration(const std::string& name, const std::string& value)
{
    Call("UpdateConfiguration(" + name + "=" + value + ")");
}

void CmScriptedPlaybackSource::UpdatePlaybackStreamSelection(stream_selection_t)
{
    Call("UpdatePlaybackStreamSelection");
}

ImPlaybackSourceToolkit::move_status_t CmScriptedPlaybackSource::MoveFirst()
{
    Call("MoveFirst");
    CheckConnection();
    const std::lock_guard<std::mutex> guard(m_state->lock);
    // An empty recording leaves the cursor as it was.
    if (m_state->recording.empty())
        return move_status_no_data;
    m_state->cursor = 0;
    return move_status_ok;
}

ImPlaybackSourceToolkit::move_status_t CmScriptedPlaybackSource::MoveLast()
{
    Call("MoveLast");
    CheckConnection();
    const std::lock_guard<std::mutex> guard(m_state->lock);
    if (m_state->recording.empty())
        return move_status_no_data;
    m_state->cursor = m_state->recording.size() - 1;
    return move_status_ok;
}

ImPlaybackSourceToolkit::move_status_t CmScriptedPlaybackSource::MoveNext()
{
    Call("MoveNext");
    CheckConnection();
    const std::lock_guard<std::mutex> guard(m_state->lock);
    // Adding 1 to the cursor, in place of subtracting 1 from the size, keeps the test right for an
    // empty recording, where the subtraction would wrap around. At the last item the cursor stays
    // put.
    if (!m_state->cursor || *m_state->cursor + 1 >= m_state->recording.size())
        return move_status_no_data;
    ++*m_state->cursor;
    return move_status_ok;
}

ImPlaybackSourceToolkit::move_status_t CmScriptedPlaybackSource::MovePrevious()
{
    Call("MovePrevious");
    CheckConnection();
    const std::lock_guard<std::mutex> guard(m_state->lock);
    if (!m_state->cursor || *m_state->cursor == 0)
        return move_status_no_data;
    --*m_state->cursor;
    return move_status_ok;
}

ImPlaybackSourceToolkit::move_status_t CmScriptedPlaybackSource::MoveNextSequence()
{
    Call("MoveNextSequence");
    CheckConnection();
    const std::lock_guard<std::mutex> guard(m_state->lock);
    if (!m_state->cursor)
        return move_status_no_data;
    // Starts behind the current item, so a cursor already on a sequence start moves on to the next
    // one. If none follows, the cursor stays.
    for (size_t i = *m_state->cursor + 1; i < m_state->recording.size(); ++i)
        if (m_state->recording[i].m_sequenceStart)
        {
            m_state->cursor = i;
            return move_status_ok;
        }
    return move_status_no_data;
}

ImPlaybackSourceToolkit::move_status_t CmScriptedPlaybackSource::MovePreviousSequence()
{
    Call("MovePreviousSequence");
    CheckConnection();
    const std::lock_guard<std::mutex> guard(m_state->lock);
    if (!m_state->cursor)
        return move_status_no_data;
    // Walks back to the start of the sequence that holds `index`. Index 0 counts as a start even
    // when it is not marked.
    const auto startOf = [&](size_t index)
    {
        while (index > 0 && !m_state->recording[index].m_sequenceStart)
            --index;
        return index;
    };
    const size_t current = startOf(*m_state->cursor);
    if (current == 0)
        return move_status_no_data;
    // The item before the current start belongs to the previous sequence. With starts at 0, 3 and
    // 6 and the cursor at 7, `current` is 6 and the cursor goes from item 5 back to 3.
    m_state->cursor = startOf(current - 1);
    return move_status_ok;
}

// Scans the items in list order and expects them sorted by time: the backward criteria keep the
// last match, the forward ones the first. With items 1000 to 1080 and 1120 to 1200 and time 1050,
// at-or-before and at-or-after both find the first item, and after finds the second.
ImPlaybackSourceToolkit::move_status_t CmScriptedPlaybackSource::MoveTo(int64_t time, search_criteria_t criteria)
{
    Call(CriterionText(time, criteria));
    CheckConnection();
    const std::lock_guard<std::mutex> guard(m_state->lock);
    const std::vector<SmScriptedItem>& items = m_state->recording;
    // Checked before the empty test, so a bad criterion throws even when there is nothing to
    // search.
    if (criteria > search_at_or_after)
        throw CmInvalidArgumentError<1>("searchCriteria", std::to_string(criteria));
    if (items.empty())
        return move_status_no_data;
    std::optional<size_t> found;
    for (size_t i = 0; i < items.size(); ++i)
    {
        const SmScriptedItem& item = items[i];
        switch (criteria)
        {
        case search_before:
            // The item must have ended before the time; one that spans it does not count.
            if (item.m_end < time)
                found = i;
            break;
        case search_at_or_before:
            if (item.m_begin <= time)
                found = i;
            break;
        case search_after:
            if (!found && item.m_begin > time)
                found = i;
            break;
        case search_at_or_after:
            // Compares the end, so an item that spans the time matches although it began earlier.
            if (!found && item.m_end >= time)
                found = i;
            break;
        default:
        {
            // Zero inside an item, otherwise the gap to its nearer edge.
            const auto distance = [&](const SmScriptedItem& candidate) {
                return time < candidate.m_begin ? candidate.m_begin - time
                                                : (time > candidate.m_end ? time - candidate.m_end : 0);
            };
            // The strict comparison lets the earlier item win a tie: time 1100 lies 20 from both
            // an end at 1080 and a begin at 1120, and the first one stays.
            if (!found || distance(item) < distance(items[*found]))
                found = i;
            break;
        }
        }
    }
    if (found)
    {
        m_state->cursor = found;
        return move_status_ok;
    }
    // Without a match the cursor still moves, to the first item for a backward search and to the
    // last for a forward one, although the status says there is no data.
    const bool towardsEarlier = criteria == search_before || criteria == search_at_or_before;
    m_state->cursor = towardsEarlier ? 0 : items.size() - 1;
    return move_status_no_data;
}

// Returns null for an unset index, one past the end, or an item marked as without data. Otherwise
// the caller owns the result.
ImData* CmScriptedPlaybackSource::MakeItem(const std::optional<size_t>& index) const
{
    // The item is described under the lock and built outside it: its properties report to the
    // state.
    SmScriptedItem item;
    int64_t next = 0;
    int64_t previous = 0;
    {
        const std::lock_guard<std::mutex> guard(m_state->lock);
        const std::vector<SmScriptedItem>& items = m_state->recording;
        if (!index || *index >= items.size())
            return nullptr;
        item = items[*index];
        if (std::count(m_state->withoutData.begin(), m_state->withoutData.end(), item.m_begin) != 0)
            return nullptr;
        // A scripted neighbour time wins over the real one. 0 stands for no neighbour, and
        // BuildItem then leaves the property out: of 1000, 1040 and 1080 the middle item reports
        // 1080 and 1000, the first has no previous time.
        next = item.m_reportedNext.value_or(*index + 1 < items.size() ? items[*index + 1].m_begin : 0);
        previous = item.m_reportedPrev.value_or(*index > 0 ? items[*index - 1].m_begin : 0);
        ++m_state->handedOut;
    }
    return BuildItem(item, next, previous);
}

// Picks the form in this order: audio group, single recorded packet, the plain kinds, single video
// frame, group of pictures. The state's lock must not be held, and the caller owns the result.
ImData* CmScriptedPlaybackSource::BuildItem(const SmScriptedItem& item, int64_t next, int64_t previous) const
{
    auto properties = std::make_unique<CmCountingPropertySet>(m_state, item.m_begin);
    if (next != 0)
        properties->SetProperty(NmPropertyName::NextBeginTime, new CmUTCTimeProperty(next));
    if (previous != 0)
        properties->SetProperty(NmPropertyName::PrevBeginTime, new CmUTCTimeProperty(previous));
    if (item.m_privacyMask)
        properties->SetProperty(NmPropertyName::PrivacyMask, item.m_privacyMask->Clone());
    for (const std::string& flag : item.m_flags)
        properties->SetProperty(flag, new CmBooleanProperty(true));
    for (const auto& [name, value] : item.m_doubles)
        properties->SetProperty(name, new CmDoubleProperty(value));
    for (const auto& [name, value] : item.m_integers)
        properties->SetProperty(name, new CmInt64Property(value));
    for (const auto& [name, bytes] : item.m_byteArrays)
        properties->SetProperty(name, new CmByteArrayProperty(bytes));
    // The unconverted original travels inside the property as an item of its own, with the same
    // times and no properties.
    if (!item.m_unconverted.empty())
        properties->SetProperty(
            NmPropertyName::OrigNonConvDataForSigning,
            new CmDataProperty(PacketItem(item.m_unconverted, {}, item.m_begin, item.m_end, nullptr)));
    properties->Seal();
    // `m_group` allows an audio group without any frames; a list of frame times makes a group by
    // itself.
    if (item.m_kind == EmScriptedKind::Audio && (item.m_group || !item.m_frames.empty()))
    {
        // A recorded stretch of audio packets, each frame time its begin and end.
        auto frames = std::make_shared<std::vector<std::unique_ptr<ImMediaData>>>();
        for (size_t i = 0; i < item.m_frames.size(); ++i)
        {
            const int64_t time = item.m_frames[i];
            // A packet ends where the next begins, and the last at the item's end. Frames 1000,
            // 1020, 1040 with end 1060 give 1000 to 1020, 1020 to 1040 and 1040 to 1060. The
            // maximum keeps an end before the last frame from giving a negative length.
            const int64_t frameEnd = i + 1 < item.m_frames.size() ? item.m_frames[i + 1] : std::max(time, item.m_end);
            // Recorded packets are used as far as they go; the remaining times get made-up audio.
            frames->emplace_back(i < item.m_packets.size()
                                     ? PacketItem(item.m_packets[i], item.m_codec, time, frameEnd, nullptr)
                                     : AudioItem(time, frameEnd, item.m_codec, nullptr));
        }
        return new CmScriptedGroup(std::move(frames), std::move(properties), item.m_begin, item.m_end);
    }
    // Applies whatever the item's kind is, and uses the first packet.
    if (!item.m_packets.empty() && item.m_frames.empty())
        return PacketItem(item.m_packets.front(), item.m_codec, item.m_begin, item.m_end, properties.release());
    switch (item.m_kind)
    {
    case EmScriptedKind::Audio: return AudioItem(item.m_begin, item.m_end, item.m_codec, properties.release());
    case EmScriptedKind::MetaData: return MetaDataItem(item.m_begin, item.m_end, item.m_body, properties.release());
    // The image item gets the set by reference, so it is not released here and the local pointer
    // still frees it.
    case EmScriptedKind::Image: return ImageItem(item.m_begin, item, *properties);
    // The status item takes no properties; the set built above is dropped.
    case EmScriptedKind::LiveStatus: return LiveStatusItem(item.m_begin);
    case EmScriptedKind::Event: return new CmEventData("<event/>", CmTimeStamp(item.m_begin), properties.release());
    case EmScriptedKind::VideoFrame: break;
    }
    // A lone frame is its own sequence, so its begin time also serves as the sequence begin.
    if (item.m_frames.empty())
        return Frame(item.m_begin, item.m_end, item.m_begin, item.m_keyFrame, properties.release()).release();
    auto frames = std::make_shared<std::vector<std::unique_ptr<ImMediaData>>>();
    // A frame takes over the set it is given, so each gets its own clone or none. The group's set
    // cannot be handed out directly.
    const auto frameProperties = [&]() -> ImPropertySet*
    { return item.m_framesShareProperties ? properties->Clone() : nullptr; };
    for (size_t i = 0; i < item.m_frames.size(); ++i)
        if (i < item.m_packets.size())
            frames->emplace_back(
                PacketItem(item.m_packets[i], item.m_codec, item.m_frames[i], item.m_frames[i], frameProperties()));
        else
            frames->push_back(Frame(item.m_frames[i], item.m_frames[i], item.m_begin, i == 0, frameProperties()));
    if (!item.m_blockType)
        return new CmScriptedGroup(std::move(frames), std::move(properties), item.m_begin, item.m_end);
    uint64_t headerLength = 0;
    // Must be built before `frames` is moved into the group, since it reads the pictures from
    // them.
    auto block = GroupBlock(*frames, *item.m_blockType, headerLength);
    return new CmScriptedGroup(std::move(frames), std::move(properties), item.m_begin, item.m_end, std::move(block),
                               headerLength);
}

ImPlaybackSourceToolkit::get_data_status_t CmScriptedPlaybackSource::GetData(ImData*& data)
{
    Call("GetData");
    CheckConnection();
    std::optional<size_t> cursor;
    {
        const std::lock_guard<std::mutex> guard(m_state->lock);
        cursor = m_state->cursor;
    }
    // Works on a copy of the cursor because MakeItem takes the lock itself. `data` is left
    // untouched when there is no item.
    ImData* item = MakeItem(cursor);
    if (item == nullptr)
        return get_data_status_no_data;
    data = item;
    return get_data_status_ok;
}

void CmScriptedPlaybackSource::Append(const SmScriptedItem& item)
{
    const std::lock_guard<std::mutex> guard(m_state->lock);
    // Goes to the end without sorting, so items have to be appended in time order for MoveTo to
    // work. The cursor keeps its item.
    m_state->recording.push_back(item);
}

void CmScriptedPlaybackSource::Remove(int64_t begin)
{
    const std::lock_guard<std::mutex> guard(m_state->lock);
    std::vector<SmScriptedItem>& items = m_state->recording;
    // Removes the first item with this begin time; an unknown time changes nothing.
    const auto item =
        std::find_if(items.begin(), items.end(), [&](const SmScriptedItem& i) { return i.m_begin == begin; });
    if (item == items.end())
        return;
    const auto index = static_cast<size_t>(item - items.begin());
    items.erase(item);
    // Keeps the cursor on its item when an earlier one goes: cursor 3 becomes 2 after index 1 is
    // removed. If the current item itself goes, the cursor falls back to the one before it, or
    // stays at 0 and so stands on the following item.
    if (m_state->cursor && *m_state->cursor >= index && *m_state->cursor > 0)
        --*m_state->cursor;
}

void CmScriptedPlaybackSource::SetSupportedProperties(const property_names_t& names)
{
    const std::lock_guard<std::mutex> guard(m_state->lock);
    // Takes effect at the next Connect that asks for properties; names already delivered are not
    // withdrawn.
    m_state->supported = names;
}

void CmScriptedPlaybackSource::SetWithoutData(int64_t begin)
{
    const std::lock_guard<std::mutex> guard(m_state->lock);
    // The item stays in the recording, so moves still land on it and neighbours still report its
    // time; reading it gives no data.
    m_state->withoutData.push_back(begin);
}

void CmScriptedPlaybackSource::FailNext(const std::string& operation, EmFailure failure, size_t count)
{
    const std::lock_guard<std::mutex> guard(m_state->lock);
    // A count of 0 cancels a planned failure. Stored as 0 it would wrap around at the first
    // decrement in Call and go on failing.
    if (count == 0)
        m_state->failures.erase(operation);
    else
        m_state->failures[operation] = {failure, count};
}

void CmScriptedPlaybackSource::HoldCalls(const std::string& operation)
{
    const std::lock_guard<std::mutex> guard(m_state->lock);
    m_state->held = operation;
}

void CmScriptedPlaybackSource::ReleaseCalls()
{
    {
        const std::lock_guard<std::mutex> guard(m_state->lock);
        // The name is cleared under the lock, so a call about to block cannot miss the change
        // between its check and its wait.
        m_state->held.clear();
    }
    m_state->changed.notify_all();
}

void CmScriptedPlaybackSource::RequireConnection()
{
    const std::lock_guard<std::mutex> guard(m_state->lock);
    m_state->requireConnection = true;
}

void CmScriptedPlaybackSource::SetCallObserver(std::function<void(const std::string&)> observer)
{
    const std::lock_guard<std::mutex> guard(m_state->lock);
    // Replaces the previous observer. Since observers run under the same lock, the old one is no
    // longer running once this returns.
    m_state->observer = std::move(observer);
}

void CmScriptedPlaybackSource::SetLiveScript(std::vector<SmScriptedLiveStep> steps)
{
    {
        const std::lock_guard<std::mutex> guard(m_state->lock);
        // Set for an empty list as well: live reads then wait for a script and stop falling back
        // to the recording.
        m_state->liveScripted = true;
        m_state->live.assign(steps.begin(), steps.end());
    }
    // Wakes a live read that sleeps on the old script, so that it looks at the new first step.
    m_state->liveChanged.Set();
}

// Lets a test wait until a call really is blocked. Returns true at once if one already is, and
// false after the time-out.
bool CmScriptedPlaybackSource::WaitUntilHeld(unsigned realMilliseconds) const
{
    std::unique_lock<std::mutex> guard(m_state->lock);
    return m_state->changed.wait_for(guard, std::chrono::milliseconds(realMilliseconds),
                                     [&] { return m_state->holding > 0; });
}

std::vector<std::string> CmScriptedPlaybackSource::GetCalls() const
{
    const std::lock_guard<std::mutex> guard(m_state->lock);
    return m_state->calls;
}

std::vector<std::string> CmScriptedPlaybackSource::TakeCalls()
{
    const std::lock_guard<std::mutex> guard(m_state->lock);
    // Read and cleared under one lock, so no call logged in between is lost. Counts in WaitForCall
    // start again from here.
    return std::exchange(m_state->calls, {});
}

// `call` must match the logged text with its arguments. Calls logged before the wait count too, so
// a call that came early is not missed.
bool CmScriptedPlaybackSource::WaitForCall(const std::string& call, size_t count, unsigned realMilliseconds) const
{
    std::unique_lock<std::mutex> guard(m_state->lock);
    return m_state->changed.wait_for(
        guard, std::chrono::milliseconds(realMilliseconds),
        [&] { return static_cast<size_t>(std::count(m_state->calls.begin(), m_state->calls.end(), call)) >= count; });
}

size_t CmScriptedPlaybackSource::GetNeighbourReads(int64_t begin) const
{
    const std::lock_guard<std::mutex> guard(m_state->lock);
    const auto reads = m_state->neighbourReads.find(begin);
    return reads != m_state->neighbourReads.end() ? reads->second : 0;
}

bool CmScriptedPlaybackSource::WaitForNeighbourReads(int64_t begin, size_t count, unsigned realMilliseconds) const
{
    std::unique_lock<std::mutex> guard(m_state->lock);
    // The look-up may add an entry of 0 for an unknown time, which GetNeighbourReads reports just
    // like a missing one.
    return m_state->changed.wait_for(guard, std::chrono::milliseconds(realMilliseconds),
                                     [&] { return m_state->neighbourReads[begin] >= count; });
}

uint64_t CmScriptedPlaybackSource::GetItemsHandedOut() const
{
    const std::lock_guard<std::mutex> guard(m_state->lock);
    return m_state->handedOut;
}

int64_t CmScriptedPlaybackSource::GetCursor() const
{
    const std::lock_guard<std::mutex> guard(m_state->lock);
    // Gives the begin time of the current item, not its index, and 0 while the cursor is unset.
    return m_state->cursor ? m_state->recording[*m_state->cursor].m_begin : 0;
}

void CmScriptedPlaybackSource::StartLive()
{
    Call("StartLiveStream");
    CheckConnection();
    const std::lock_guard<std::mutex> guard(m_state->lock);
    // Drops a break left from before, which would otherwise end the first read of the new stream.
    m_state->breakMarked = false;
}

void CmScriptedPlaybackSource::UpdateLiveSelection()
{
    Call("UpdateLiveStreamSelection");
}

void CmScriptedPlaybackSource::StopLive()
{
    Call("StopLiveStream");
    const std::lock_guard<std::mutex> guard(m_state->lock);
    m_state->breakMarked = false;
}

// Returns true when a step or item was handed over and false when the time ran out; breaks and
// scripted errors are thrown. `timeout` is in milliseconds, 0 looks once without waiting, and a
// negative value waits without limit.
bool CmScriptedPlaybackSource::GetLive(ImData*& data, int64_t timeout)
{
    Call("GetLiveData(" + std::to_string(timeout) + ")");
    CheckConnection();
    // The time-out is measured on the monotonic clock, while a step's ready time is compared with
    // the real time clock.
    const int64_t start = NmPlatform::CmClock::MonotonicNanoseconds();
    for (;;)
    {
        SmScriptedLiveStep step;
        std::optional<int64_t> untilReady;
        bool taken = false;
        bool unscripted = false;
        {
            const std::lock_guard<std::mutex> guard(m_state->lock);
            // Tested before the script, so a break wins over a step that is ready. Clearing the
            // mark lets the next read go on normally.
            if (m_state->breakMarked)
            {
                m_state->breakMarked = false;
                throw CmBreakError<0>();
            }
            if (!m_state->liveScripted)
                unscripted = true;
            else if (!m_state->live.empty())
            {
                // Just the front step is considered, so a later step waits behind it even if its
                // own ready time has passed.
                const SmScriptedLiveStep& next = m_state->live.front();
                const int64_t now = NmPlatform::CmClock::RealTimeNanoseconds() / 1'000'000;
                if (next.m_readyAt && *next.m_readyAt > now)
                    untilReady = *next.m_readyAt - now;
                else
                {
                    // Copied before the removal, because `next` refers to the element that goes
                    // away.
                    step = next;
                    m_state->live.pop_front();
                    taken = true;
                }
            }
        }
        if (unscripted)
        {
            // Outside the locked block because MakeItem locks the state. The first item is
            // delivered on each read without waiting, whatever the cursor says.
            ImData* item = MakeItem(0);
            if (item == nullptr)
                return false;
            data = item;
            return true;
        }
        if (taken)
            switch (step.m_action)
            {
            // The zeros leave the neighbour times out, as a live item has no known next or
            // previous one.
            case SmScriptedLiveStep::EmAction::Deliver: data = BuildItem(step.m_item, 0, 0); return true;
            case SmScriptedLiveStep::EmAction::Break: throw CmBreakError<0>();
            case SmScriptedLiveStep::EmAction::Fail: throw CmStreamError<0>("scripted failure of GetLiveData");
            case SmScriptedLiveStep::EmAction::Lost: throw CmNotConnectedError<1>("scripted loss of GetLiveData");
            // Reports success with a null item, for testing how a reader copes with that.
            case SmScriptedLiveStep::EmAction::ReportWithoutItem: data = nullptr; return true;
            }
        // Nothing ready: wait for the item, the time-out or a break, whichever comes first.
        const int64_t elapsed = (NmPlatform::CmClock::MonotonicNanoseconds() - start) / 1'000'000;
        std::optional<int64_t> wait = untilReady;
        if (timeout >= 0)
        {
            if (elapsed >= timeout)
                return false;
            // Sleeps until the earlier of ready time and time-out. With timeout 500, 120 elapsed
            // and a step ready in 600, the wait is min(600, 380) = 380; with a step ready in 200
            // it is 200.
            wait = std::min(wait.value_or(timeout - elapsed), timeout - elapsed);
        }
        // After waking, the loop checks everything again, so an early or unrelated wake-up does no
        // harm.
        if (wait)
            m_state->liveChanged.Wait(NmTimeStamp::CmTimeSpan(0, 0, 0, 0, *wait));
        else
            m_state->liveChanged.Wait();
    }
}

// The recording goes to the wrapped playback source, which keeps the state.
CmScriptedLiveSource::CmScriptedLiveSource(std::vector<SmScriptedItem> recording)
    : m_source(std::move(recording))
{
}
} // namespace NmTestSupport
