#include "Primitives/GenericByteData/GoldenPacketsTestSupport.h"
#include "Toolkits/Framework/Core/PlainProperties.h"
#include "Toolkits/Framework/DataItems/EventData.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
using namespace NmToolkit;
using NmGenericByteData::CmGenericMetaDataStreamPacket;
using NmGenericByteDataTest::GoldenPacket;
using NmGenericByteDataTest::kT2;
using NmTimeStamp::CmTimeStamp;

std::vector<uint8_t> Block(const ImData& data)
{
    const uint8_t* bytes = data.GetDataPointer();
    return bytes == nullptr ? std::vector<uint8_t>() : std::vector<uint8_t>(bytes, bytes + data.GetDataSize());
}

CmPropertySet* SetWith(int64_t value)
{
    auto* set = new CmPropertySet;
    set->SetProperty("Sequence", new CmInt64Property(value));
    return set;
}

int64_t ValueOf(const ImData& data)
{
    return dynamic_cast<const ImInt64Property&>(*data.GetProperty("Sequence")).GetValue();
}

// The reference metadata packet (laid out by Python's struct: type 48, kind 4 at byte 6,
// sequence number 0 at 8, milliseconds at 12) carries the text "<event/>" at kT2.
TEST(EventData, TextPacksIntoAnEventPacket)
{
    const CmEventData event("<event/>", CmTimeStamp(kT2), nullptr);
    EXPECT_EQ("<event/>", event.GetEventText());
    EXPECT_EQ(GoldenPacket("metadata"), Block(event));
    EXPECT_EQ(kT2, event.GetBeginTimeStamp());
    EXPECT_EQ(kT2, event.GetEndTimeStamp());
    EXPECT_EQ(nullptr, event.GetProperty("Sequence"));

    const CmEventData update("<update_configuration/>", CmTimeStamp(kT2), nullptr);
    EXPECT_EQ(32u + 23u, update.GetDataSize());
    const CmGenericMetaDataStreamPacket packet(update.GetDataPointer(), update.GetDataSize());
    EXPECT_EQ(4u, packet.GetMetaDataKind());
    EXPECT_EQ(kT2, packet.GetTimeStamp().GetMilliseconds());
    EXPECT_EQ("<update_configuration/>", update.GetEventText());
}

TEST(EventData, PacketGivesItsPayloadAsText)
{
    const std::vector<uint8_t>& golden = GoldenPacket("metadata");
    std::vector<uint8_t> bytes = golden;
    const CmEventData event(CmGenericMetaDataStreamPacket(bytes.data(), bytes.size()), SetWith(5));
    bytes.assign(bytes.size(), 0); // the event holds a copy
    EXPECT_EQ("<event/>", event.GetEventText());
    EXPECT_EQ(golden, Block(event));
    EXPECT_EQ(kT2, event.GetBeginTimeStamp());
    EXPECT_EQ(kT2, event.GetEndTimeStamp());
    EXPECT_EQ(5, ValueOf(event));
}

// A clone carries whichever form its source had, and its own copy of the set.
TEST(EventData, ClonesGiveTheSameTextAndPacket)
{
    for (bool packFirst : {false, true})
    {
        SCOPED_TRACE(packFirst);
        auto source = std::make_unique<CmEventData>("<event/>", CmTimeStamp(kT2), SetWith(9));
        if (packFirst)
            source->GetDataSize();
        std::unique_ptr<ImData> clone(source->Clone());
        ImProperty* sourceProperty = source->GetProperty("Sequence");
        source.reset();
        const auto& event = dynamic_cast<const ImEventData&>(*clone);
        EXPECT_EQ(GoldenPacket("metadata"), Block(event));
        EXPECT_EQ("<event/>", event.GetEventText());
        EXPECT_EQ(kT2, event.GetBeginTimeStamp());
        EXPECT_NE(sourceProperty, event.GetProperty("Sequence"));
        EXPECT_EQ(9, ValueOf(event));
    }
    const CmEventData bare("<event/>", CmTimeStamp(kT2), nullptr);
    EXPECT_EQ(nullptr, std::unique_ptr<ImData>(bare.Clone())->GetProperty("Sequence"));
}

// An empty text makes no packet (a packet holds no empty payload), and a header holds no time
// before 1970: such events have no block, and keep their text.
TEST(EventData, EventsThatCannotBePackedHaveNoBlock)
{
    const struct
    {
        const char* text;
        int64_t time;
    } cases[] = {{"", kT2}, {"<event/>", -1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.time);
        const CmEventData event(c.text, CmTimeStamp(c.time), nullptr);
        for (int call = 0; call < 2; ++call)
        {
            EXPECT_EQ(0u, event.GetDataSize());
            EXPECT_EQ(nullptr, event.GetDataPointer());
        }
        EXPECT_EQ(c.text, event.GetEventText());
        EXPECT_EQ(c.time, event.GetBeginTimeStamp());
        std::unique_ptr<ImData> clone(event.Clone());
        EXPECT_EQ(0u, clone->GetDataSize());
        EXPECT_EQ(c.text, dynamic_cast<const ImEventData&>(*clone).GetEventText());
    }
}

// Readers racing for the first conversion all see the one packet and the one text (run under
// tsan too).
TEST(EventData, ConcurrentReadersShareOneConversion)
{
    const CmEventData fromText("<event/>", CmTimeStamp(kT2), nullptr);
    const std::vector<uint8_t>& golden = GoldenPacket("metadata");
    const CmEventData fromPacket(CmGenericMetaDataStreamPacket(golden.data(), golden.size()), nullptr);
    constexpr int Readers = 8;
    std::vector<const uint8_t*> blocks(Readers);
    std::vector<std::string> texts(Readers);
    std::vector<std::thread> threads;
    for (int i = 0; i < Readers; ++i)
        threads.emplace_back(
            [&, i]
            {
                blocks[i] = fromText.GetDataPointer();
                texts[i] = fromPacket.GetEventText();
            });
    for (std::thread& thread : threads)
        thread.join();
    for (int i = 0; i < Readers; ++i)
    {
        EXPECT_EQ(fromText.GetDataPointer(), blocks[i]);
        EXPECT_EQ("<event/>", texts[i]);
    }
    EXPECT_EQ(golden, Block(fromText));
}
} // namespace
