/*
 * Checks that data items encode to the reference records byte for byte and that those records
 * decode back to equal items, working through Encode, Decode and Golden of the test support
 * header. kItemCases drives both directions: one test encodes each made item with its names,
 * another decodes the same record and encodes the result again. Smaller tables and single records
 * cover doubles, chunk framing, refused input and records that make the decoder throw. The tests
 * need no order among themselves: they share only constant tables and the reference files, and
 * make or decode their items afresh.
 */
#include "Primitives/GenericByteData/GenericAudioStreamDataPacket.h"
#include "Primitives/GenericByteData/GoldenPacketsTestSupport.h"
#include "Primitives/TimeStamp/TimeError.h"
#include "Primitives/Xerces/XmlError.h"
#include "Toolkits/Framework/Core/DataProperty.h"
#include "Toolkits/Framework/Core/LiveDataQueueTestSupport.h"
#include "Toolkits/Framework/Core/MediaDataTestSupport.h"
#include "Toolkits/Framework/Core/MediaDataVector.h"
#include "Toolkits/Framework/Core/PrivacyMaskProperty.h"
#include "Toolkits/Framework/Core/ToolkitErrors.h"
#include "Toolkits/Framework/DataItems/EventData.h"
#include "Toolkits/Framework/DataItems/LiveStatusData.h"
#include "Toolkits/Framework/DataItems/SequenceInfoData.h"
#include "Toolkits/Framework/MediaData/DataRecordTestSupport.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <limits>

namespace
{
using namespace NmToolkit;
using namespace NmDataRecordTest;
using NmTimeStamp::CmTimeStamp;
using make_t = std::function<std::unique_ptr<ImData>()>;

// An item without data gives an empty vector, so two such items compare equal and no range is
// formed from a null pointer.
bytes_t Block(const ImData& data)
{
    const uint8_t* bytes = data.GetDataPointer();
    return bytes == nullptr ? bytes_t() : bytes_t(bytes, bytes + data.GetDataSize());
}

// Holds only for a media record without properties, since property entries would stand between the
// head and the length and move the packet. From the 111 bytes of media_100.bin it returns the last
// 100.
bytes_t AudioPacket(const std::string& record)
{
    // The packet follows the record head (3 bytes) and the 8-byte length.
    const bytes_t& bytes = Golden(record);
    return bytes_t(bytes.begin() + 11, bytes.end());
}

std::unique_ptr<ImData> MediaOver(const bytes_t& packet, CmPropertySet* properties = nullptr)
{
    return NmToolkitTest::MediaDataOver<NmGenericByteData::CmGenericAudioStreamDataPacket>(packet, properties);
}

// Media data without bytes, with one property.
std::unique_ptr<ImData> EmptyMediaWith(const std::string& name, ImProperty* property)
{
    // The counted pointer made from `set` takes it over, so nothing here deletes it.
    auto* set = new CmPropertySet;
    set->SetProperty(name, property);
    return std::make_unique<CmMediaData_NEW>(CmMediaData_NEW::property_set_ptr_t(set));
}

// Neither packet nor property set; selecting names on it must still give a record, as the
// media_empty.bin case does with kAllNames.
std::unique_ptr<ImData> EmptyMedia()
{
    return std::make_unique<CmMediaData_NEW>(CmMediaData_NEW::property_set_ptr_t(nullptr));
}

// The items behind the reference records, as a sender holds them.
const struct SmItemCase
{
    const char* record;
    // A function rather than a finished item: Golden, which runs the reference script on its first
    // use, is then reached inside a running test and not during static initialization, and each
    // call gives a new item.
    make_t make;
    // The properties to select for the record. A name the item lacks is allowed: kAllNames holds
    // "Missing", and event_empty.bin is made with no properties at all.
    std::set<std::string> names;
} kItemCases[] = {
    {"media_100.bin", [] { return MediaOver(AudioPacket("media_100.bin")); }, {}},
    {"has_motion.bin", [] { return EmptyMediaWith("Has_Motion", new CmBooleanProperty(true)); }, {"Has_Motion"}},
    {"event.bin", [] { return std::make_unique<CmEventData>(kEventText, CmTimeStamp(kT2), AllProperties().release()); },
     kAllNames},
    {"event_empty.bin", [] { return std::make_unique<CmEventData>("", CmTimeStamp(), nullptr); }, kAllNames},
    {"search.bin",
     []
     {
         return std::make_unique<CmSearchData>(CmTimeStamp(kT1), CmTimeStamp(kT2), kSearchText,
                                               new bytes_t(kSearchData), AllProperties().release());
     },
     kAllNames},
    {"search_empty.bin",
     [] { return std::make_unique<CmSearchData>(CmTimeStamp(), CmTimeStamp(), "", nullptr, nullptr); },
     {}},
    {"media.bin", [] { return MediaOver(NmGenericByteDataTest::GoldenPacket("audio"), AllProperties().release()); },
     kAllNames},
    {"media_empty.bin", [] { return EmptyMedia(); }, kAllNames},
    {"live_status.bin", [] { return std::make_unique<CmLiveStatusData>(kReport); }, kAllNames},
};

// One value for each class, and finite ones at the edges of the range. The smallest subnormal,
// 2^-1074, is 0.5 * 2^-1073, so it travels with exponent -1073 and mantissa 2^62; the largest
// double has exponent 1024.
const struct SmDoubleCase
{
    // The middle of the file name: "one" stands for double_one.bin.
    const char* name;
    double value;
} kDoubleCases[] = {
    {"nan", std::numeric_limits<double>::quiet_NaN()},
    {"positive_infinity", HUGE_VAL},
    {"negative_infinity", -HUGE_VAL},
    {"zero", 0.0},
    {"one", 1.0},
    {"smallest_subnormal", std::numeric_limits<double>::denorm_min()},
    {"subnormal", 2.5e-310},
    {"negative", -1234.5678},
    {"largest", std::numeric_limits<double>::max()},
    {"third", 1.0 / 3.0},
};

// The item must have a property "Level". Casting to a reference throws std::bad_cast for a
// property of another type, so a wrong type fails the test instead of giving a null pointer.
double LevelOf(const ImData& data)
{
    return dynamic_cast<const ImDoubleProperty&>(*data.GetProperty("Level")).GetValue();
}

// NaN has many bit patterns and the record carries none of them, so any NaN will do. Other values
// are compared by their bits, which tells 0.0 from -0.0 where == would not.
void ExpectSameDouble(double expected, double actual)
{
    if (std::isnan(expected))
        EXPECT_TRUE(std::isnan(actual)) << actual;
    else
        EXPECT_EQ(std::bit_cast<uint64_t>(expected), std::bit_cast<uint64_t>(actual)) << expected << " " << actual;
}

TEST(DataRecordEncoder, ItemsGiveTheReferenceRecords)
{
    for (const auto& c : kItemCases)
    {
        SCOPED_TRACE(c.record);
        // The made item is a temporary that lives to the end of this statement, long enough for
        // Encode to read it.
        EXPECT_EQ(Golden(c.record), Encode(*c.make(), c.names));
    }
}

// A media data object with no selected properties over a 100-byte packet: type 3, count 0, the
// length 100 and the packet, 111 bytes; its chunk starts "6f" CR LF and is 117 bytes long.
TEST(DataRecordEncoder, ChunksFrameTheRecordWithItsHexadecimalSize)
{
    const struct
    {
        const char* chunk;
        make_t make;
        // 111 is 6f and 193 is c1 in hexadecimal, so both heads have two digits and the second
        // chunk is 199 bytes long.
        uint64_t recordSize;
    } cases[] = {
        {"media_100.chunk", kItemCases[0].make, 111},
        {"live_status.chunk", [] { return std::make_unique<CmLiveStatusData>(kReport); }, 193},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.chunk);
        const auto data = c.make();
        // This stops the test on a mismatch because the buffer below is sized from recordSize, and
        // WriteDataChunk is given no end of the buffer to check against.
        ASSERT_EQ(c.recordSize, GetSerializedSize(*data, {}));
        const uint64_t size = GetChunkSize(c.recordSize);
        bytes_t chunk(size);
        uint8_t* cursor = chunk.data();
        ASSERT_TRUE(WriteDataChunk(*data, {}, c.recordSize, cursor));
        // The size function and the writer must agree exactly, as a caller allocates by the one
        // and fills by the other.
        EXPECT_EQ(size, static_cast<uint64_t>(cursor - chunk.data()));
        EXPECT_EQ(Golden(c.chunk), chunk);
    }
    // The reference file is itself held to a count made by hand: 2 digits, CR LF, 111 bytes and CR
    // LF make 117.
    EXPECT_EQ(117u, Golden("media_100.chunk").size());
    EXPECT_EQ("6f\r\n", std::string(Golden("media_100.chunk").begin(), Golden("media_100.chunk").begin() + 4));
}

// A chunk is the digits, CR LF, the record and CR LF, so it is 4 bytes and the digits longer than
// its record. 15 is "f" and gives 20, while 16 is "10" and gives 22; a size of 0 still has one
// digit. 2^32 takes nine digits and does not fit in 32 bits.
TEST(DataRecordEncoder, ChunkSizeCountsTheHexadecimalDigits)
{
    const struct
    {
        uint64_t record;
        uint64_t chunk;
    } cases[] = {
        {0, 5},
        {1, 6},
        {15, 20},
        {16, 22},
        {111, 117},
        {0xFFFF, 0xFFFF + 8},
        {uint64_t{1} << 32, (uint64_t{1} << 32) + 13},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.chunk, GetChunkSize(c.record)) << c.record;
}

// 1.0 is class 4, exponent 1, mantissa 2^62; 0.0 is class 4 with zeros; the infinities are
// classes 2 and 3 and NaN class 1, each with zeros. Every finite double comes back bit for bit.
TEST(DataRecordCodec, DoublesTravelAsClassExponentAndMantissa)
{
    for (const auto& c : kDoubleCases)
    {
        const std::string record = std::string("double_") + c.name + ".bin";
        SCOPED_TRACE(record);
        EXPECT_EQ(Golden(record), Encode(*EmptyMediaWith("Level", new CmDoubleProperty(c.value)), {"Level"}));
        const auto decoded = Decode(Golden(record));
        ASSERT_NE(nullptr, decoded);
        ExpectSameDouble(c.value, LevelOf(*decoded));
    }
    // The value starts after the record head (3), the entry head (3) and the name "Level" (5), at
    // offset 11, and its 13 bytes end at 24.
    const bytes_t one = Golden("double_one.bin");
    EXPECT_EQ(bytes_t({4, 0, 0, 0, 1, 0x40, 0, 0, 0, 0, 0, 0, 0}), bytes_t(one.begin() + 11, one.begin() + 24));
}

// These records are only decoded, as they need not encode to the same bytes: class 0 reads as NaN,
// and NaN is written as class 1. For a finite value, ldexp gives HUGE_VAL when the exponent is too
// large and zero when it is too small, so an extreme exponent still yields a number.
TEST(DataRecordDecoder, DoubleClassesBeyondTheFourReadAsNaN)
{
    const struct
    {
        const char* name;
        double value;
    } cases[] = {
        {"class0", std::numeric_limits<double>::quiet_NaN()},
        {"class5", std::numeric_limits<double>::quiet_NaN()},
        {"class255", std::numeric_limits<double>::quiet_NaN()},
        {"minus_eight", -8.0},
        {"overflow", HUGE_VAL},
        {"underflow", 0.0},
    };
    for (const auto& c : cases)
    {
        const std::string record = std::string("decoded_double_") + c.name + ".bin";
        SCOPED_TRACE(record);
        const auto decoded = Decode(Golden(record));
        ASSERT_NE(nullptr, decoded);
        ExpectSameDouble(c.value, LevelOf(*decoded));
    }
}

// "Has_Motion" true is 00, the name length 00 0A, the ten name bytes and 01.
TEST(DataRecordEncoder, BooleanEntryIsFourteenBytes)
{
    const bytes_t record = Encode(*EmptyMediaWith("Has_Motion", new CmBooleanProperty(true)), {"Has_Motion"});
    ASSERT_EQ(Golden("has_motion.bin"), record);
    // Cuts off the 3-byte record head in front and the 8-byte media length behind, which has no
    // bytes after it. The whole record is 3 + 14 + 8 = 25 bytes.
    const bytes_t entry(record.begin() + 3, record.end() - 8);
    EXPECT_EQ(bytes_t({0, 0, 10, 'H', 'a', 's', '_', 'M', 'o', 't', 'i', 'o', 'n', 1}), entry);
}

// What the decoder rebuilds encodes to the same record again, so every property type and body
// field came back; the fields the record does not carry are checked by kind.
TEST(DataRecordDecoder, ReferenceRecordsDecodeToTheirItems)
{
    for (const auto& c : kItemCases)
    {
        SCOPED_TRACE(c.record);
        const auto decoded = Decode(Golden(c.record));
        ASSERT_NE(nullptr, decoded);
        EXPECT_EQ(Golden(c.record), Encode(*decoded, c.names));
        const auto sent = c.make();
        // Equal records do not show that both items expose the same data block, so the blocks are
        // compared as well.
        EXPECT_EQ(Block(*sent), Block(*decoded));
    }

    const auto event = Decode(Golden("event.bin"));
    EXPECT_EQ(kEventText, dynamic_cast<const ImEventData&>(*event).GetEventText());
    EXPECT_EQ(kT2, event->GetBeginTimeStamp());
    EXPECT_EQ(-5, dynamic_cast<const ImInt32Property&>(*event->GetProperty("Count")).GetValue());
    // A name that was selected but that the sender's item lacks must not turn up as a property on
    // the reader's side.
    EXPECT_EQ(nullptr, event->GetProperty("Missing"));
    const auto emptyEvent = Decode(Golden("event_empty.bin"));
    EXPECT_EQ("", dynamic_cast<const ImEventData&>(*emptyEvent).GetEventText());
    EXPECT_EQ(0u, emptyEvent->GetDataSize());

    const auto search = Decode(Golden("search.bin"));
    EXPECT_EQ(kSearchText, dynamic_cast<const ImSearchData&>(*search).GetText());
    EXPECT_EQ(kT1, search->GetBeginTimeStamp());
    EXPECT_EQ(kT2, search->GetEndTimeStamp());
    EXPECT_EQ(kSearchData, Block(*search));

    const auto live = Decode(Golden("live_status.bin"));
    const auto& status = dynamic_cast<const ImLiveStatusData&>(*live);
    // The time comes out of the report text, whose statustime element holds the same number as
    // kT1.
    EXPECT_EQ(kT1, status.GetStatusTime());
    // The result says whether the report has the item, and `item` receives its state. Item 1
    // leaves it true, so the check of item 100 also shows that false was written; item 2 is not in
    // the report.
    bool item = false;
    EXPECT_TRUE(status.GetStatusItem1(item) && item);
    EXPECT_TRUE(status.GetStatusItem100(item) && !item);
    EXPECT_FALSE(status.GetStatusItem2(item));
}

TEST(DataRecordDecoder, MediaRecordsGoThroughTheMediaDataFactory)
{
    const auto media = Decode(Golden("media.bin"));
    ASSERT_NE(nullptr, media);
    const auto& body = dynamic_cast<const ImMediaData&>(*media);
    // The audio packet's header time and its 8-byte payload after the 42-byte header.
    EXPECT_EQ(NmGenericByteDataTest::kT1, media->GetBeginTimeStamp());
    EXPECT_EQ(8u, body.GetMediaBodySize());
    // The body must point into the item's own block, not into a copy of it.
    EXPECT_EQ(media->GetDataPointer() + 42, body.GetMediaBodyPointer());
    EXPECT_TRUE(dynamic_cast<const ImBooleanProperty&>(*media->GetProperty("Has_Motion")).GetValue());

    // A media record without bytes is a valid item with nothing in it, not a refusal.
    const auto empty = Decode(Golden("media_empty.bin"));
    ASSERT_NE(nullptr, empty);
    EXPECT_EQ(0u, empty->GetDataSize());
    EXPECT_EQ(0u, dynamic_cast<const ImMediaData&>(*empty).GetMediaBodySize());
}

// Refusal here means a false result and no exception, which would fail the test. Decode also
// checks for each record that the cursor and the item held before stayed as they were.
TEST(DataRecordDecoder, RecordsThatDoNotDecodeGiveFalse)
{
    const char* cases[] = {// Record type 5, after its properties; property type 7.
                           "decoder_type5.bin", "decoder_property_type7.bin",
                           // An event body that is an audio packet or no packet at all; media bytes that are no packet.
                           "decoder_event_audio_packet.bin", "decoder_event_not_packet.bin",
                           "decoder_media_not_packet.bin",
                           // Lengths far beyond the chunk: nothing may be allocated for them or read past it.
                           "decoder_huge_body.bin", "decoder_huge_media_body.bin", "decoder_huge_array.bin",
                           "decoder_huge_string.bin", "decoder_huge_name.bin", "decoder_huge_count.bin",
                           "decoder_huge_search_text.bin", "decoder_huge_report.bin", "decoder_huge_error.bin"};
    for (const char* record : cases)
        EXPECT_EQ(nullptr, Decode(Golden(record))) << record;
}

// The repeated "Count" must give 2, the value of its later entry. A boolean byte of 2 reads as
// true, though the encoder writes true as 1, so such a record would not encode to the same bytes.
TEST(DataRecordDecoder, LaterEntryOfANameWinsAndAnyNonZeroByteIsTrue)
{
    const auto duplicate = Decode(Golden("decoder_duplicate_name.bin"));
    ASSERT_NE(nullptr, duplicate);
    EXPECT_EQ(2, dynamic_cast<const ImInt32Property&>(*duplicate->GetProperty("Count")).GetValue());
    const auto two = Decode(Golden("decoder_boolean_two.bin"));
    ASSERT_NE(nullptr, two);
    EXPECT_TRUE(dynamic_cast<const ImBooleanProperty&>(*two->GetProperty("b")).GetValue());
}

TEST(DataRecordDecoder, BytesAfterTheRecordAreLeftUnread)
{
    // A head of 3 bytes and an 8-byte length of zero make 11. Passing it tells Decode to expect
    // the cursor there and not at the end of the file.
    const auto decoded = Decode(Golden("decoder_trailing_bytes.bin"), 11);
    ASSERT_NE(nullptr, decoded);
    EXPECT_EQ(0u, decoded->GetDataSize());
}

// Calls DeserializeData directly, because the Decode helper would pass an item held before. With
// size 0 the null cursor must not be read.
TEST(DataRecordDecoder, EmptyChunkIsNoRecord)
{
    const uint8_t* cursor = nullptr;
    ImData* data = nullptr;
    EXPECT_FALSE(DeserializeData(cursor, 0, data));
    EXPECT_EQ(nullptr, data);
}

// Throws from a heap copy of exactly the record's size; the out item must stay as it was.
template <class Error> Error ThrownBy(const bytes_t& record)
{
    const auto copy = std::make_unique<uint8_t[]>(record.size());
    std::copy(record.begin(), record.end(), copy.get());
    const uint8_t* cursor = copy.get();
    ImData* data = nullptr;
    try
    {
        // The result is ignored: returning at all, whether true or false, leads to the failure
        // below.
        DeserializeData(cursor, record.size(), data);
    }
    catch (const Error& error)
    {
        EXPECT_EQ(nullptr, data);
        // Returned by value, since the caught object ends with the handler. An error of an
        // unrelated type is not caught here and fails the calling test.
        return error;
    }
    ADD_FAILURE() << "nothing thrown";
    // An Error cannot be made up here to return, so the function leaves by throwing, which also
    // ends the test.
    throw std::logic_error("nothing thrown");
}

TEST(DataRecordDecoder, ErrorRecordsAndUnreadableFieldsThrow)
{
    const CmStreamError<0> error = ThrownBy<CmStreamError<0>>(Golden("decoder_error.bin"));
    EXPECT_EQ("Search failed : disk gone", error.GetDetail());
    EXPECT_EQ(0, error.GetErrorCode());
    // Only the type matters for these two, so the returned errors are dropped.
    ThrownBy<NmTimeStamp::CmTimeError>(Golden("decoder_search_time_too_large.bin"));
    ThrownBy<NmXerces::CmXmlError>(Golden("decoder_report_not_xml.bin"));
}

// Prefix x and an error described as y: the record 00 00 00 00 05 and "x : y".
TEST(DataRecordEncoder, ErrorChunkCarriesPrefixAndDescription)
{
    // Its description is fixed to "y", so the expected chunk does not depend on the wording of a
    // real error.
    class CmDescribedError : public ImStreamError
    {
    public:
        std::string GetErrorTypeName() const override { return "NmToolkit::ImStreamError"; }
        int32_t GetErrorCode() const override { return 0; }
        std::string GetMessage() const override { return "y"; }
        std::string GetDetail() const override { return ""; }
        std::string GetDescription() const override { return "y"; }
        const ImToolkitError* GetInnerError() const override { return nullptr; }
        ImToolkitError* Clone() const override { return new CmDescribedError(*this); }
    };
    // The record is 10 bytes, "a" in hexadecimal, so the chunk is 1 + 2 + 10 + 2 = 15 bytes long.
    const uint64_t size = GetErrorChunkSize("x", CmDescribedError());
    bytes_t chunk(size);
    uint8_t* cursor = chunk.data();
    ASSERT_TRUE(WriteErrorChunk("x", CmDescribedError(), cursor));
    EXPECT_EQ(size, static_cast<uint64_t>(cursor - chunk.data()));
    EXPECT_EQ(Golden("error_x_y.chunk"), chunk);

    // A real error reaches the reader's side as the detail of its stream error.
    const CmStreamError<3> sent("disk full");
    bytes_t sentChunk(GetErrorChunkSize("Search failed", sent));
    cursor = sentChunk.data();
    ASSERT_TRUE(WriteErrorChunk("Search failed", sent, cursor));
    const std::string text = "Search failed : " + sent.GetDescription();
    // The number of digits varies with the length of the description, so the head is measured, not
    // assumed. Hexadecimal digits contain no CR LF, so the first one found ends the head, wherever
    // others may follow.
    const auto headSize = static_cast<std::ptrdiff_t>(std::string(sentChunk.begin(), sentChunk.end()).find("\r\n") + 2);
    const bytes_t record(sentChunk.begin() + headSize, sentChunk.end() - 2);
    // The 5 bytes are the record type and the 4-byte text length; an error record has no property
    // count.
    EXPECT_EQ(text.size() + 5, record.size());
    // Sent as CmStreamError<3>, the error arrives as CmStreamError<0>: the record carries the text
    // but no error code.
    EXPECT_EQ(text, ThrownBy<CmStreamError<0>>(record).GetDetail());
}
} // namespace
