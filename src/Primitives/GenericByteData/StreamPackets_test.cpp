/*
 * Checks the audio, metadata and video stream packet classes and the multi packet search against
 * reference packets made by a Python script. Layout tests read a reference packet field by field,
 * then build the same packet through the setters and compare all bytes. The last test runs altered
 * packets through both ReadBody and a view and requires equal answers, using the helpers defined
 * just before it.
 */
#include "Primitives/GenericByteData/GenericAudioStreamDataPacket.h"
#include "Primitives/GenericByteData/GenericByteDataMultiPacket.h"
#include "Primitives/GenericByteData/GenericMetaDataStreamPacket.h"
#include "Primitives/GenericByteData/GenericVideoStreamDataPacket.h"
#include "Primitives/GenericByteData/GoldenPacketsTestSupport.h"
#include "Primitives/GenericByteData/StreamPacketBody.h"
#include "Primitives/TimeStamp/TimeError.h"
#include "Primitives/TimeStamp/TimeStamp.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>

using namespace NmGenericByteData;
using NmGenericByteDataTest::GoldenPacket;
using NmGenericByteDataTest::kT1;
using NmGenericByteDataTest::kT2;
using NmTimeStamp::CmTimeStamp;

namespace
{
// Copies the whole packet, header included, so that comparisons also cover bytes no getter
// reports.
std::vector<uint8_t> Bytes(const CmGenericByteData& packet)
{
    return std::vector<uint8_t>(packet.GetBuffer(), packet.GetBuffer() + packet.GetSize());
}
} // namespace

TEST(StreamPackets, AudioPacketReadsAndWritesTheReferenceLayout)
{
    const std::vector<uint8_t>& golden = GoldenPacket("audio");
    const CmGenericAudioStreamDataPacket read(golden.data(), golden.size());
    EXPECT_EQ(read.GetCodec(), 18u);
    EXPECT_EQ(read.GetSequenceNumber(), 0x1234);
    // One below the sequence number. The packet built below has no separate call for it, yet must
    // match the reference.
    EXPECT_EQ(read.GetPreviousSequenceNumber(), 0x1233);
    EXPECT_EQ(read.GetTimeStamp(), CmTimeStamp(kT1));
    EXPECT_EQ(read.GetNumberOfSamples(), 1024u);
    EXPECT_EQ(read.GetChannelCount(), 2u);
    EXPECT_EQ(read.GetBitsPerSample(), 16u);
    EXPECT_EQ(read.GetSamplingRate(), 48000u);
    EXPECT_EQ(read.GetCodecParameter(), 0x1210);
    EXPECT_EQ(read.GetPayloadSize(), 8u);

    // Filled as the audio encoder fills a fresh packet.
    CmGenericAudioStreamDataPacket built(true);
    // The argument is the payload size; with the 42-byte header the packet is 50 bytes long.
    ASSERT_TRUE(built.Allocate(8));
    EXPECT_TRUE(built.SetCodec(18));
    EXPECT_TRUE(built.SetCodecParameter(0x1210));
    EXPECT_TRUE(built.SetChannelCount(2));
    EXPECT_TRUE(built.SetSamplingRate(48000));
    EXPECT_TRUE(built.SetBitsPerSample(16));
    EXPECT_TRUE(built.SetSequenceNumber(0x1234));
    EXPECT_TRUE(built.SetTimeStamp(CmTimeStamp(kT1)));
    EXPECT_TRUE(built.SetNumberOfSamples(1024));
    EXPECT_TRUE(built.SetPayload("AUDIOPAY", 8));
    // Also covers what no setter call wrote, such as the type and length, which must already be
    // right after Allocate.
    EXPECT_EQ(Bytes(built), golden);
}

TEST(StreamPackets, AudioSettersRefuseValuesOutsideTheirRange)
{
    CmGenericAudioStreamDataPacket packet(true);
    ASSERT_TRUE(packet.Allocate(4));
    // Taken before the refused calls, to show that a setter returning false leaves the packet
    // unchanged.
    const std::vector<uint8_t> before = Bytes(packet);
    EXPECT_FALSE(packet.SetChannelCount(0));
    EXPECT_FALSE(packet.SetChannelCount(256));
    EXPECT_FALSE(packet.SetBitsPerSample(0));
    EXPECT_FALSE(packet.SetBitsPerSample(256));
    EXPECT_FALSE(packet.SetSamplingRate(1));
    // 2^32 is one past the largest u32, which is accepted further down.
    EXPECT_FALSE(packet.SetSamplingRate(uint64_t{1} << 32));
    EXPECT_FALSE(packet.SetNumberOfSamples(1));
    // The last value, 0x10001, would become 1 if it were cut to 16 bits before the check.
    for (uint32_t codec : {0u, 13u, 15u, 21u, 0x10000u + 1})
        EXPECT_FALSE(packet.SetCodec(codec)) << codec;
    EXPECT_FALSE(packet.SetTimeStamp(CmTimeStamp(-1))); // before 1970 has no wire form
    EXPECT_EQ(Bytes(packet), before);
    // The sequence number is still 0, and the one before it wraps round to 65535.
    EXPECT_EQ(packet.GetPreviousSequenceNumber(), 65535);
    EXPECT_TRUE(packet.SetCodec(12));
    EXPECT_TRUE(packet.SetCodec(16));
    EXPECT_TRUE(packet.SetSamplingRate(0xFFFFFFFF));
    EXPECT_EQ(packet.GetSamplingRate(), 0xFFFFFFFFu);
    // A stored codec outside the list reads as none.
    packet.GetBuffer()[7] = 14;
    // Byte 7 is the low byte of the big-endian codec field, whose high byte is 0 after
    // SetCodec(16).
    EXPECT_EQ(packet.GetCodec(), 0u);
}

TEST(StreamPackets, AudioDurationRoundsTheRestUpToTicks)
{
    CmGenericAudioStreamDataPacket packet(true);
    ASSERT_TRUE(packet.Allocate(4));
    // No samples have been set yet.
    EXPECT_TRUE(packet.GetDuration().IsZero());
    ASSERT_TRUE(packet.SetNumberOfSamples(160));
    EXPECT_TRUE(packet.GetDuration().IsZero()); // no rate yet
    ASSERT_TRUE(packet.SetSamplingRate(44100));
    // A tick is 100 ns, 10000 to the millisecond. 160000 / 44100 is 3 ms with 27700 left over;
    // 27700 * 10000 / 44100 is 6281.2, rounded up to 6282.
    EXPECT_EQ(packet.GetDuration().GetTicks(), 3 * 10000 + 6282);
    ASSERT_TRUE(packet.SetNumberOfSamples(1024));
    ASSERT_TRUE(packet.SetSamplingRate(48000));
    // 1024000 / 48000 is 21 ms with 16000 left over, which is 3333.3 ticks, rounded up to 3334.
    EXPECT_EQ(packet.GetDuration().GetTicks(), 21 * 10000 + 3334);
    ASSERT_TRUE(packet.SetSamplingRate(8000));
    ASSERT_TRUE(packet.SetNumberOfSamples(160));
    // 160000 / 8000 is exactly 20 ms, so there is nothing to round.
    EXPECT_EQ(packet.GetDuration().GetTicks(), 20 * 10000);
}

TEST(StreamPackets, TypedAccessorsRefuseOtherPacketTypes)
{
    const std::vector<uint8_t>& golden = GoldenPacket("video");
    CmGenericAudioStreamDataPacket audio(golden.data(), golden.size());
    // The view does hold the video packet; it is the typed accessors that check the type, giving
    // zeros from getters and false from setters.
    EXPECT_FALSE(audio.IsEmpty());
    EXPECT_EQ(audio.GetSequenceNumber(), 0);
    EXPECT_EQ(audio.GetCodec(), 0u);
    EXPECT_EQ(audio.GetTimeStamp(), CmTimeStamp());
    EXPECT_FALSE(audio.SetSequenceNumber(1));
    EXPECT_FALSE(audio.SetCodecParameter(1));
    CmGenericMetaDataStreamPacket metadata(golden.data(), golden.size());
    EXPECT_FALSE(metadata.SetMetaDataKind(1));
    EXPECT_EQ(metadata.GetTimeStamp(), CmTimeStamp());
}

TEST(StreamPackets, MetaDataPacketReadsAndWritesTheReferenceLayout)
{
    const std::vector<uint8_t>& golden = GoldenPacket("metadata");
    const CmGenericMetaDataStreamPacket read(golden.data(), golden.size());
    EXPECT_EQ(read.GetMetaDataKind(), 4u);
    EXPECT_EQ(read.GetSequenceNumber(), 0);
    EXPECT_EQ(read.GetTimeStamp(), CmTimeStamp(kT2));

    CmGenericMetaDataStreamPacket built;
    // The default constructor takes no ownership flag, so it is set here for the destructor to
    // free what Allocate creates.
    built.SetReleaseOnDestroy(true);
    ASSERT_TRUE(built.Allocate(8));
    // 0 and 5 lie just outside the accepted kinds 1 to 4.
    EXPECT_FALSE(built.SetMetaDataKind(0));
    EXPECT_FALSE(built.SetMetaDataKind(5));
    EXPECT_TRUE(built.SetMetaDataKind(4));
    EXPECT_TRUE(built.SetSequenceNumber(0));
    EXPECT_TRUE(built.SetTimeStamp(CmTimeStamp(kT2)));
    EXPECT_TRUE(built.SetPayload("<event/>", 8));
    EXPECT_EQ(Bytes(built), golden);
}

TEST(StreamPackets, VideoPacketReadsAndWritesTheReferenceLayout)
{
    const std::vector<uint8_t>& golden = GoldenPacket("video");
    const CmGenericVideoStreamDataPacket read(golden.data(), golden.size());
    EXPECT_EQ(read.GetCodec(), 10u);
    EXPECT_EQ(read.GetSequenceNumber(), 7);
    EXPECT_TRUE(read.IsKeyFrame());
    bool interlaced = false;
    bool fieldOrder = false;
    uint32_t mode = 0;
    EXPECT_TRUE(read.GetInterlacing(interlaced, fieldOrder, mode));
    EXPECT_TRUE(interlaced);
    EXPECT_TRUE(fieldOrder);
    EXPECT_EQ(mode, 2u);
    // 99 is no orientation code, so an output left unwritten would show up below.
    uint32_t code = 99;
    EXPECT_TRUE(read.GetOrientationCode(code));
    // Codes 7 and 12 both mean flipped plus quarter turn; reading gives 7 for that pair of bits.
    EXPECT_EQ(code, 7u);
    EXPECT_EQ(read.GetSequenceBeginTime(), CmTimeStamp(kT1));
    EXPECT_EQ(read.GetFrameTime(), CmTimeStamp(kT2));

    CmGenericVideoStreamDataPacket built(true);
    ASSERT_TRUE(built.Allocate(6));
    EXPECT_TRUE(built.SetCodec(10));
    EXPECT_TRUE(built.SetSequenceNumber(7));
    EXPECT_TRUE(built.SetKeyFrame(true));
    // 6 & 3 is 2, the mode stored in the reference packet.
    EXPECT_TRUE(built.SetInterlacing(true, true, 2 | 4)); // the mode keeps two bits
    EXPECT_TRUE(built.SetOrientation(true, false, true));
    EXPECT_TRUE(built.SetSequenceBeginTime(CmTimeStamp(kT1)));
    EXPECT_TRUE(built.SetFrameTime(CmTimeStamp(kT2)));
    // The payload starts right after the 32-byte header.
    EXPECT_TRUE(built.SetPayload(golden.data() + 32, 6));
    EXPECT_EQ(Bytes(built), golden);
}

TEST(StreamPackets, VideoFlagChangesKeepTheOtherBits)
{
    CmGenericVideoStreamDataPacket packet(true);
    ASSERT_TRUE(packet.Allocate(1));
    // Bytes 10 and 11 are the big-endian flags, here 0xF80E: every bit that the three setters must
    // leave alone is set.
    packet.GetBuffer()[10] = 0xF8; // bits 11 to 15, which no accessor owns
    packet.GetBuffer()[11] = 0x0E; // bits 1 to 3
    EXPECT_TRUE(packet.SetKeyFrame(true));
    EXPECT_TRUE(packet.SetInterlacing(true, false, 3));
    EXPECT_TRUE(packet.SetOrientationCode(5));
    uint32_t code = 0;
    EXPECT_TRUE(packet.GetOrientationCode(code));
    // Codes 5 and 3 both mean flipped plus mirrored, and 3 is the one that reading returns.
    EXPECT_EQ(code, 3u);
    // 0xF80E gains 0x0001 for the key frame, 0x00D0 for interlaced with mode 3 and 0x0300 for the
    // orientation, which makes 0xFBDF.
    EXPECT_EQ(packet.GetBuffer()[10], 0xFB);
    EXPECT_EQ(packet.GetBuffer()[11], 0xDF);
    EXPECT_FALSE(packet.SetOrientationCode(16));
    EXPECT_TRUE(packet.SetKeyFrame(false));
    EXPECT_TRUE(packet.SetInterlacing(false, false, 0));
    // The refused code 16 changed nothing and the orientation bits 0x300 remain; only the key
    // frame and interlacing bits are cleared.
    EXPECT_EQ(packet.GetBuffer()[10], 0xFB);
    EXPECT_EQ(packet.GetBuffer()[11], 0x0E);

    // The neighbours of the two valid ranges, 1 to 15 and 128 alone.
    for (uint32_t codec : {0u, 16u, 127u, 129u})
        EXPECT_FALSE(packet.SetCodec(codec)) << codec;
    EXPECT_TRUE(packet.SetCodec(128));
    EXPECT_EQ(packet.GetCodec(), 128u);
    // The high codec byte is 0 after SetCodec(128), so the field now holds 200.
    packet.GetBuffer()[7] = 200;
    EXPECT_EQ(packet.GetCodec(), 0u);
}

TEST(StreamPackets, TimeFieldsTooLargeForAStampThrowTheTimeError)
{
    std::vector<uint8_t> bytes = GoldenPacket("video");
    // A view over `bytes`, so the edits below reach it without building a new one. The vector must
    // not be resized meanwhile.
    const CmGenericVideoStreamDataPacket packet(bytes.data(), bytes.size());
    // The first value is one past the largest that fits a stamp. The other two exceed int64_t: a
    // plain cast would turn ~0 into -1, which is a valid stamp, so they show that large counts are
    // not wrapped.
    for (uint64_t milliseconds : {uint64_t{1833029933770956}, ~uint64_t{0}, uint64_t{1} << 63})
    {
        // Writes the big-endian frame time field at bytes 20 to 27, highest byte first.
        for (int i = 0; i < 8; ++i)
            bytes[20 + i] = static_cast<uint8_t>(milliseconds >> (56 - 8 * i));
        EXPECT_THROW(packet.GetFrameTime(), NmTimeStamp::CmTimeError) << milliseconds;
    }
    for (int i = 0; i < 8; ++i)
        bytes[20 + i] = static_cast<uint8_t>(uint64_t{1833029933770955} >> (56 - 8 * i));
    EXPECT_EQ(packet.GetFrameTime().GetMilliseconds(), 1833029933770955);
}

TEST(StreamPackets, MultiPacketFindsTheFirstContainedPacketOfEachType)
{
    const std::vector<uint8_t>& golden = GoldenPacket("multi");
    const CmGenericByteDataMultiPacket multi(golden.data(), golden.size());
    const uint8_t* data = nullptr;
    uint64_t size = 0;
    ASSERT_TRUE(multi.FindMetaDataStreamPacket(data, size));
    // The metadata packet comes first, directly after the 16-byte multi packet header. The result
    // points into the buffer and is not a copy.
    EXPECT_EQ(data, golden.data() + 16);
    EXPECT_EQ(size, GoldenPacket("metadata").size());
    ASSERT_TRUE(multi.FindAudioStreamPacket(data, size));
    EXPECT_EQ(std::vector<uint8_t>(data, data + size), GoldenPacket("audio"));
    // The block before it is walked over, counted and skipped.
    ASSERT_TRUE(multi.FindVideoStreamPacket(data, size));
    EXPECT_EQ(std::vector<uint8_t>(data, data + size), GoldenPacket("video"));

    const std::vector<uint8_t>& shortMulti = GoldenPacket("multi_short");
    const CmGenericByteDataMultiPacket counted(shortMulti.data(), shortMulti.size());
    EXPECT_TRUE(counted.FindAudioStreamPacket(data, size));
    EXPECT_FALSE(counted.FindVideoStreamPacket(data, size));
    // Both outputs still held the audio packet from the call before, so a failed search must reset
    // them.
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(size, 0u);

    const std::vector<uint8_t>& broken = GoldenPacket("multi_broken");
    EXPECT_FALSE(CmGenericByteDataMultiPacket(broken.data(), broken.size()).FindAudioStreamPacket(data, size));

    // Count 0, and a count that stops the walk before the audio packet.
    std::vector<uint8_t> bytes = golden;
    // Byte 7 is the low byte of the packet count.
    bytes[7] = 0;
    EXPECT_FALSE(CmGenericByteDataMultiPacket(bytes.data(), bytes.size()).FindMetaDataStreamPacket(data, size));
    // With a count of 1 the walk covers the metadata packet and ends before the audio packet,
    // although its bytes are still there.
    bytes[7] = 1;
    EXPECT_TRUE(CmGenericByteDataMultiPacket(bytes.data(), bytes.size()).FindMetaDataStreamPacket(data, size));
    EXPECT_FALSE(CmGenericByteDataMultiPacket(bytes.data(), bytes.size()).FindAudioStreamPacket(data, size));
    // A stream packet is no multi packet.
    const std::vector<uint8_t>& audio = GoldenPacket("audio");
    EXPECT_FALSE(CmGenericByteDataMultiPacket(audio.data(), audio.size()).FindAudioStreamPacket(data, size));
}

namespace
{
// What a reader of one packet class learns of an item, from a view or from ReadBody; the time
// is absent where reading it throws.
struct SmItemAnswer
{
    bool found = false;
    const uint8_t* payload = nullptr;
    uint64_t payloadSize = 0;
    std::optional<int64_t> time;
    bool keyFrame = false;
    // The payload is compared by address, so both readers must point at the same byte of the same
    // buffer, not just at equal content.
    bool operator==(const SmItemAnswer&) const = default;
};

// Turns the time error into an absent value, so that two readers which both throw compare equal.
// Any other exception passes through and fails the test.
std::optional<int64_t> TimeOrNone(const std::function<CmTimeStamp()>& read)
{
    try
    {
        return read().GetMilliseconds();
    }
    catch (const NmTimeStamp::CmTimeError&)
    {
        return std::nullopt;
    }
}

template <class Packet> SmItemAnswer FromBody(const std::vector<uint8_t>& bytes, uint64_t length)
{
    SmStreamPacketBody body;
    SmItemAnswer answer;
    // A cleared vector may still return a non-null data(), so null is passed explicitly to make it
    // the case without a buffer.
    answer.found = Packet::ReadBody(bytes.empty() ? nullptr : bytes.data(), length, body);
    // With nothing found the other fields keep their defaults, and two such answers compare equal.
    if (!answer.found)
        return answer;
    answer.payload = body.payload;
    answer.payloadSize = body.payloadSize;
    answer.time = TimeOrNone([&] { return body.GetTime(); });
    answer.keyFrame = body.keyFrame;
    return answer;
}

// Builds the same answer as FromBody, but through the class's getters. The time and key frame
// getters are passed in because their names differ between classes and not every class has a key
// frame flag. The caller names Packet explicitly, since it can't be deduced from lambdas.
template <class Packet>
SmItemAnswer FromView(const std::vector<uint8_t>& bytes, uint64_t length,
                      const std::function<CmTimeStamp(const Packet&)>& time,
                      const std::function<bool(const Packet&)>& keyFrame)
{
    const Packet view(bytes.empty() ? nullptr : bytes.data(), length);
    SmItemAnswer answer;
    answer.found = !view.IsEmpty();
    if (!answer.found)
        return answer;
    answer.payload = view.GetPayload();
    answer.payloadSize = view.GetPayloadSize();
    answer.time = TimeOrNone([&] { return time(view); });
    answer.keyFrame = keyFrame(view);
    return answer;
}

// Writes the low `width` bytes of `value`, highest first: 33 with width 4 becomes 0, 0, 0, 33. The
// width may be at most 8, and the bytes must already exist in the vector.
void SetBigEndian(std::vector<uint8_t>& bytes, size_t offset, uint64_t value, int width)
{
    for (int i = 0; i < width; ++i)
        bytes[offset + i] = static_cast<uint8_t>(value >> (8 * (width - 1 - i)));
}
} // namespace

// The media factory reads every item through ReadBody instead of a view: over any bytes of the
// class's type, the two must agree on whether there is a packet, its payload, time and flag.
TEST(StreamPackets, ReadBodyAnswersAsAViewOverTheSameBytes)
{
    // One row per reference packet. The std::function members hide the packet class, so that a
    // single loop can run over all of them.
    struct SmKind
    {
        const char* golden;
        // Header length and time offset are written as plain numbers in the table, so a wrong
        // constant in the packet classes is not copied into the test.
        size_t header;
        size_t timeOffset;
        std::function<SmItemAnswer(const std::vector<uint8_t>&, uint64_t)> body;
        std::function<SmItemAnswer(const std::vector<uint8_t>&, uint64_t)> view;
    };
    const auto audioTime = [](const CmGenericAudioStreamDataPacket& p) { return p.GetTimeStamp(); };
    const auto metaTime = [](const CmGenericMetaDataStreamPacket& p) { return p.GetTimeStamp(); };
    const auto videoTime = [](const CmGenericVideoStreamDataPacket& p) { return p.GetFrameTime(); };
    const auto noFlag = [](const auto&) { return false; };
    const auto videoFlag = [](const CmGenericVideoStreamDataPacket& p) { return p.IsKeyFrame(); };
    // The view lambdas capture the getters above by reference, so the table must not outlive this
    // scope.
    const SmKind kinds[] = {
        {"audio", 42, 12, FromBody<CmGenericAudioStreamDataPacket>,
         [&](const std::vector<uint8_t>& b, uint64_t n)
         { return FromView<CmGenericAudioStreamDataPacket>(b, n, audioTime, noFlag); }},
        {"metadata", 32, 12, FromBody<CmGenericMetaDataStreamPacket>,
         [&](const std::vector<uint8_t>& b, uint64_t n)
         { return FromView<CmGenericMetaDataStreamPacket>(b, n, metaTime, noFlag); }},
        {"video", 32, 20, FromBody<CmGenericVideoStreamDataPacket>,
         [&](const std::vector<uint8_t>& b, uint64_t n)
         { return FromView<CmGenericVideoStreamDataPacket>(b, n, videoTime, videoFlag); }},
        {"video_delta", 32, 20, FromBody<CmGenericVideoStreamDataPacket>,
         [&](const std::vector<uint8_t>& b, uint64_t n)
         { return FromView<CmGenericVideoStreamDataPacket>(b, n, videoTime, videoFlag); }},
    };
    struct SmChange
    {
        const char* name;
        // Changes the golden bytes; returns the length handed to the reader.
        std::function<uint64_t(std::vector<uint8_t>&, const SmKind&)> apply;
        // Whether ReadBody must find a packet. Stated separately from the comparison with the
        // view, so the two can't pass by being wrong in the same way.
        bool found;
    };
    // The total length is the big-endian u32 at bytes 2 to 5, after the type, and counts the
    // header as well.
    const auto total = [](std::vector<uint8_t>& b, uint32_t value) { SetBigEndian(b, 2, value, 4); };
    // Most rows edit the bytes and then return the length, joined by a comma operator. They cover
    // both sides of each limit: a total equal to the header leaves no payload and finds nothing,
    // one more gives a single payload byte; five bytes are fewer than the six of type and length.
    // An oversized time still counts as found, because ReadBody only copies the field and the
    // error comes from GetTime.
    const SmChange changes[] = {
        {"as written", [](std::vector<uint8_t>& b, const SmKind&) { return b.size(); }, true},
        {"buffer longer than the packet",
         [](std::vector<uint8_t>& b, const SmKind&)
         {
             // Taken before the resize, so exactly nine filler bytes follow the packet while its
             // length field keeps the old total.
             const uint64_t size = b.size();
             b.resize(size + 9, 0x5A);
             return b.size();
         },
         true},
        {"length 0 means the buffer", [&](std::vector<uint8_t>& b, const SmKind&) { return total(b, 0), b.size(); },
         true},
        {"length beyond the buffer",
         [&](std::vector<uint8_t>& b, const SmKind&)
         { return total(b, static_cast<uint32_t>(b.size() + 1)), b.size(); },
         false},
        {"header only", [](std::vector<uint8_t>&, const SmKind& k) { return uint64_t{k.header}; }, false},
        {"length equals the header",
         [&](std::vector<uint8_t>& b, const SmKind& k) { return total(b, static_cast<uint32_t>(k.header)), b.size(); },
         false},
        {"length one past the header",
         [&](std::vector<uint8_t>& b, const SmKind& k)
         { return total(b, static_cast<uint32_t>(k.header + 1)), b.size(); },
         true},
        {"cut short", [](std::vector<uint8_t>& b, const SmKind&) { return b.size() - 1; }, false},
        {"five bytes", [](std::vector<uint8_t>&, const SmKind&) { return uint64_t{5}; }, false},
        {"no buffer", [](std::vector<uint8_t>& b, const SmKind&) { return b.clear(), uint64_t{40}; }, false},
        {"another type", [](std::vector<uint8_t>& b, const SmKind&) { return b[1] = 0x11, b.size(); }, false},
        {"time too large for a stamp",
         [](std::vector<uint8_t>& b, const SmKind& k)
         { return SetBigEndian(b, k.timeOffset, ~uint64_t{0}, 8), b.size(); },
         true},
        {"time in the signed range's top",
         [](std::vector<uint8_t>& b, const SmKind& k)
         { return SetBigEndian(b, k.timeOffset, 1833029933770955, 8), b.size(); },
         true},
    };
    for (const SmKind& kind : kinds)
        for (const SmChange& change : changes)
        {
            // A fresh copy for each case, since the changes edit it in place.
            std::vector<uint8_t> bytes = GoldenPacket(kind.golden);
            // Must come before both readers run. The length may differ from the vector's size: the
            // row without a buffer passes 40 with no bytes at all.
            const uint64_t length = change.apply(bytes, kind);
            const SmItemAnswer body = kind.body(bytes, length);
            const std::string name = std::string(kind.golden) + ": " + change.name;
            EXPECT_EQ(body.found, change.found) << name;
            // "another type" is the one case where the view sees a packet of a type it does not
            // read: ReadBody is asked for its own type only.
            if (std::strcmp(change.name, "another type") != 0)
            {
                // Reads the same vector as the ReadBody call above, which makes the payload
                // addresses comparable.
                EXPECT_TRUE(body == kind.view(bytes, length)) << name;
            }
        }
}
