/*
 * Tests the packet classes on hand-built bytes and on golden packets: what they attach to, how
 * they allocate and copy, who owns the bytes, which edits they refuse and how one object behaves
 * under several threads. StreamPacket makes headers whose stated length may disagree with the
 * buffer, and AllViews runs the same bytes through the different classes. The two Expect helpers
 * compare the ways of reading a packet with each other. Buffers must outlive the views on them,
 * because a view does not copy.
 */
#include "Primitives/GenericByteData/GenericAudioStreamDataPacket.h"
#include "Primitives/GenericByteData/GenericByteData.h"
#include "Primitives/GenericByteData/GenericByteDataBlock.h"
#include "Primitives/GenericByteData/GenericByteDataMultiPacket.h"
#include "Primitives/GenericByteData/GenericByteDataSinglePacket.h"
#include "Primitives/GenericByteData/GenericMetaDataStreamPacket.h"
#include "Primitives/GenericByteData/GenericVideoByteDataBlock.h"
#include "Primitives/GenericByteData/GenericVideoStreamDataPacket.h"
#include "Primitives/GenericByteData/GoldenPacketsTestSupport.h"
#include "Primitives/TimeStamp/TimeStamp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

using namespace NmGenericByteData;
using NmGenericByteDataTest::GoldenPacket;

namespace
{
// Builds a buffer with a big-endian type at 0 and total length at 2, the rest filled with 0xAB.
// The total is written as given: 60 in a 50-byte buffer makes a packet that claims more than there
// is.
std::vector<uint8_t> StreamPacket(uint16_t type, uint32_t total, size_t bufferSize)
{
    // At least 6 bytes at first, so that the header writes stay in bounds even for a 5-byte
    // buffer; the resize below cuts it back.
    std::vector<uint8_t> bytes(std::max<size_t>(bufferSize, 6), 0xAB);
    bytes[0] = static_cast<uint8_t>(type >> 8);
    bytes[1] = static_cast<uint8_t>(type);
    for (int i = 0; i < 4; ++i)
        bytes[2 + i] = static_cast<uint8_t>(total >> (24 - 8 * i));
    bytes.resize(bufferSize);
    return bytes;
}

// Every class's view of the same bytes, as a reader builds them.
using ViewFactory = std::function<std::unique_ptr<CmGenericByteData>(const uint8_t*, uint64_t)>;
template <class T> ViewFactory ViewOf()
{
    return [](const uint8_t* data, uint64_t size) { return std::make_unique<T>(data, size); };
}
// The names are the keys by which the attach cases pick their view, so renaming one here means
// renaming it there.
const std::vector<std::pair<const char*, ViewFactory>>& AllViews()
{
    static const std::vector<std::pair<const char*, ViewFactory>> views = {
        {"base", ViewOf<CmGenericByteData>()},
        {"single", ViewOf<CmGenericByteDataSinglePacket>()},
        {"multi", ViewOf<CmGenericByteDataMultiPacket>()},
        {"audio", ViewOf<CmGenericAudioStreamDataPacket>()},
        {"metadata", ViewOf<CmGenericMetaDataStreamPacket>()},
        {"video", ViewOf<CmGenericVideoStreamDataPacket>()},
        {"block", ViewOf<CmGenericByteDataBlock>()},
        {"videoblock", ViewOf<CmGenericVideoByteDataBlock>()},
    };
    return views;
}

// One read of the whole packet answers as the three questions asked one by one.
void ExpectPacketBytesAsAsked(const CmGenericByteData& data, const char* name)
{
    const SmPacketBytes bytes = data.GetPacketBytes();
    EXPECT_EQ(data.GetBuffer(), bytes.buffer) << name;
    EXPECT_EQ(data.GetSize(), bytes.size) << name;
    EXPECT_EQ(data.GetType(), bytes.type) << name;
}

// The constructor that reports its read answers as GetPacketBytes does afterwards.
void ExpectConstructorReadAsAsked(const std::vector<uint8_t>& bytes, const char* name)
{
    // Starts with a non-null pointer and ones, so a constructor that left a field unset for a
    // refused buffer would fail the comparison.
    SmPacketBytes read{reinterpret_cast<uint8_t*>(&read), 1, 1};
    const CmGenericByteData data(bytes.empty() ? nullptr : bytes.data(), bytes.size(), read);
    const SmPacketBytes asked = data.GetPacketBytes();
    EXPECT_EQ(asked.buffer, read.buffer) << name;
    EXPECT_EQ(asked.size, read.size) << name;
    EXPECT_EQ(asked.type, read.type) << name;
    // Reporting the read must not change the outcome: the plain constructor has to accept the same
    // bytes with the same size.
    EXPECT_EQ(data.GetSize(), CmGenericByteData(bytes.data(), bytes.size()).GetSize()) << name;
}
} // namespace

// Emptiness has a type of its own kind here: 0xFEF0, the multi packet type, whatever the class.
// Getters then give zeros, setters refuse, and Clear still succeeds.
TEST(GenericByteData, AnEmptyObjectIsAMultiPacketWithNothingInIt)
{
    CmGenericAudioStreamDataPacket empty(true);
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_EQ(empty.GetType(), 0xFEF0u);
    EXPECT_TRUE(empty.IsMultiPacket());
    EXPECT_FALSE(empty.IsBlock());
    EXPECT_FALSE(empty.IsSinglePacket());
    EXPECT_EQ(empty.GetPayload(), nullptr);
    EXPECT_EQ(empty.GetSize(), 0u);
    EXPECT_EQ(empty.GetCodec(), 0u);
    EXPECT_EQ(empty.GetSamplingRate(), 0u);
    EXPECT_EQ(empty.GetTimeStamp(), NmTimeStamp::CmTimeStamp());
    EXPECT_FALSE(empty.SetChannelCount(2));
    EXPECT_FALSE(empty.SetPayload("x", 1));
    EXPECT_FALSE(empty.SetType(32));
    EXPECT_TRUE(empty.Clear());
    ExpectPacketBytesAsAsked(empty, "empty");
}

// Each case gives the size and header length expected in one view. A packet needs at least one
// payload byte, so a total of 42 is empty for audio, whose header is 42 bytes, while 43 attaches.
// A class's longer header applies only to its own type: video bytes in the audio view show the
// plain 6.
TEST(GenericByteData, AttachKeepsOnlyPacketsThatLieInsideTheBuffer)
{
    struct SmCase
    {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* view;
        uint64_t size; // 0: empty
        uint64_t header;
    };
    // Its header is 40 bytes: the fixed 36 and an extension of 4.
    std::vector<uint8_t> block = GoldenPacket("block_extension");
    std::vector<uint8_t> longExtension = block;
    // Byte 2 is the high byte of the extension length, so the header now reaches past the end of
    // the buffer.
    longExtension[2] = 0x10; // 4096 extension bytes
    std::vector<uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 0x4A};
    const SmCase cases[] = {
        {"five bytes", StreamPacket(32, 5, 5), "base", 0, 0},
        {"total beyond buffer", StreamPacket(32, 60, 50), "audio", 0, 0},
        {"total equals header", StreamPacket(32, 42, 50), "audio", 0, 0},
        {"total equals base header", StreamPacket(32, 6, 50), "base", 0, 0},
        {"audio in base view", StreamPacket(32, 50, 50), "base", 50, 6},
        {"audio in audio view", StreamPacket(32, 50, 50), "audio", 50, 42},
        {"longer buffer", StreamPacket(32, 43, 100), "audio", 43, 42},
        {"length 0 means the buffer", StreamPacket(48, 0, 40), "metadata", 40, 32},
        {"video in audio view", StreamPacket(16, 40, 40), "audio", 40, 6},
        {"block with extension", block, "block", block.size(), 40},
        {"block in single view", block, "single", block.size(), 40},
        {"extension beyond buffer", longExtension, "videoblock", 0, 0},
        {"multi", GoldenPacket("multi"), "multi", GoldenPacket("multi").size(), 16},
        {"unknown type", StreamPacket(0xFE10, 20, 20), "base", 20, 6},
    };
    for (const SmCase& c : cases)
        for (const auto& [name, make] : AllViews())
        {
            // A case whose view name matches none in AllViews would be passed over in this loop
            // without a failure.
            if (std::strcmp(name, c.view) != 0)
                continue;
            const auto view = make(c.bytes.data(), c.bytes.size());
            EXPECT_EQ(view->IsEmpty(), c.size == 0) << c.name;
            EXPECT_EQ(view->GetSize(), c.size) << c.name;
            // The header length is not asked for directly but taken as what the payload leaves of
            // the total; an empty view gives 0 - 0.
            EXPECT_EQ(view->GetSize() - view->GetPayloadSize(), c.header) << c.name;
            // An empty view may report itself as owner; one that holds the caller's bytes must
            // not.
            EXPECT_FALSE(view->IsOwner() && !view->IsEmpty()) << c.name;
            ExpectPacketBytesAsAsked(*view, c.name);
        }
    for (const SmCase& c : cases)
        ExpectConstructorReadAsAsked(c.bytes, c.name);
    ExpectConstructorReadAsAsked(jpeg, "jpeg");
    ExpectConstructorReadAsAsked({}, "nothing");
    // A bare JPEG is all payload in every class; a null buffer is nothing in every class.
    for (const auto& [name, make] : AllViews())
    {
        const auto view = make(jpeg.data(), jpeg.size());
        EXPECT_TRUE(view->IsRawJPEG()) << name;
        EXPECT_EQ(view->GetPayload(), jpeg.data()) << name;
        EXPECT_EQ(view->GetPayloadSize(), jpeg.size()) << name;
        ExpectPacketBytesAsAsked(*view, name);
        EXPECT_TRUE(make(nullptr, 100)->IsEmpty()) << name;
    }
    // 6 bytes are the shortest buffer taken as a bare JPEG; with 5 the same leading bytes are
    // refused.
    EXPECT_TRUE(CmGenericByteData::IsRawJPEGBuffer(jpeg.data(), 6));
    EXPECT_FALSE(CmGenericByteData::IsRawJPEGBuffer(jpeg.data(), 5));
    EXPECT_FALSE(CmGenericByteData::IsRawJPEGBuffer(block.data(), block.size()));
}

// The media factory hands its copy of a record's bytes to the packet: taken only when they hold
// one, and then freed by the packet alone (ASan sees a double or missing free).
TEST(GenericByteData, BytesAreTakenOverOnlyWhenTheyHoldAPacket)
{
    const struct
    {
        const char* name;
        std::vector<uint8_t> bytes;
        bool taken;
    } cases[] = {
        {"audio", GoldenPacket("audio"), true},
        {"multi", GoldenPacket("multi"), true},
        {"total beyond buffer", StreamPacket(32, 60, 50), false},
        {"five bytes", StreamPacket(32, 5, 5), false},
    };
    for (const auto& c : cases)
    {
        // A heap copy for each case, because the packet frees what it takes. If it refuses, the
        // unique_ptr keeps the bytes and frees them itself.
        std::unique_ptr<uint8_t[]> bytes(new uint8_t[c.bytes.size()]);
        std::memcpy(bytes.get(), c.bytes.data(), c.bytes.size());
        // Remembered now, since the unique_ptr is null after a handover; the check below uses it
        // to prove that the bytes were moved and not copied.
        const uint8_t* at = bytes.get();
        const CmGenericByteData view(c.bytes.data(), c.bytes.size());
        const CmGenericByteData packet(bytes, c.bytes.size());
        EXPECT_EQ(bytes == nullptr, c.taken) << c.name;
        EXPECT_EQ(packet.IsEmpty(), !c.taken) << c.name;
        EXPECT_EQ(packet.GetSize(), view.GetSize()) << c.name;
        if (!c.taken)
            continue;
        EXPECT_EQ(packet.GetBuffer(), at) << c.name;
        EXPECT_EQ(packet.GetPayloadSize(), view.GetPayloadSize()) << c.name;
        EXPECT_TRUE(packet.IsOwner() && packet.GetReleaseOnDestroy()) << c.name;
    }
}

TEST(GenericByteData, AllocateWritesAFreshHeaderOfTheClassType)
{
    CmGenericByteData base(true);
    CmGenericByteDataSinglePacket single(true);
    // Both refuse even a small size. The single packet class overrides neither CanAllocate nor
    // GetDefaultType, so it answers as the base class does.
    EXPECT_FALSE(base.Allocate(10));
    EXPECT_FALSE(single.Allocate(10));

    CmGenericMetaDataStreamPacket metadata;
    metadata.SetReleaseOnDestroy(true);
    EXPECT_FALSE(metadata.Allocate(0));
    ASSERT_TRUE(metadata.Allocate(8));
    EXPECT_TRUE(metadata.IsOwner());
    // 32 header bytes and 8 of payload.
    EXPECT_EQ(metadata.GetSize(), 40u);
    const std::vector<uint8_t> header(metadata.GetBuffer(), metadata.GetBuffer() + 32);
    std::vector<uint8_t> expected(32, 0);
    // Low bytes of the two big-endian fields: type 48 ends at offset 1, total length 40 at offset
    // 5. The other header bytes must be zero.
    expected[1] = 48;
    expected[5] = 40;
    EXPECT_EQ(header, expected);

    // A second allocation replaces (and frees) the first.
    CmGenericByteDataBlock block(true);
    ASSERT_TRUE(block.Allocate(100));
    ASSERT_TRUE(block.Allocate(12));
    const uint8_t* bytes = block.GetBuffer();
    EXPECT_EQ(block.GetSize(), 48u);
    EXPECT_EQ(block.GetType(), 1u);
    // A block stores its payload length, not its total: the u32 at offset 8 ends at offset 11 and
    // holds 12, not 48. Offset 5, where a stream packet has its length, lies in the block's flags
    // and stays 0.
    EXPECT_EQ(bytes[11], 12);
    EXPECT_EQ(bytes[5], 0);

    // The 32-bit length field cannot describe larger packets.
    CmGenericAudioStreamDataPacket audio(true);
    // The payload is 4294967254 bytes; with the 42-byte header that makes 2^32, one more than the
    // field can hold.
    EXPECT_FALSE(audio.Allocate(std::numeric_limits<uint32_t>::max() - 41));
    EXPECT_FALSE(block.Allocate(uint64_t{1} << 32));
    // A refused allocation must leave the earlier packet in place, at the same address.
    EXPECT_EQ(block.GetBuffer(), bytes);
}

TEST(GenericByteData, CopiesOwnTheirBytesAndViewsNeverFreeTheCallers)
{
    std::vector<uint8_t> bytes = GoldenPacket("video");
    {
        // Clear and destruction of a view leave the caller's bytes alone (ASan would see a free).
        CmGenericVideoStreamDataPacket view(bytes.data(), bytes.size());
        // The release flag alone must not make the view free bytes it does not own, yet the copy
        // below takes the flag over.
        view.SetReleaseOnDestroy(true);
        CmGenericVideoStreamDataPacket copy(view);
        EXPECT_TRUE(copy.GetReleaseOnDestroy());
        EXPECT_NE(copy.GetBuffer(), bytes.data());
        EXPECT_EQ(std::vector<uint8_t>(copy.GetBuffer(), copy.GetBuffer() + copy.GetSize()), bytes);
        EXPECT_EQ(copy.GetSize() - copy.GetPayloadSize(), 32u);
        // Writing to the copy must not reach the caller's bytes, so the view still reads the
        // golden number 7.
        EXPECT_TRUE(copy.SetSequenceNumber(99));
        EXPECT_EQ(view.GetSequenceNumber(), 7);
        EXPECT_TRUE(view.Clear());
        EXPECT_TRUE(view.IsEmpty());
    }
    CmGenericByteDataBlock block(GoldenPacket("block").data(), GoldenPacket("block").size());
    CmGenericByteDataBlock target(true);
    ASSERT_TRUE(target.Allocate(1000));
    // Assignment has to release the 1000-byte allocation and give the target its own copy,
    // although the source is only a view.
    target = block;
    EXPECT_EQ(target.GetSize(), block.GetSize());
    EXPECT_TRUE(target.IsOwner());
    // Self-assignment must not free the bytes before they are copied; the image count read next
    // would show it.
    target = target;
    EXPECT_EQ(target.GetImageCount(), 3);
    CmGenericByteDataBlock emptyCopy{CmGenericByteDataBlock()};
    EXPECT_TRUE(emptyCopy.IsEmpty());
}

TEST(GenericByteData, SetPayloadAndSetTypeStayInsideTheBuffer)
{
    CmGenericByteDataBlock block(true);
    ASSERT_TRUE(block.Allocate(4));
    EXPECT_FALSE(block.SetPayload("abcde", 5));
    EXPECT_FALSE(block.SetPayload(nullptr, 1));
    EXPECT_TRUE(block.SetPayload("abcd", 4));
    EXPECT_EQ(std::memcmp(block.GetPayload(), "abcd", 4), 0);
    // Copies "bcd" one place to the left inside the payload; the fourth byte is not written, which
    // gives "bcdd".
    EXPECT_TRUE(block.SetPayload(block.GetPayload() + 1, 3)); // overlapping source
    EXPECT_EQ(std::memcmp(block.GetPayload(), "bcdd", 4), 0);
    // Four bytes would fit, but a source that starts in the packet's own header is refused.
    EXPECT_FALSE(block.SetPayload(block.GetBuffer(), 4));

    std::vector<uint8_t> jpeg = {0xFF, 0xD8, 1, 2, 3, 4, 5};
    CmGenericByteData raw(jpeg.data(), jpeg.size());
    // In a bare JPEG the payload is the whole buffer, so source and target are the same bytes
    // here.
    EXPECT_TRUE(raw.SetPayload(jpeg.data(), jpeg.size()));
    EXPECT_FALSE(raw.SetPayload(jpeg.data(), 3));
    EXPECT_FALSE(raw.SetType(1)); // no header to retype

    std::vector<uint8_t> bytes = GoldenPacket("audio");
    CmGenericByteData packet(bytes.data(), bytes.size());
    // 0xFE00 lies just above the single packet types, and 0xFFD8 would turn the header into the
    // start of a bare JPEG.
    EXPECT_FALSE(packet.SetType(0xFE00));
    EXPECT_FALSE(packet.SetType(0xFFD8));
    EXPECT_TRUE(packet.SetType(48));
    EXPECT_EQ(packet.GetType(), 48u);
    EXPECT_EQ(packet.GetSize(), bytes.size());
    // A block header (36) still fits the 50 bytes; its extension word is the old length's high half.
    EXPECT_TRUE(packet.SetType(10));
    EXPECT_EQ(packet.GetSize() - packet.GetPayloadSize(), 36u);
    CmGenericAudioStreamDataPacket audio(GoldenPacket("audio").data(), 50);
    // The audio class refuses a type that is not its own, although the base view above could
    // change from audio to another type.
    EXPECT_FALSE(audio.SetType(16));
}

// Threads 0 and 2 write header fields while 1 and 3 read. Size and type are not among the fields
// written, so each read must give 96 (32 + 64) and 16.
TEST(GenericByteData, OneObjectServesConcurrentReadersAndWriters)
{
    CmGenericVideoStreamDataPacket packet(true);
    ASSERT_TRUE(packet.Allocate(64));
    std::atomic<bool> failed{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&packet, &failed, t]
            {
                for (int i = 0; i < 2000; ++i)
                {
                    if (t % 2 == 0)
                        failed = failed || !packet.SetSequenceNumber(static_cast<uint16_t>(i)) ||
                                 !packet.SetKeyFrame(i % 2 == 0);
                    else
                        failed = failed || packet.GetSize() != 96 || packet.GetType() != 16;
                    // The result is not checked, since either value is right while another thread
                    // switches it; the call only adds a reader.
                    packet.IsKeyFrame();
                }
            });
    // Joined before the result is read and before the packet, which the threads hold by reference,
    // goes out of scope.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_FALSE(failed);
}
