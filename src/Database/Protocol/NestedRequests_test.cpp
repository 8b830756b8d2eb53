/*
 * Checks the wire form of requests that carry nested or repeated parts: records, dump chunks,
 * stickers and configurations. Most tests build a request, compare the sent bytes with a
 * hand-written layout, receive those bytes again and read the fields back. Malformed or oversized
 * bytes go through Refusal, which tells why they were refused and how much was left unread. The
 * helpers at the top work on memory streams, so no connection is needed.
 */
#include "Database/Protocol/BlockingStreams.h"
#include "Database/Protocol/ConfigurationRequests.h"
#include "Database/Protocol/DumpRequest.h"
#include "Database/Protocol/ProtocolTestSupport.h"
#include "Database/Protocol/RecordRequests.h"
#include "Database/Protocol/StickerListRequest.h"

#include "Database/ClientErrors/RequestError.h"

#include "Primitives/Common/MemoryInputStream.h"
#include "Primitives/Common/MemoryOutputStream.h"

#include <gtest/gtest.h>

using namespace NmDatabase;
using NmDatabaseTest::At;
using NmDatabaseTest::Bytes;
using NmDatabaseTest::Header;
using NmDatabaseTest::Net32;
using NmDatabaseTest::Net64;

namespace
{
std::string SentRequest(CmRequest& request)
{
    NmCommon::CmMemoryOutputStream sink;
    NetworkBlockingOutputStream output(sink);
    // A true result means the request went out whole in a single call.
    EXPECT_TRUE(request.SendRequest(output));
    return sink.GetData();
}

std::unique_ptr<CmRequest> Received(const std::string& bytes, uint64_t piece = 1 << 20)
{
    // Tests pass a piece of 1 to have the bytes arrive one by one, which makes the receiver resume
    // inside fields as well as between them.
    NmCommon::CmMemoryInputStream source(bytes.data(), bytes.size(), piece);
    std::unique_ptr<CmRequest> request = CmRequest::ReceiveFromStream(nullptr, source);
    // The request must take exactly its own bytes; a remainder would be read as the start of the
    // next one. The source ends with this function, so the returned request may not depend on it.
    EXPECT_EQ(0u, source.GetRemaining());
    return request;
}

// The receive error's inner message and what stayed unread.
std::pair<std::string, uint64_t> Refusal(const std::string& bytes)
{
    NmCommon::CmMemoryInputStream source(bytes.data(), bytes.size());
    try
    {
        CmRequest::ReceiveFromStream(nullptr, source);
    }
    catch (const CmRequestError& error)
    {
        EXPECT_EQ(CmRequestError::ReceiveKind, error.GetKind());
        const NmError::CmError* inner = error.GetInnerError();
        // Nested requests can wrap an error more than once, so the innermost one, which names the
        // real cause, is looked up.
        while (inner && inner->GetInnerError())
            inner = inner->GetInnerError();
        // The prefix keeps an error without an inner one from matching an expected message.
        return {inner ? inner->GetMessage() : "no inner: " + error.GetMessage(), source.GetRemaining()};
    }
    // Matches no expected message either, so a request that is wrongly accepted fails the
    // comparison.
    return {"accepted", source.GetRemaining()};
}

std::string RecordFixed(int64_t begin, int64_t end, uint64_t metaData, uint32_t size, uint32_t count, int flag)
{
    // The fixed part of a record is 40 bytes: three 64-bit values, four 32-bit ones with a zero in
    // front of the size, and four single bytes with the flag in the second.
    return Net64(uint64_t(begin)) + Net64(uint64_t(end)) + Net64(metaData) + Net32(0) + Net32(size) + Net32(count) +
           Bytes({0, flag, 0, 0});
}

std::string DataOf(const CmRecord& record)
{
    // The length is given because record data may hold zero bytes.
    return std::string(reinterpret_cast<const char*>(record.GetData()), record.GetSize());
}
} // namespace

// Records travel as nested requests behind their column identifiers; a record with sub-records
// sends them instead of its data, and the received parent takes its times from them.
TEST(RecordRequests, RecordsAndSubRecordsTravelNested)
{
    const std::string plain = "abc";
    // The descriptions hold bare pointers, so the strings they point into are named locals that
    // outlive the construction.
    SmRecordDescription single{At(10), At(20), 7, plain.size(), reinterpret_cast<const uint8_t*>(plain.data())};
    const CmRecord first(single);
    const std::string a = "xy";
    const std::string b = "12345";
    std::vector<SmRecordDescription> descriptions(2);
    descriptions[0] = {At(-100), At(110), 1, a.size(), reinterpret_cast<const uint8_t*>(a.data())};
    descriptions[1] = {At(110), At(120), 2, b.size(), reinterpret_cast<const uint8_t*>(b.data())};
    const CmRecord second(descriptions);
    // Taken from the record itself, as a parent's size need not be the 2 + 5 data bytes of its
    // sub-records.
    const uint32_t size = static_cast<uint32_t>(second.GetSize());
    // The records are passed by address and must stay alive until the request is sent. The second
    // identifier has its top bit set, to show that all 32 bits travel.
    CmRequestAddRecords request(9, {{&first, true}, {&second, false}}, {4, 0xFFFFFFFE});
    const std::string bytes = SentRequest(request);
    // The parent's times, -100 to 120, span both sub-records, and its count of 2 stands where the
    // single record has 0. Each sub-record follows with a header of its own, and no data of the
    // parent stands between.
    EXPECT_EQ(Header(48) + Net32(9) + Net32(2) + Net64(0) + Net32(4) + Net32(0xFFFFFFFE) + Header(47) +
                  RecordFixed(10, 20, 7, 3, 0, 1) + plain + Header(47) + RecordFixed(-100, 120, 0, size, 2, 0) +
                  Header(47) + RecordFixed(-100, 110, 1, 2, 0, 0) + a + Header(47) + RecordFixed(110, 120, 2, 5, 0, 0) +
                  b,
              bytes);

    // The parent's own times give way to its sub-records'.
    std::string altered = bytes;
    // Header 8, fixed part 16, two column identifiers 8, the first record's header 8, fixed part
    // 40 and data 3, then the parent's header 8: its begin time starts at byte 91.
    const size_t parent = 8 + 16 + 8 + 8 + 40 + 3 + 8;
    altered.replace(parent, 16, Net64(5) + Net64(6));
    for (const uint64_t piece : {uint64_t(1), uint64_t(1) << 20})
    {
        const auto received = Received(altered, piece);
        const auto& records = dynamic_cast<const CmRequestAddRecords&>(*received);
        EXPECT_EQ(9u, records.GetCursorHandle());
        EXPECT_EQ((std::vector<uint32_t>{4, 0xFFFFFFFE}), records.GetColumnIds());
        const auto list = records.GetRecords();
        ASSERT_EQ(2u, list.size());
        EXPECT_TRUE(list[0].second);
        EXPECT_FALSE(list[1].second);
        EXPECT_EQ(plain, DataOf(*list[0].first));
        EXPECT_EQ(7u, list[0].first->GetMetaData());
        const CmRecord& back = *list[1].first;
        // The sub-records' -100 and 120 win over the 5 and 6 written into the parent's fixed part.
        EXPECT_EQ(-100, back.GetBeginTime().GetMilliseconds());
        EXPECT_EQ(120, back.GetEndTime().GetMilliseconds());
        ASSERT_EQ(2u, back.GetSubRecords().size());
        EXPECT_EQ(b, DataOf(back.GetSubRecords().back()));
        // Sent again, the request still carries the altered times 5 and 6: building the records
        // does not rewrite the fixed part as received.
        EXPECT_EQ(altered, SentRequest(const_cast<CmRequest&>(*received)));
    }
}

// Every bound passes and one more fails before its part; a nested request other than a record,
// a second level of sub-records and a sub-record that outgrows its parent are refused.
TEST(RecordRequests, LimitsAndWrongNesting)
{
    // These four bytes must stay unread when a request is refused in time.
    const std::string tail = "rest";
    // A valid start for one record and one column identifier, so that the cases built on it fail
    // in the nested part.
    const std::string ids = Header(48) + Net32(1) + Net32(1) + Net64(0) + Net32(1);
    struct SmCase
    {
        std::string bytes;
        std::string message;
        uint64_t unread;
    };
    // Counts and sizes are one above their bounds, and each is refused as soon as the fixed part
    // holding it is in, with the tail left. A wrong nested header is refused before anything
    // behind it. Only the sub-record of 40 bytes in a parent of 8 leaves nothing: its data has to
    // arrive before adding it can fail.
    const std::vector<SmCase> cases = {
        {Header(48) + Net32(1) + Net32(65537) + Net64(0) + tail,
         "No more than 65536 records are allowed to be packed within a single request / response!", 4},
        {ids + Header(48) + tail, "Expected to receive an add record request, but something else arrived!", 4},
        {ids + Header(47) + RecordFixed(0, 0, 0, 67108865, 0, 0) + tail,
         "No record larger than 67108864 bytes is allowed!", 4},
        {ids + Header(47) + RecordFixed(0, 0, 0, 0, 65536, 0) + tail,
         "No more than 65535 sub records are allowed to be packed within a single request / response!", 4},
        {ids + Header(47) + RecordFixed(0, 0, 0, 100, 1, 0) + Header(47) + RecordFixed(0, 0, 0, 0, 1, 0) + tail,
         "Sub records must not contain sub records!", 4},
        {ids + Header(47) + RecordFixed(0, 0, 0, 8, 1, 0) + Header(47) + RecordFixed(0, 0, 0, 40, 0, 0) +
             std::string(40, 'd'),
         "Error adding sub record. It is too big to be contained in allocated buffer!", 0},
        {ids + Header(47) + RecordFixed(-11644473600001, 0, 0, 0, 0, 0) + tail,
         "Error initializing time stamp. Invalid number of milliseconds given!", 4},
    };
    for (const SmCase& entry : cases)
    {
        SCOPED_TRACE(entry.message);
        EXPECT_EQ(std::make_pair(entry.message, entry.unread), Refusal(entry.bytes));
    }
    // A record of no data and no sub-records ends with its fixed part; 65536 records pass.
    std::string many = Header(48) + Net32(1) + Net32(65536) + Net64(0) + std::string(4 * 65536, '\0');
    // Each record takes 48 bytes, header and fixed part, so the request comes to 3407896 bytes
    // with its column identifiers, more than one piece of 1048576.
    for (int i = 0; i < 65536; ++i)
        many += Header(47) + RecordFixed(1, 2, 0, 0, 0, 0);
    const auto received = Received(many);
    EXPECT_EQ(65536u, dynamic_cast<const CmRequestAddRecords&>(*received).GetRecords().size());
}

// A dump request carries its chunk only when it has one.
TEST(DumpRequests, ChunkTravelsWhenPresent)
{
    CmChunk chunk(5);
    // The data starts with zero bytes, so the length must be given here and in the strings below;
    // a plain literal would end at the first zero.
    chunk.Write("\0\0\0\1z", 5, 0);
    // Eight different bytes in the handle make a wrong byte order show.
    CmRequestTableDumpInfo with(20, 0x0102030405060708, "tab", &chunk);
    const std::string bytes = SentRequest(with);
    // The fixed part holds the handle, the chunk's length and the name's 16-bit length with two
    // zero bytes behind it. The name comes before the chunk, although its length comes after.
    EXPECT_EQ(Header(20) + Net64(0x0102030405060708) + Net32(5) + Bytes({0, 3, 0, 0}) + "tab" +
                  std::string("\0\0\0\1z", 5),
              bytes);
    const auto received = Received(bytes, 1);
    const auto& dump = dynamic_cast<const CmRequestTableDumpInfo&>(*received);
    EXPECT_EQ("tab", dump.GetTableName());
    EXPECT_EQ(0x0102030405060708u, dump.GetDumpHandle());
    // Asserted, not expected, because the next check goes through the pointer.
    ASSERT_NE(nullptr, dump.GetChunk());
    EXPECT_EQ(std::string("\0\0\0\1z", 5), std::string(reinterpret_cast<const char*>(dump.GetChunk()->GetBuffer()), 5));

    CmRequestTableDumpInfo without(19, 1, "t", nullptr);
    // Without a chunk the receiver must give null and not an empty chunk.
    EXPECT_EQ(nullptr, dynamic_cast<const CmRequestTableDumpInfo&>(*Received(SentRequest(without))).GetChunk());
    // One byte above the limit is refused from the fixed part alone, so "more" is still unread.
    EXPECT_EQ(std::make_pair(std::string("No more than 1073741824 bytes are allowed in a chunk!"), uint64_t(4)),
              Refusal(Header(20) + Net64(1) + Net32(1073741825) + Net32(0) + "more"));
}

// Stickers grouped by table, and the bounds on the open counts.
TEST(StickerRequests, TablesOfStickersTravelInOrder)
{
    CmRequestSetStickers none(std::vector<SmTableStickers>{});
    // The table count takes four bytes and four zero bytes follow, so an empty list reads as one
    // 64-bit zero.
    EXPECT_EQ(Header(115) + Net64(0), SentRequest(none));
    std::vector<SmTableStickers> tables(2);
    tables[0].tableName = "one";
    // The second sticker has an empty identifier and equal times, and the second table has neither
    // name nor stickers: empty parts must not shift what follows them.
    tables[0].stickers = {{"s1", At(-5), At(7)}, {"", At(1), At(1)}};
    tables[1].tableName = "";
    CmRequestSetStickers request(tables);
    const std::string bytes = SentRequest(request);
    // A table starts with its sticker count and name length, here 2 and 3. A sticker is 24 bytes,
    // two times and a 16-bit length padded to eight, and then its identifier. The last two zeros
    // are the empty identifier's length and the whole second table.
    EXPECT_EQ(Header(115) + Net32(2) + Net32(0) + Net32(2) + Net32(3) + "one" + Net64(uint64_t(-5)) + Net64(7) +
                  Bytes({0, 2, 0, 0, 0, 0, 0, 0}) + "s1" + Net64(1) + Net64(1) + Net64(0) + Net64(0),
              bytes);
    // The received request lives only until the end of this statement, so the tables are copied
    // out of it.
    const auto back = dynamic_cast<const CmRequestSetStickers&>(*Received(bytes, 1)).GetTables();
    ASSERT_EQ(2u, back.size());
    EXPECT_EQ("one", back[0].tableName);
    ASSERT_EQ(2u, back[0].stickers.size());
    EXPECT_EQ("s1", back[0].stickers[0].m_id);
    EXPECT_EQ(-5, back[0].stickers[0].m_begin.GetMilliseconds());
    EXPECT_TRUE(back[1].stickers.empty());

    EXPECT_EQ("No more than 65536 sticker tables are allowed to be packed within a single request!",
              Refusal(Header(115) + Net32(65537) + Net32(0)).first);
    // The table count is in range here, so the refusal comes from the first table's sticker count.
    EXPECT_EQ("No more than 65536 stickers are allowed to be packed for a single table!",
              Refusal(Header(115) + Net32(1) + Net32(0) + Net32(65537) + Net32(0)).first);
    // The largest 32-bit length must be refused before a byte of the name is read, which the four
    // unread bytes show.
    EXPECT_EQ(std::make_pair(std::string("No more than 16777216 characters are allowed in table names!"), uint64_t(4)),
              Refusal(Header(115) + Net32(1) + Net32(0) + Net32(0) + Net32(0xFFFFFFFF) + "more"));
}

// The table configuration's fields in their wire places, and the storage entries value by value.
TEST(ConfigurationRequests, ConfigurationsTravelFieldByField)
{
    SmTableConfiguration table;
    table.m_tableName = "t";
    table.m_description = "desc";
    table.m_preBufferSettingsGiven = true;
    table.m_preBufferMode = 3;
    // A negative value shows that the sign survives the unsigned 64-bit field.
    table.m_bufferedMillisecondsToKeep = -2;
    table.m_firstFlag = true;
    CmRequestApplyTableConfiguration apply(table);
    const std::string bytes = SentRequest(apply);
    // All lengths come first here: the fixed part is 32 bytes, and the name and description follow
    // without a separator, told apart by the lengths 1 and 4.
    EXPECT_EQ(Header(121) + Net32(1) + Net32(4) + Net32(0) + Net32(1) + Net32(3) + Net32(1) + Net64(uint64_t(-2)) +
                  "tdesc",
              bytes);
    const auto back = dynamic_cast<const CmRequestApplyTableConfiguration&>(*Received(bytes, 1)).GetConfiguration();
    EXPECT_EQ("desc", back.m_description);
    EXPECT_EQ(-2, back.m_bufferedMillisecondsToKeep);
    EXPECT_TRUE(back.m_firstFlag);
    EXPECT_FALSE(back.m_secondFlag);
    // The 24 zero bytes complete the fixed part of 32, so that the length causes the refusal and
    // not the end of the stream.
    EXPECT_EQ("No more than 16777216 characters are allowed in table descriptions!",
              Refusal(Header(121) + Net32(0) + Net32(16777217) + std::string(24, '\0')).first);

    SmStorageConfiguration entry;
    entry.m_bankId = "bank";
    // Too large for 32 bits, so a narrower field would lose it.
    entry.m_maximumSizeMegabytes = 1ull << 40;
    entry.m_maximumAgeMinutes = 60;
    entry.m_archivingEnabled = true;
    entry.m_archiveIntervalMinutes = 5;
    entry.m_secondArchiveDirectory = "d2";
    entry.m_archiveDelayMilliseconds = -1;
    entry.m_schedule.m_enabled = true;
    entry.m_schedule.m_start = At(-1);
    entry.m_schedule.m_frequencyType = 2;
    entry.m_schedule.m_subDayInterval = 6;
    // These spans are no whole number of wire units, one of which is 10000 ticks: 15000 travels as
    // 1 and -15000 as -1, both cut towards zero. Rounding down would give -2 for the second.
    entry.m_schedule.m_windowStart = NmTimeStamp::CmTimeSpan(0, 0, 0, 0, 0, 15000);
    entry.m_schedule.m_windowEnd = NmTimeStamp::CmTimeSpan(0, 0, 0, 0, 0, -15000);
    CmRequestApplyStorageConfiguration storage({entry});
    const std::string storageBytes = SentRequest(storage);
    // Unlike the table configuration, each text stands right behind its own length, and an empty
    // one leaves only a zero length. The delay of -1 travels as 0xFFFFFFFF in 32 bits, the start
    // of -1 in 64.
    EXPECT_EQ(Header(122) + Net64(1) + Net32(4) + "bank" + Net32(0) + Net64(1ull << 40) + Net64(60) + Net32(1) +
                  Net32(5) + Net32(0) + Net32(2) + "d2" + Net32(0) + Net32(0xFFFFFFFF) + Net32(1) +
                  Net64(uint64_t(-1)) + Net32(2) + Net32(0) + Net32(0) + Net32(0) + Net32(0) + Net32(6) + Net64(1) +
                  Net64(uint64_t(-1)),
              storageBytes);
    const auto entries =
        dynamic_cast<const CmRequestApplyStorageConfiguration&>(*Received(storageBytes, 1)).GetEntries();
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ("d2", entries[0].m_secondArchiveDirectory);
    // The 32-bit field must be read back as signed, or this would be 4294967295.
    EXPECT_EQ(-1, entries[0].m_archiveDelayMilliseconds);
    EXPECT_EQ(6u, entries[0].m_schedule.m_subDayInterval);
    // The half unit of the original 15000 ticks is lost on the way, so 10000 come back.
    EXPECT_EQ(10000, entries[0].m_schedule.m_windowStart.GetTicks());

    // Value by value, nothing is wrapped: limits and stream ends arrive as raised.
    for (const std::string& body : {Net64(65537), Net64(1) + Net32(16777217), Net64(1) + Net32(1)})
    {
        const std::string request = Header(122) + body;
        NmCommon::CmMemoryInputStream source(request.data(), request.size());
        try
        {
            CmRequest::ReceiveFromStream(nullptr, source);
            ADD_FAILURE() << "accepted";
        }
        catch (const CmRequestError& error)
        {
            // Refusal would report these with its "no inner" prefix, so the error is caught here
            // directly.
            EXPECT_EQ(nullptr, error.GetInnerError()) << error.GetMessage();
        }
    }
}
