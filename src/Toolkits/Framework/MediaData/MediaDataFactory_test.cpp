/*
 * Checks the media data factory over its input forms (packet lists, raw buffers, buffer objects
 * and single items), mostly with tables of cases that state an expected outcome. Check and
 * CheckSingle do the shared work: they judge the result or error, compare element times and set
 * tags, and use the live count to prove that sets are freed or kept exactly as the result needs.
 * The remaining tests compare addresses, to tell taken-over memory from copies and shared sets
 * from cloned ones. Buffers are built anew for a call that takes them over, since they can be
 * consumed once.
 */
#include "Toolkits/Framework/MediaData/MediaDataFactory.h"

#include "Primitives/Common/GenericError.h"
#include "Primitives/GenericByteData/GoldenPacketsTestSupport.h"
#include "Toolkits/Framework/Core/MediaData_NEW.h"
#include "Toolkits/Framework/MediaData/MediaDataFactoryTestSupport.h"
#include "Toolkits/Framework/MediaData/MediaDataVector_NEW.h"
#include "Toolkits/Framework/MediaData/SharedPropertySet.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace
{
using namespace NmToolkit;
using namespace NmToolkitTest;
using NmGenericByteDataTest::GoldenPacket;
using NmGenericByteDataTest::kT1;
using NmGenericByteDataTest::kT2;
using NmTimeStamp::CmTimeStamp;
using packet_ptr_t = CmMediaDataFactory::packet_ptr_t;

// The reference time for the calls and the default time of the packets, in milliseconds since
// 1970. Cases add small steps such as 40 to it.
constexpr int64_t kT = 1700000000000;
// Operation names as they open an error's location. An expected error names its operation, so a
// failure raised in another place does not pass for the right one.
constexpr char kCreateMediaData[] = "NmToolkit::CmMediaDataFactory::CreateMediaData";
constexpr char kCreateSingleMediaData[] = "NmToolkit::CmMediaDataFactory::CreateSingleMediaData";
constexpr char kPacketInfo[] = "NmToolkit::GetSpecificByteDataPacketInfo";
// Messages are compared in full, so changing the wording in the factory breaks these tests.
constexpr char kSubProperties[] = "Sub-properties defined for empty media data!";
constexpr char kAmount[] = "Invalid amount of properties defined!";
constexpr char kPointers[] = "Invalid media data pointers given!";
constexpr char kIndex[] = "Invalid index and byte data relationship";

// Builds the complete location text: the operation, then path and number in parentheses. The whole
// string is compared, so the path is fixed along with the number.
std::string Location(const char* operation, int line)
{
    return std::string(operation) +
           " (line CoreComponents/Toolkits/prod/toolkitmediadata/src/ToolkitMediaDataFactory, " + std::to_string(line) +
           ")";
}

// What a call must give: the begins and set tags of the elements of a vector (none: the empty
// vector), null, or the integrity error of that place.
struct SmOutcome
{
    // Vector is the default kind, and an empty vector is an outcome of its own, different from
    // Null.
    enum EmKind
    {
        Vector,
        Null,
        Error,
    } kind = Vector;
    // Begin times and tags run in parallel, one entry per expected element; a tag of -1 stands for
    // an element without a set.
    std::vector<int64_t> begins;
    std::vector<int64_t> tags;
    // Filled in for errors alone. For other outcomes these stay null, which is why Check must not
    // read them before it has tested the kind.
    const char* operation = nullptr;
    int line = 0;
    const char* message = nullptr;
};

SmOutcome Elements(std::vector<int64_t> begins, std::vector<int64_t> tags = {})
{
    // Without tags, the elements are expected to have no sets: Elements({kT, kT + 40}) expects the
    // tags -1 and -1.
    if (tags.empty())
        tags.assign(begins.size(), -1);
    return {SmOutcome::Vector, std::move(begins), std::move(tags)};
}
const SmOutcome kEmpty = Elements({});
const SmOutcome kNull{SmOutcome::Null};
SmOutcome Error(const char* operation, int line, const char* message)
{
    return {SmOutcome::Error, {}, {}, operation, line, message};
}

// Property sets for a call: -1 entries means an empty list; a null entry where `nulls` says.
struct SmSets
{
    // Length of the list, null entries included.
    int count = 0;
    // May be shorter than the list; entries beyond it get a real set. A count of 2 with {false,
    // true} gives a set tagged 0 followed by a null entry.
    std::vector<bool> nulls;
};

CmMediaDataFactory::property_list_t MakeSets(const SmSets& sets, SmSetCounter& counter)
{
    CmMediaDataFactory::property_list_t list;
    for (int i = 0; i < sets.count; ++i)
    {
        // The length is tested first, so that a short or empty list of flags is not read past its
        // end.
        const bool null = i < static_cast<int>(sets.nulls.size()) && sets.nulls[i];
        // The tag is the entry's index, which lets an outcome tell which of the given sets an
        // element ended up with.
        list.push_back(null ? nullptr : new CmCountingPropertySet(counter, i));
    }
    return list;
}

// Above the indexes used as tags for the entries, so the result's own set cannot be mistaken for
// an element's.
constexpr int64_t kResultTag = 100;

// Runs `call` with counted sets (one per entry, plus the result's own, tagged 100) and checks the
// outcome and that every set not in the result is gone, and the rest with the result.
void Check(const std::function<ImData*(CmMediaDataFactory::property_list_t&, ImPropertySet*)>& call, const SmSets& sets,
           const SmOutcome& expected)
{
    // Declared first and so destroyed last: the sets decrement it in their destructors, also when
    // an ASSERT leaves early.
    SmSetCounter counter;
    CmMediaDataFactory::property_list_t list = MakeSets(sets, counter);
    auto* properties = new CmCountingPropertySet(counter, kResultTag);
    std::unique_ptr<ImData> result;
    try
    {
        // The call takes over the raw sets whether it returns or throws. From here on this
        // function deletes none of them and just counts what is left.
        result.reset(call(list, properties));
        EXPECT_NE(SmOutcome::Error, expected.kind) << "no error thrown";
    }
    catch (const NmError::CmIntegrityError& error)
    {
        // Has to be an ASSERT: for an unexpected error the expected operation is null, and
        // Location would build a string from it.
        ASSERT_EQ(SmOutcome::Error, expected.kind) << error.GetDescription();
        EXPECT_EQ(expected.message, error.GetMessage());
        EXPECT_EQ(Location(expected.operation, expected.line), error.GetLocation());
        EXPECT_EQ(3, error.GetErrorCode());
    }
    // Holds for vectors, null results and errors alike: the entries are taken, so the caller has
    // nothing to free.
    for (ImPropertySet* entry : list)
        EXPECT_EQ(nullptr, entry);
    if (expected.kind != SmOutcome::Vector)
    {
        EXPECT_EQ(nullptr, result);
        // Without a result there is nobody left to hold a set, so the entries' sets and the
        // result's own must be gone.
        EXPECT_EQ(0, counter.live);
        return;
    }
    auto* vector = dynamic_cast<CmMediaDataVector_NEW*>(result.get());
    ASSERT_NE(nullptr, vector);
    EXPECT_EQ(kResultTag, TagOf(*vector));
    std::vector<int64_t> begins;
    std::vector<int64_t> tags;
    // Starts at 1 for the result's own set; elements add one where they have a tag. For tags {0,
    // 2} that makes 3 live sets, although three entries and the result's set, 4 in all, went in.
    int withSet = 1;
    for (ImMediaData* item : vector->GetMediaData())
    {
        // An element made of one packet has no duration, so its begin and end are the same time.
        EXPECT_EQ(item->GetBeginTimeStamp(), item->GetEndTimeStamp());
        begins.push_back(item->GetBeginTimeStamp());
        tags.push_back(TagOf(*item));
        withSet += tags.back() >= 0 ? 1 : 0;
    }
    EXPECT_EQ(expected.begins, begins);
    EXPECT_EQ(expected.tags, tags);
    // An empty vector reports 0 for both ends. Otherwise the range runs from the first to the last
    // element that was kept, not counting skipped inputs.
    EXPECT_EQ(expected.begins.empty() ? 0 : expected.begins.front(), vector->GetBeginTimeStamp());
    EXPECT_EQ(expected.begins.empty() ? 0 : expected.begins.back(), vector->GetEndTimeStamp());
    // Compared while the result is alive: a higher count means a set of a skipped input leaked, a
    // lower one that a set was freed under an element.
    EXPECT_EQ(withSet, counter.live);
    result.reset();
    EXPECT_EQ(0, counter.live);
}

enum class EmInput
{
    // The first four values must stay in the order of EmPacket, because MakeInput casts them
    // across by value.
    KeyFrame,
    DeltaFrame,
    Audio,
    MetaData,
    Null,
    Empty,
    OtherStream,
};

struct SmInput
{
    EmInput what;
    int64_t milliseconds = kT;
};

packet_ptr_t MakeInput(const SmInput& input)
{
    switch (input.what)
    {
    // A null pointer and a packet object without bytes are different inputs: alone in a list, the
    // first gives an empty vector and the second gives null.
    case EmInput::Null: return {};
    case EmInput::Empty: return packet_ptr_t(new NmGenericByteData::CmGenericByteData(true));
    case EmInput::OtherStream:
    {
        // A stream packet of a type no media data is made of.
        packet_ptr_t packet = MakePacket(EmPacket::MetaData, input.milliseconds);
        // Starts from a well-formed metadata packet and changes one byte of its type, so the type
        // is the one reason for getting no result.
        packet->GetBuffer()[1] = 64;
        return packet;
    }
    // Covers the four real packet kinds; the cast relies on both enums numbering them alike.
    default: return MakePacket(static_cast<EmPacket>(input.what), input.milliseconds);
    }
}

using EmInput::Audio;
using EmInput::DeltaFrame;
using EmInput::KeyFrame;
using EmInput::MetaData;

TEST(MediaDataFactory, PacketListsGiveVectorsNullOrErrorsAndFreeWhatTheyDoNotKeep)
{
    // The set list is either empty or as long as the packet list, otherwise the call fails. A
    // packet whose time is not later than the last one kept is dropped with its set: for times kT,
    // kT, kT + 40 and sets 0, 1, 2, the elements are kT and kT + 40 with tags 0 and 2. Mixed
    // stream kinds give null, while a key frame in the wrong position is an error.
    const struct
    {
        const char* name;
        std::vector<SmInput> packets;
        SmSets sets;
        SmOutcome expected;
    } cases[] = {
        {"empty list", {}, {}, kEmpty},
        {"empty list with a set", {}, {1}, Error(kCreateMediaData, 922, kSubProperties)},
        {"one null packet", {{EmInput::Null}}, {}, kEmpty},
        {"one null packet, one null set", {{EmInput::Null}}, {1, {true}}, kEmpty},
        {"one null packet with a set", {{EmInput::Null}}, {1}, Error(kCreateMediaData, 949, kSubProperties)},
        {"one empty packet", {{EmInput::Empty}}, {1}, kNull},
        {"three packets, two sets",
         {{KeyFrame, kT}, {DeltaFrame, kT + 40}, {DeltaFrame, kT + 80}},
         {2},
         Error(kCreateMediaData, 934, kAmount)},
        {"frames with sets",
         {{KeyFrame, kT}, {DeltaFrame, kT + 40}},
         {2, {false, true}},
         Elements({kT, kT + 40}, {0, -1})},
        {"repeated time skipped with its set",
         {{KeyFrame, kT}, {DeltaFrame, kT}, {DeltaFrame, kT + 40}},
         {3},
         Elements({kT, kT + 40}, {0, 2})},
        {"backward time skipped",
         {{KeyFrame, kT}, {DeltaFrame, kT + 80}, {DeltaFrame, kT + 40}},
         {},
         Elements({kT, kT + 80})},
        {"first at 1970, then one at 1970", {{KeyFrame, 0}, {DeltaFrame, 0}}, {}, Elements({0})},
        {"video and audio", {{KeyFrame, kT}, {Audio, kT + 40}}, {2}, kNull},
        {"audio then metadata", {{Audio, kT}, {MetaData, kT + 40}}, {}, kNull},
        {"second frame is a key frame", {{KeyFrame, kT}, {KeyFrame, kT + 40}}, {2}, Error(kPacketInfo, 179, kIndex)},
        {"first frame is no key frame", {{DeltaFrame, kT}}, {1}, Error(kPacketInfo, 179, kIndex)},
        {"null packet in a list", {{KeyFrame, kT}, {EmInput::Null}}, {2}, Error(kCreateMediaData, 1007, kPointers)},
        {"empty packet in a list", {{KeyFrame, kT}, {EmInput::Empty}}, {2}, kNull},
        {"unknown stream type", {{EmInput::OtherStream}}, {1}, kNull},
        {"audio packets",
         {{Audio, kT}, {Audio, kT + 20}, {Audio, kT + 40}},
         {3},
         Elements({kT, kT + 20, kT + 40}, {0, 1, 2})},
        {"metadata packets", {{MetaData, kT}, {MetaData, kT + 1}}, {}, Elements({kT, kT + 1})},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The list is built outside Check and stays alive through it, so elements may share the
        // packets without affecting the count of sets.
        CmMediaDataFactory::packet_list_t packets;
        for (const SmInput& input : c.packets)
            packets.push_back(MakeInput(input));
        // A new factory for each case, so that no case can depend on the one before.
        CmMediaDataFactory factory;
        Check([&](auto& list, ImPropertySet* properties)
              { return factory.CreateMediaData(packets, CmTimeStamp(kT), list, properties); },
              c.sets, c.expected);
    }
}

// A buffer of a call: a packet's bytes, bytes that hold no packet, or a pointer/size pair that
// is missing a part.
enum class EmBuffer
{
    // A key frame at kT, used as the one video input of the table.
    Frame,
    Audio,
    // Has a pointer and a size that fit together, but the bytes are not a packet; this leads to
    // null and not to an error.
    NoPacket,
    // No buffer at all. Alone in a list it counts as empty input, but behind another buffer it is
    // an error.
    NullAndZero,
    // Pointer and size contradict each other here and in the next value, which is an error even
    // for a lone buffer.
    NullWithSize,
    ZeroSize,
};

// Describes buffers by kind instead of holding them, so that three tests can share a case and each
// run can make its own memory.
struct SmBufferCase
{
    const char* name;
    std::vector<EmBuffer> buffers;
    SmSets sets;
    SmOutcome expected;
};

const std::vector<SmBufferCase>& BufferCases()
{
    // The checks fall into an order the cases pin down: a lone missing buffer is judged by its
    // sets, then the counts are compared, then the pointers. A set that is null does not count as
    // given, so a lone missing buffer with a null set still gives the empty vector.
    static const std::vector<SmBufferCase> cases = {
        {"empty list", {}, {}, kEmpty},
        {"empty list with a set", {}, {1}, Error(kCreateMediaData, 737, kSubProperties)},
        {"one null buffer", {EmBuffer::NullAndZero}, {}, kEmpty},
        {"one null buffer, one null set", {EmBuffer::NullAndZero}, {1, {true}}, kEmpty},
        {"one null buffer with a set", {EmBuffer::NullAndZero}, {1}, Error(kCreateMediaData, 772, kSubProperties)},
        {"one null pointer with a size", {EmBuffer::NullWithSize}, {}, Error(kCreateMediaData, 786, kPointers)},
        {"one pointer without size", {EmBuffer::ZeroSize}, {1}, Error(kCreateMediaData, 786, kPointers)},
        {"two buffers, one set", {EmBuffer::Audio, EmBuffer::Audio}, {1}, Error(kCreateMediaData, 753, kAmount)},
        {"second pointer without size",
         {EmBuffer::Audio, EmBuffer::ZeroSize},
         {2},
         Error(kCreateMediaData, 818, kPointers)},
        {"second buffer null", {EmBuffer::Audio, EmBuffer::NullAndZero}, {}, Error(kCreateMediaData, 818, kPointers)},
        {"one buffer that holds no packet", {EmBuffer::NoPacket}, {1}, kNull},
        {"second buffer holds no packet", {EmBuffer::Audio, EmBuffer::NoPacket, EmBuffer::Audio}, {3}, kNull},
        {"audio buffers", {EmBuffer::Audio, EmBuffer::Audio}, {2}, Elements({kT, kT + 20}, {0, 1})},
        {"frame buffer", {EmBuffer::Frame}, {}, Elements({kT})},
    };
    return cases;
}

// Buffers for a call, from new uint8_t[]; the i-th audio buffer lies 20 ms after the one before.
CmMediaDataFactory::buffer_list_t MakeBuffers(const std::vector<EmBuffer>& kinds)
{
    CmMediaDataFactory::buffer_list_t buffers;
    // Moves on with audio buffers alone. std::exchange returns the old value and stores the next,
    // so two audio buffers get kT and kT + 20, also with a buffer that holds no packet between
    // them.
    int64_t time = kT;
    for (EmBuffer kind : kinds)
    {
        std::vector<uint8_t> bytes;
        if (kind == EmBuffer::Frame)
            bytes = PacketBytes(EmPacket::KeyFrame, kT);
        else if (kind == EmBuffer::Audio)
            bytes = PacketBytes(EmPacket::Audio, std::exchange(time, time + 20));
        else if (kind == EmBuffer::NoPacket)
            bytes = {0, 16, 0, 0, 0};
        // The null kinds get a null pointer with size 40 or 0. For ZeroSize the bytes are empty,
        // but NewBuffer still allocates one byte, so the pointer is real and the stated size of 0
        // is the contradiction under test.
        if (kind == EmBuffer::NullAndZero || kind == EmBuffer::NullWithSize)
            buffers.emplace_back(nullptr, kind == EmBuffer::NullWithSize ? 40 : 0);
        else
            buffers.emplace_back(NewBuffer(bytes), kind == EmBuffer::ZeroSize ? 0 : bytes.size());
    }
    return buffers;
}

// Taken over, the buffers are freed by the factory or the result (ASan reports any leak or
// double free); copied, they stay the caller's and the result holds copies.
TEST(MediaDataFactory, BufferListsTakeOverOrCopyTheirBuffers)
{
    for (const bool copy : {false, true})
    {
        for (const SmBufferCase& c : BufferCases())
        {
            SCOPED_TRACE(std::string(c.name) + (copy ? ", copied" : ", taken over"));
            // Made anew for each mode and case, because in taken-over mode the factory frees these
            // allocations, on errors too.
            const CmMediaDataFactory::buffer_list_t buffers = MakeBuffers(c.buffers);
            CmMediaDataFactory factory;
            Check(
                [&](auto& list, ImPropertySet* properties)
                {
                    ImData* result = factory.CreateMediaData(buffers, CmTimeStamp(kT), copy, list, properties);
                    // A null result skips the address check, and an error leaves the lambda before
                    // reaching it; Check judges both.
                    if (auto* vector = dynamic_cast<ImMediaDataVector*>(result))
                    {
                        const std::vector<ImMediaData*> items = vector->GetMediaData();
                        // Address equality tells the modes apart: a taken-over buffer must be the
                        // element's own memory, a copied one must not. Matching by index works
                        // because no case that gives a vector here drops an input.
                        for (size_t i = 0; i < items.size(); ++i)
                            EXPECT_EQ(copy, items[i]->GetDataPointer() != buffers[i].first);
                    }
                    return result;
                },
                c.sets, c.expected);
            // Check has already deleted the result, so elements that wrongly pointed into these
            // buffers would have been caught above. Null entries are harmless to delete[].
            if (copy)
            {
                for (const auto& buffer : buffers)
                    delete[] buffer.first;
            }
        }
    }
}

// Sets that come counted give what plain sets give, and the result answers from those very sets:
// they are shared, neither copied nor counted anew, and each entry is taken.
TEST(MediaDataFactory, CountedSetsGiveWhatPlainSetsGiveAndAreShared)
{
    using property_set_ptr_t = CmMediaDataFactory::property_set_ptr_t;
    for (const SmBufferCase& c : BufferCases())
    {
        SCOPED_TRACE(c.name);
        // The call below copies, so these buffers stay with the test and are deleted after Check.
        const CmMediaDataFactory::buffer_list_t buffers = MakeBuffers(c.buffers);
        CmMediaDataFactory factory;
        Check(
            [&](auto& list, ImPropertySet* properties)
            {
                // Moves the plain sets into counted pointers. This nulls the entries of the list
                // itself, so Check's test of them says nothing about the factory here; the loop
                // over the counted entries after the call does that.
                std::vector<property_set_ptr_t> counted;
                std::vector<const ImProperty*> tags;
                for (ImPropertySet*& entry : list)
                {
                    counted.emplace_back(std::exchange(entry, nullptr));
                    // The address of the tag property is noted before the call. Finding the same
                    // address in the result proves that the very set is in use, where a clone
                    // would have a property of its own.
                    tags.push_back(counted.back() ? counted.back()->GetProperty(CmCountingPropertySet::kTag) : nullptr);
                }
                // Read before the pointer is wrapped for the call, since the set belongs to the
                // factory from then on.
                const ImProperty* tag = properties->GetProperty(CmCountingPropertySet::kTag);
                ImData* result =
                    factory.CreateMediaData(buffers, CmTimeStamp(kT), true, counted, property_set_ptr_t(properties));
                for (const property_set_ptr_t& entry : counted)
                    EXPECT_FALSE(entry);
                if (auto* vector = dynamic_cast<ImMediaDataVector*>(result))
                {
                    EXPECT_EQ(tag, vector->GetProperty(CmCountingPropertySet::kTag));
                    const std::vector<ImMediaData*> items = vector->GetMediaData();
                    // Bounded by both lengths: without given sets the list of tags is empty while
                    // there may still be elements.
                    for (size_t i = 0; i < items.size() && i < tags.size(); ++i)
                        EXPECT_EQ(tags[i], items[i]->GetProperty(CmCountingPropertySet::kTag));
                }
                return result;
            },
            c.sets, c.expected);
        for (const auto& buffer : buffers)
            delete[] buffer.first;
    }
}

// A set made on demand gives what a given set gives. It is made at most once, always for a
// result, and for one copied buffer beside the result's packet, in the room between the packet
// and its bytes.
TEST(MediaDataFactory, SetsMadeOnDemandGiveWhatGivenSetsGive)
{
    using property_set_ptr_t = CmMediaDataFactory::property_set_ptr_t;
    for (const SmBufferCase& c : BufferCases())
    {
        SCOPED_TRACE(c.name);
        const CmMediaDataFactory::buffer_list_t buffers = MakeBuffers(c.buffers);
        CmMediaDataFactory factory;
        Check(
            [&](auto& list, ImPropertySet* properties)
            {
                std::vector<property_set_ptr_t> counted;
                // Ownership of the entries passes to the counted pointers, leaving nulls behind
                // for Check.
                for (ImPropertySet*& entry : list)
                    counted.emplace_back(std::exchange(entry, nullptr));
                // Keeps the result's set alive during the call; the set made on demand refers to
                // it, so tag 100 still answers after this pointer is gone. It is the given set
                // that the counter sees.
                const property_set_ptr_t given(properties);
                int calls = 0;
                bool beside = false;
                // The factory calls this with the packet to build beside, or with an empty pointer
                // if there is no such packet. The set is made in either case, so the maker must
                // cope with both.
                const CmMediaDataFactory::set_maker_t makeSet = [&](const packet_ptr_t& packet)
                {
                    ++calls;
                    property_set_ptr_t made = property_set_ptr_t::MakeBeside<CmSharedPropertySet>(packet, given);
                    const auto* at = reinterpret_cast<const uint8_t*>(made.Get());
                    // True when the set lies after the packet object and before the packet's
                    // bytes, that is, in the room between them. The test for an empty packet comes
                    // first, as the addresses are read through it.
                    beside = packet && reinterpret_cast<const uint8_t*>(packet.Get()) < at && at < packet->GetBuffer();
                    return made;
                };
                // RoomFor tells the factory how much space to leave in the packet's allocation;
                // the maker has to build the same type that the room was measured for.
                ImData* result = factory.CreateMediaData(buffers, CmTimeStamp(kT), true, counted,
                                                         property_set_ptr_t::RoomFor<CmSharedPropertySet>(), makeSet);
                // Holds without a result too: a call that ends in null may have made the set
                // already, but not twice.
                EXPECT_LE(calls, 1);
                if (result != nullptr)
                {
                    EXPECT_EQ(1, calls);
                    // Placement beside the packet is expected for a list of exactly one real
                    // buffer. With two audio buffers or no packet at all, the set has to live
                    // elsewhere.
                    EXPECT_EQ(buffers.size() == 1 && buffers.front().first != nullptr, beside);
                }
                return result;
            },
            c.sets, c.expected);
        for (const auto& buffer : buffers)
            delete[] buffer.first;
    }
}

// The result of one copied packet is built in the packet's allocation, before its bytes. It and
// a clone sharing its element end in either order, each leaving the bytes whole for the other
// (ASan sees the allocation freed too early or never).
TEST(MediaDataFactory, TheResultOfOneCopiedPacketLivesInThePacketsAllocation)
{
    for (const std::vector<uint8_t>& bytes : {PacketBytes(EmPacket::KeyFrame, kT), PacketBytes(EmPacket::Audio, kT)})
    {
        for (const bool resultFirst : {true, false})
        {
            SCOPED_TRACE(resultFirst ? "result ends first" : "clone ends first");
            // A copy for each round, handed over in copying mode. It stays the test's vector, so
            // the factory must not free it.
            std::vector<uint8_t> copy = bytes;
            const CmMediaDataFactory::buffer_list_t buffers{{copy.data(), copy.size()}};
            CmMediaDataFactory::property_list_t none;
            CmMediaDataFactory factory;
            std::unique_ptr<ImData> result(factory.CreateMediaData(buffers, CmTimeStamp(kT), true, none, nullptr));
            const auto* vector = dynamic_cast<const ImMediaDataVector*>(result.get());
            ASSERT_NE(nullptr, vector);
            const uint8_t* data = vector->GetMediaData().at(0)->GetDataPointer();
            // A dynamic_cast to void gives the address of the complete object, whereas the ImData
            // pointer may point at a base inside it.
            const auto* at = static_cast<const uint8_t*>(dynamic_cast<const void*>(result.get()));
            // The result must start before the packet's bytes and close to them; a gap under 1024
            // bytes serves as the sign that both share one allocation.
            EXPECT_TRUE(at < data && data - at < 1024);
            // The clone shares the element, so the allocation has two users. Whichever ends first
            // must leave it standing, even when it is the result that was built inside it.
            std::unique_ptr<ImData> clone(result->Clone());
            (resultFirst ? result : clone).reset();
            const ImMediaData* kept =
                dynamic_cast<const ImMediaDataVector*>((resultFirst ? clone : result).get())->GetMediaData().at(0);
            // Reads the bytes through the survivor, after the other one is gone, which is where
            // memory freed too early would show.
            EXPECT_EQ(bytes,
                      std::vector<uint8_t>(kept->GetDataPointer(), kept->GetDataPointer() + kept->GetDataSize()));
        }
    }
}

// The image-server form: buffer objects are emptied as their bytes are taken over.
TEST(MediaDataFactory, ByteBufferListsTakeTheBytesOverFromTheirObjects)
{
    // The object owns its allocation until the factory empties it; what the factory has not taken
    // is freed with the object.
    const auto bufferOf = [](const std::vector<uint8_t>& bytes)
    { return media_data_byte_buffer_ptr_t(new CmMediaDataByteBuffer(NewBuffer(bytes), bytes.size())); };
    const media_data_byte_buffer_ptr_t none;
    const struct
    {
        const char* name;
        std::vector<media_data_byte_buffer_ptr_t> buffers;
        SmSets sets;
        SmOutcome expected;
        // Number of objects without bytes after the call. An object that was empty from the start
        // counts as well, and a null object does not.
        size_t emptied;
    } cases[] = {
        {"one null object", {none}, {}, kEmpty, 0},
        {"one null object with a set", {none}, {1}, Error(kCreateMediaData, 635, kSubProperties), 0},
        {"one empty object", {media_data_byte_buffer_ptr_t(new CmMediaDataByteBuffer(0))}, {}, kEmpty, 1},
        {"null object after a buffer",
         {bufferOf(PacketBytes(EmPacket::Audio, kT)), none, bufferOf(PacketBytes(EmPacket::Audio, kT + 40))},
         {},
         Error(kCreateMediaData, 651, kPointers),
         1},
        {"no list", {}, {1}, Error(kCreateMediaData, 737, kSubProperties), 0},
        {"audio buffers",
         {bufferOf(PacketBytes(EmPacket::Audio, kT)), bufferOf(PacketBytes(EmPacket::Audio, kT + 40))},
         {2},
         Elements({kT, kT + 40}, {0, 1}),
         2},
        {"buffer that holds no packet", {bufferOf({1, 2, 3})}, {1}, kNull, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CmMediaDataFactory factory;
        // For a null object after a buffer, the first buffer has been taken when the error comes
        // and the third has not been reached, so one of them is empty afterwards.
        Check([&](auto& list, ImPropertySet* properties)
              { return factory.CreateMediaData(c.buffers, CmTimeStamp(kT), list, properties); },
              c.sets, c.expected);
        size_t emptied = 0;
        // Tests the pointer first, as some cases contain null objects.
        for (const auto& buffer : c.buffers)
            emptied += buffer && buffer->IsEmpty() ? 1 : 0;
        EXPECT_EQ(c.emptied, emptied);
    }
}

// What a single media data must be: its packet's bytes (whole, and the body after `header`
// bytes) and times, or no result.
struct SmSingle
{
    std::vector<uint8_t> packet;
    // Length of the packet's header, which is where the body starts: 32 for the video and metadata
    // packets here, 42 for the audio packet.
    uint64_t header = 0;
    int64_t time = 0;
};

// Takes ownership of the raw result. No expectation means that the result must be null; an
// SmSingle without bytes means a media data object that exists but holds nothing.
void CheckSingle(ImData* made, const std::optional<SmSingle>& expected, SmSetCounter& counter)
{
    std::unique_ptr<ImData> result(made);
    if (!expected)
    {
        EXPECT_EQ(nullptr, result);
        EXPECT_EQ(0, counter.live);
        return;
    }
    auto* media = dynamic_cast<CmMediaData_NEW*>(result.get());
    ASSERT_NE(nullptr, media);
    EXPECT_EQ(kResultTag, TagOf(*media));
    const std::vector<uint8_t> data(media->GetDataPointer(), media->GetDataPointer() + media->GetDataSize());
    EXPECT_EQ(expected->packet, data);
    // Without bytes the body pointer must be null, not the data pointer plus a header length.
    EXPECT_EQ(expected->packet.empty() ? nullptr : media->GetDataPointer() + expected->header,
              media->GetMediaBodyPointer());
    EXPECT_EQ(expected->packet.size() - expected->header, media->GetMediaBodySize());
    EXPECT_EQ(expected->time, media->GetBeginTimeStamp());
    EXPECT_EQ(expected->time, media->GetEndTimeStamp());
    // The result's own set is the only one handed in, so one is alive now and none after the
    // reset. This leaves the counter at zero, and callers may use it for another check.
    EXPECT_EQ(1, counter.live);
    result.reset();
    EXPECT_EQ(0, counter.live);
}

// Single items need no key frame; a multi packet gives its first video, else audio, else
// metadata packet alone.
TEST(MediaDataFactory, SingleBuffersGiveOneMediaDataOfTheirPacket)
{
    const std::vector<uint8_t> delta = PacketBytes(EmPacket::DeltaFrame, kT);
    const std::vector<uint8_t> metadata = PacketBytes(EmPacket::MetaData, kT);
    const std::vector<uint8_t> multi = GoldenPacket("multi");
    const std::vector<uint8_t>& audioAndMetadata = GoldenPacket("multi_audio_metadata");
    // The multi packets show that the time comes from the packet inside, kT2 or kT1, and not from
    // the reference time kT of the call. The expected bytes are those of the inner packet alone,
    // without its wrapper.
    const struct
    {
        const char* name;
        std::vector<uint8_t> bytes;
        std::optional<SmSingle> expected;
    } cases[] = {
        {"delta frame", delta, SmSingle{delta, 32, kT}},
        {"metadata", metadata, SmSingle{metadata, 32, kT}},
        {"multi packet with video", multi, SmSingle{GoldenPacket("video"), 32, kT2}},
        {"multi packet with audio and metadata", audioAndMetadata, SmSingle{GoldenPacket("audio"), 42, kT1}},
        {"no packet", {7, 7, 7}, std::nullopt},
        {"stream type without media", {0, 64, 0, 0, 0, 8, 0, 0}, std::nullopt},
    };
    for (const auto& c : cases)
    {
        for (const bool copy : {false, true})
        {
            SCOPED_TRACE(std::string(c.name) + (copy ? ", copied" : ", taken over"));
            SmSetCounter counter;
            CmMediaDataFactory factory;
            // Allocated per mode: the factory frees it when it takes it over, and the test deletes
            // it when it was copied.
            uint8_t* buffer = NewBuffer(c.bytes);
            CheckSingle(factory.CreateSingleMediaData(buffer, c.bytes.size(), CmTimeStamp(kT), copy,
                                                      new CmCountingPropertySet(counter, kResultTag)),
                        c.expected, counter);
            if (copy)
                delete[] buffer;
        }
        // The same bytes go through the two remaining forms. The trace added for the view joins
        // this one instead of replacing it, so a failure there shows both.
        SCOPED_TRACE(std::string(c.name) + ", byte buffer object");
        SmSetCounter counter;
        CmMediaDataFactory factory;
        const media_data_byte_buffer_ptr_t object(new CmMediaDataByteBuffer(NewBuffer(c.bytes), c.bytes.size()));
        CheckSingle(
            factory.CreateSingleMediaData(object, CmTimeStamp(kT), new CmCountingPropertySet(counter, kResultTag)),
            c.expected, counter);
        // The object is emptied even when its bytes hold no packet and the call returns null.
        EXPECT_TRUE(object->IsEmpty());
        SCOPED_TRACE(std::string(c.name) + ", packet viewing the caller's bytes");
        // Borrows the case's bytes, which outlive both the view and the result. The counter can be
        // reused because the check before it ended at zero.
        const packet_ptr_t view(new NmGenericByteData::CmGenericByteData(c.bytes.data(), c.bytes.size()));
        CheckSingle(
            factory.CreateSingleMediaData(view, CmTimeStamp(kT), new CmCountingPropertySet(counter, kResultTag)),
            c.expected, counter);
    }
}

TEST(MediaDataFactory, SingleInputsWithoutBytesGiveEmptyMediaDataOrAnError)
{
    CmMediaDataFactory factory;
    // Expected where there is no input: a media data with no bytes and time 0, although the call
    // is given kT as its reference time.
    const SmSingle empty{};
    for (const bool copy : {false, true})
    {
        SmSetCounter counter;
        // A null pointer with size 0 is a consistent way to say "nothing", so it gives an object
        // and not an error, in both modes.
        CheckSingle(factory.CreateSingleMediaData(nullptr, 0, CmTimeStamp(kT), copy,
                                                  new CmCountingPropertySet(counter, kResultTag)),
                    empty, counter);
        // Covers the two contradictions: a pointer with size 0, and a size of 42 without a
        // pointer.
        for (const bool withPointer : {false, true})
        {
            SCOPED_TRACE(withPointer ? "pointer without size" : "size without pointer");
            // Taken over, the buffer is freed before the error leaves (ASan reports a leak else).
            uint8_t* buffer = withPointer ? NewBuffer(PacketBytes(EmPacket::Audio, kT)) : nullptr;
            try
            {
                std::unique_ptr<ImData> result(factory.CreateSingleMediaData(
                    buffer, withPointer ? 0 : 42, CmTimeStamp(kT), copy, new CmCountingPropertySet(counter, 0)));
                ADD_FAILURE() << "no error thrown";
            }
            catch (const NmError::CmIntegrityError& error)
            {
                EXPECT_EQ("Invalid media data given!", error.GetMessage());
                EXPECT_EQ(Location(kCreateSingleMediaData, 1443), error.GetLocation());
                EXPECT_EQ(3, error.GetErrorCode());
            }
            // The set handed in with a failed call must be freed before the error reaches the
            // caller.
            EXPECT_EQ(0, counter.live);
            // In copying mode the buffer stays the test's even after an error. Without a pointer
            // this deletes null, which does nothing.
            if (copy)
                delete[] buffer;
        }
    }
    SmSetCounter counter;
    CheckSingle(
        factory.CreateSingleMediaData(packet_ptr_t(), CmTimeStamp(kT), new CmCountingPropertySet(counter, kResultTag)),
        empty, counter);
    // A null buffer object and one that exists but is empty are treated alike, as no input.
    CheckSingle(factory.CreateSingleMediaData(media_data_byte_buffer_ptr_t(), CmTimeStamp(kT),
                                              new CmCountingPropertySet(counter, kResultTag)),
                empty, counter);
    CheckSingle(factory.CreateSingleMediaData(media_data_byte_buffer_ptr_t(new CmMediaDataByteBuffer(0)),
                                              CmTimeStamp(kT), new CmCountingPropertySet(counter, kResultTag)),
                empty, counter);
    // A packet object without bytes is the exception: it gives null, where a null packet pointer
    // gives an empty media data.
    CheckSingle(factory.CreateSingleMediaData(packet_ptr_t(new NmGenericByteData::CmGenericByteData(true)),
                                              CmTimeStamp(kT), new CmCountingPropertySet(counter, kResultTag)),
                std::nullopt, counter);
}
} // namespace
