/*
 * Checks media data built over reference packets: which bytes form the data block and the body,
 * how stamps turn into milliseconds, what an object without bytes answers and what clones share.
 * ReadAs binds a packet class and a rule for its times into one callable, so a single table can
 * cover several packet classes; MediaDataOver then builds the object from the raw bytes. Bytes
 * turns a pointer and a size into a vector, so that contents are compared there. The clone test
 * also compares addresses, since sharing is its point.
 */
#include "Primitives/GenericByteData/GenericAudioStreamDataPacket.h"
#include "Primitives/GenericByteData/GenericMetaDataStreamPacket.h"
#include "Primitives/GenericByteData/GenericVideoByteDataBlock.h"
#include "Toolkits/Framework/Core/MediaDataTestSupport.h"
#include "Toolkits/Framework/Core/PlainProperties.h"
#include "Toolkits/Framework/Core/PropertyNames.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace
{
using namespace NmToolkit;
using NmGenericByteDataTest::GoldenPacket;
using NmGenericByteDataTest::kT1;
using NmGenericByteDataTest::kT2;
using NmTimeStamp::CmTimeStamp;
using NmToolkitTest::MediaDataOver;

std::vector<uint8_t> Bytes(const uint8_t* data, uint64_t size)
{
    // A null pointer gives an empty vector whatever the size, so the size needs its own check.
    return data == nullptr ? std::vector<uint8_t>() : std::vector<uint8_t>(data, data + size);
}

using Make = std::function<std::unique_ptr<CmMediaData_NEW>(const std::vector<uint8_t>&)>;

// Media data over a packet read as `Packet`, with the begin and end time that `times` takes
// from it.
template <class Packet, class Times> Make ReadAs(Times times)
{
    // `times` is captured by value because the returned callable outlives this call.
    return [times](const std::vector<uint8_t>& bytes)
    {
        // The view serves only to read the times; MediaDataOver makes its own packet from the same
        // bytes.
        const Packet view(bytes.data(), bytes.size());
        const auto [begin, end] = times(view);
        return MediaDataOver<Packet>(bytes, nullptr, begin, end);
    };
}

// Media data over the reference packets, with the times each packet carries: the whole packet
// is the data block and what follows its header the body.
TEST(MediaData_NEW, ReferencePacketsGiveTheirBlockBodyAndTimes)
{
    using namespace NmGenericByteData;
    const auto frameTime = [](const CmGenericVideoStreamDataPacket& p)
    { return std::pair(p.GetFrameTime(), p.GetFrameTime()); };
    // The packet gives a start and a duration, so the end is computed: 1024 / 48000 s is 21.33 ms,
    // which the table expects as 21 whole milliseconds.
    const auto audioSpan = [](const CmGenericAudioStreamDataPacket& p)
    { return std::pair(p.GetTimeStamp(), p.GetTimeStamp() + p.GetDuration()); };
    const auto metadataTime = [](const CmGenericMetaDataStreamPacket& p)
    { return std::pair(p.GetTimeStamp(), p.GetTimeStamp()); };
    const auto blockSpan = [](const CmGenericVideoByteDataBlock& p)
    { return std::pair(p.GetBeginTime(), p.GetEndTime()); };
    const struct
    {
        const char* packet;
        Make make;
        // Distance from the start of the block to the body. It differs even within one packet
        // class: 36 for the plain block, 40 for the one with an extension.
        uint64_t headerLength;
        int64_t begin;
        int64_t end;
    } cases[] = {
        {"video", ReadAs<CmGenericVideoStreamDataPacket>(frameTime), 32, kT2, kT2},
        {"audio", ReadAs<CmGenericAudioStreamDataPacket>(audioSpan), 42, kT1, kT1 + 21}, // 1024 samples at 48 kHz
        {"metadata", ReadAs<CmGenericMetaDataStreamPacket>(metadataTime), 32, kT2, kT2},
        {"block", ReadAs<CmGenericVideoByteDataBlock>(blockSpan), 36, kT1, kT2},
        {"block_extension", ReadAs<CmGenericVideoByteDataBlock>(blockSpan), 40, kT1, kT2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.packet);
        const std::vector<uint8_t>& packet = GoldenPacket(c.packet);
        const std::unique_ptr<CmMediaData_NEW> data = c.make(packet);
        EXPECT_EQ(packet.size(), data->GetDataSize());
        EXPECT_EQ(packet, Bytes(data->GetDataPointer(), data->GetDataSize()));
        // The subtraction is meaningful only because the body points into the same buffer as the
        // data block.
        EXPECT_EQ(c.headerLength, static_cast<uint64_t>(data->GetMediaBodyPointer() - data->GetDataPointer()));
        EXPECT_EQ(packet.size() - c.headerLength, data->GetMediaBodySize());
        EXPECT_EQ(c.begin, data->GetBeginTimeStamp());
        EXPECT_EQ(c.end, data->GetEndTimeStamp());
        // ReadAs passes a null property set, so a lookup has to give null and not fail.
        EXPECT_EQ(nullptr, data->GetProperty(NmPropertyName::SequenceNumber));
    }
}

// Milliseconds since 1970 are taken from the unsigned tick count, rounded down, so stamps
// before 1970 come out negative.
TEST(MediaData_NEW, TimesReadAsMillisecondsSince1970)
{
    // A millisecond is 10,000 ticks, so 9,999 ticks past 1970 still read as 0, and one tick before
    // 1970 rounds down to -1, not up to 0. The largest count, 18446744073709551615, divided by
    // 10,000 gives 1844674407370955; less the 11644473600000 ms from 1601 to 1970 that leaves
    // 1833029933770955. Read as signed, that count would be -1 and land near 1601.
    const struct
    {
        CmTimeStamp stamp;
        int64_t milliseconds;
    } cases[] = {
        {CmTimeStamp(), 0},
        {CmTimeStamp::FromTicks(CmTimeStamp::TicksAt1970 + 9'999), 0},
        {CmTimeStamp::FromTicks(CmTimeStamp::TicksAt1970 + 10'000), 1},
        {CmTimeStamp(1970, 1, 1, 0, 0, 0, 1, true), 1},
        {CmTimeStamp::FromTicks(0), -11644473600000},
        {CmTimeStamp(1601, 1, 1, 0, 0, 0, 0, true), -11644473600000},
        {CmTimeStamp::FromTicks(CmTimeStamp::TicksAt1970 - 1), -1},
        {CmTimeStamp::FromTicks(~uint64_t{0}), 1833029933770955},
    };
    const std::vector<uint8_t>& packet = GoldenPacket("video");
    for (const auto& c : cases)
    {
        const std::unique_ptr<CmMediaData_NEW> data = MediaDataOver(packet, nullptr, c.stamp, c.stamp);
        EXPECT_EQ(c.milliseconds, data->GetBeginTimeStamp()) << c.stamp.GetTicks();
        EXPECT_EQ(c.milliseconds, data->GetEndTimeStamp()) << c.stamp.GetTicks();
    }
}

TEST(MediaData_NEW, EmptyMediaDataHasNoBytes)
{
    auto* set = new CmPropertySet;
    set->SetProperty(NmPropertyName::Transcoded, new CmBooleanProperty(true));
    // The counted pointer takes the set over; the raw `set` stays usable below because `empty`
    // holds it.
    const CmMediaData_NEW empty{CmMediaData_NEW::property_set_ptr_t(set)};
    EXPECT_EQ(0u, empty.GetDataSize());
    EXPECT_EQ(nullptr, empty.GetDataPointer());
    EXPECT_EQ(0u, empty.GetMediaBodySize());
    EXPECT_EQ(nullptr, empty.GetMediaBodyPointer());
    EXPECT_EQ(0, empty.GetBeginTimeStamp());
    EXPECT_EQ(0, empty.GetEndTimeStamp());
    EXPECT_EQ(set->GetProperty(NmPropertyName::Transcoded), empty.GetProperty(NmPropertyName::Transcoded));

    // Without a set, GetProperty returns null before any lookup, so the name makes no difference.
    const CmMediaData_NEW bare{CmMediaData_NEW::property_set_ptr_t()};
    EXPECT_EQ(nullptr, bare.GetProperty(NmPropertyName::Transcoded));
    EXPECT_EQ(nullptr, bare.GetProperty(""));
}

// A clone shares packet and properties; it outlives its source on another thread, while a
// second clone is read and released on this one (run under tsan too).
TEST(MediaData_NEW, ClonesShareAndOutliveTheirSourceAcrossThreads)
{
    const std::vector<uint8_t>& packet = GoldenPacket("video");
    auto* set = new CmPropertySet;
    set->SetProperty(NmPropertyName::SequenceNumber, new CmInt64Property(77));
    std::unique_ptr<CmMediaData_NEW> source = MediaDataOver(packet, set, CmTimeStamp(kT1), CmTimeStamp(kT2));
    std::unique_ptr<ImData> first(source->Clone());
    std::unique_ptr<ImData> second(source->Clone());
    // An exact type match, which a derived or wrapping class would fail; the casts to ImMediaData
    // below rely on it.
    ASSERT_EQ(typeid(CmMediaData_NEW), typeid(*first));
    EXPECT_EQ(source->GetDataPointer(), first->GetDataPointer());
    EXPECT_EQ(source->GetMediaBodyPointer(), dynamic_cast<ImMediaData&>(*first).GetMediaBodyPointer());
    EXPECT_EQ(source->GetProperty(NmPropertyName::SequenceNumber), first->GetProperty(NmPropertyName::SequenceNumber));
    // The addresses had to be compared before this point; from here only the two clones keep the
    // packet and the set alive.
    source.reset();

    // Taking the pointer by value makes each call own its clone, so the clone is deleted on the
    // thread that read it.
    const auto read = [&packet](std::unique_ptr<ImData> data)
    {
        const auto& media = dynamic_cast<const ImMediaData&>(*data);
        EXPECT_EQ(packet, Bytes(media.GetDataPointer(), media.GetDataSize()));
        // 32 is the header length of the video packet, as in the table of reference packets.
        EXPECT_EQ(std::vector<uint8_t>(packet.begin() + 32, packet.end()),
                  Bytes(media.GetMediaBodyPointer(), media.GetMediaBodySize()));
        EXPECT_EQ(kT1, media.GetBeginTimeStamp());
        EXPECT_EQ(kT2, media.GetEndTimeStamp());
        EXPECT_EQ(77,
                  dynamic_cast<const ImInt64Property&>(*media.GetProperty(NmPropertyName::SequenceNumber)).GetValue());
    };
    std::thread other(read, std::move(first));
    read(std::move(second));
    // The join must come before the test ends, as a std::thread destroyed while joinable
    // terminates the program.
    other.join();
}
} // namespace
