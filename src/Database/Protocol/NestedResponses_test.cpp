/*
 * Checks byte for byte how responses that hold records or other responses are laid out on the wire
 * and rebuilt from it. A test typically builds a response, writes it with Sent, compares the
 * result with a string put together from Header, Net64, Net32 and Bytes, then passes the bytes to
 * Receive, which feeds them in small pieces into an empty response of the same class. One
 * table-driven test instead feeds bodies that must be refused and compares the error texts. The
 * tests share only the constant and helpers at the top.
 */
#include "Database/Protocol/CompositeResponses.h"
#include "Database/Protocol/ProtocolTestSupport.h"
#include "Database/Protocol/RecordResponses.h"
#include "Database/Protocol/ResponseError.h"

#include "Primitives/Common/GenericError.h"

#include <gtest/gtest.h>

#include <functional>

using namespace NmDatabase;
using NmDatabaseTest::At;
using NmDatabaseTest::Bytes;
using NmDatabaseTest::Header;
using NmDatabaseTest::Net32;
using NmDatabaseTest::Net64;
using NmDatabaseTest::Receive;
using NmDatabaseTest::Sent;

namespace
{

// The description only points at the bytes of data, and a literal passed here lives just until the
// caller's full expression ends.
std::unique_ptr<CmRecord> PlainRecord(int64_t begin, int64_t end, uint64_t metaData, const std::string& data)
{
    SmRecordDescription description;
    description.m_begin = At(begin);
    description.m_end = At(end);
    description.m_metaData = metaData;
    description.m_dataSize = data.size();
    description.m_data = reinterpret_cast<const uint8_t*>(data.data());
    return std::make_unique<CmRecord>(description);
}

// Lays out the 64 bytes that precede a record's data: begin 8, end 8, slices 32, metaData 8, size
// 4, count 4. The slices must already be in wire form, four 64-bit numbers, or the later fields
// shift.
std::string FixedPart(int64_t begin, int64_t end, const std::string& slices, uint64_t metaData, uint32_t size,
                      uint32_t count)
{
    return Net64(uint64_t(begin)) + Net64(uint64_t(end)) + slices + Net64(metaData) + Net32(size) + Net32(count);
}

// Two slices of begin 1 and end 0, the bytes that CmTimeSlice(1, 0) given twice must produce.
const std::string InvalidSlices = Net64(1) + Net64(0) + Net64(1) + Net64(0);

// The receive error of a body, and the error inside it.
std::pair<std::string, std::string> ReceiveFailure(const std::string& body, CmResponse& response)
{
    // The body starts after the 8-byte header: the caller has already chosen the class, and its
    // ReceiveResponse reads the body alone.
    NmCommon::CmMemoryInputStream source(body.data(), body.size());
    NetworkBlockingInputStream input(source);
    try
    {
        response.ReceiveResponse(input);
    }
    catch (const CmResponseError& error)
    {
        EXPECT_EQ(CmResponseError::ReceiveKind, error.GetKind());
        // Only one level of inner error is returned, so a cause nested deeper shows up as its
        // wrapper's text.
        return {error.what(), error.GetInnerError() != nullptr ? error.GetInnerError()->what() : ""};
    }
    // No row expects this text, so a body that is accepted, or merely left incomplete, fails the
    // comparison.
    return {"nothing thrown", ""};
}
} // namespace

TEST(RecordResponses, PlainRecordCarriesItsDataAndSlices)
{
    CmResponseRecord response(PlainRecord(10, 20, 7, "abc"), NmTimeStamp::CmTimeSlice(1, 2),
                              NmTimeStamp::CmTimeSlice(30, 40));
    const std::string bytes = Sent(response);
    // The size 3 counts the data bytes alone, and the count 0 says that data follows rather than
    // sub-records.
    EXPECT_EQ(Header(11) + FixedPart(10, 20, Net64(1) + Net64(2) + Net64(30) + Net64(40), 7, 3, 0) + "abc", bytes);
    CmResponseRecord received;
    // One byte per read cuts through every number; Receive still expects the header and body to
    // complete in one call each and no byte to be left over.
    Receive(bytes, received, 1);
    ASSERT_NE(nullptr, received.GetRecord());
    EXPECT_EQ("abc", std::string(reinterpret_cast<const char*>(received.GetRecord()->GetData()), 3));
    EXPECT_EQ(7u, received.GetRecord()->GetMetaData());
    EXPECT_EQ(20, received.GetRecord()->GetEndTime().GetMilliseconds());
    EXPECT_EQ(40, received.GetNextSlice().GetEnd().GetMilliseconds());
    // Sending the received response again covers the fields not checked one by one, such as the
    // first slice.
    EXPECT_EQ(bytes, Sent(received));

    CmResponseRecord empty(PlainRecord(1, 1, 0, ""), NmTimeStamp::CmTimeSlice(1, 0), NmTimeStamp::CmTimeSlice(1, 0));
    // With size 0 nothing follows the fixed part: 8 header bytes and 8 + 8 + 32 + 8 + 4 + 4 = 64.
    EXPECT_EQ(8u + 64u, Sent(empty).size());
}

// Sub-records travel as record responses of their own with the invalid slice on both sides; the
// parent sends none of its own data bytes and is rebuilt whole.
TEST(RecordResponses, SubRecordsTravelAsTheirOwnResponses)
{
    // The descriptions point into these two strings, so they are named locals that outlive the
    // building of the record.
    const std::string first = "xy";
    const std::string second = "12345";
    std::vector<SmRecordDescription> descriptions(2);
    descriptions[0] = {At(100), At(110), 1, first.size(), reinterpret_cast<const uint8_t*>(first.data())};
    descriptions[1] = {At(110), At(120), 2, second.size(), reinterpret_cast<const uint8_t*>(second.data())};
    auto record = std::make_unique<CmRecord>(descriptions);
    // Read before the move below, which leaves the pointer null.
    const uint32_t size = static_cast<uint32_t>(record->GetSize());
    CmResponseRecord response(std::move(record), NmTimeStamp::CmTimeSlice(1, 2), NmTimeStamp::CmTimeSlice(3, 4));
    const std::string bytes = Sent(response);
    // The parent spans 100 to 120, from the first begin to the last end, with meta data 0 and
    // count 2. Its size is the whole record's, yet no data of that length follows: the two nested
    // messages do, with 2 and 5 data bytes.
    const std::string expected = Header(11) +
                                 FixedPart(100, 120, Net64(1) + Net64(2) + Net64(3) + Net64(4), 0, size, 2) +
                                 Header(11) + FixedPart(100, 110, InvalidSlices, 1, 2, 0) + first + Header(11) +
                                 FixedPart(110, 120, InvalidSlices, 2, 5, 0) + second;
    EXPECT_EQ(expected, bytes);

    CmResponseRecord received;
    Receive(bytes, received, 3);
    const CmRecord* back = received.GetRecord();
    ASSERT_NE(nullptr, back);
    EXPECT_EQ(2u, back->GetNumberOfSubRecords());
    EXPECT_EQ(size, back->GetSize());
    ASSERT_EQ(2u, back->GetSubRecords().size());
    EXPECT_EQ(second, std::string(reinterpret_cast<const char*>(back->GetSubRecords().back().GetData()), 5));
    EXPECT_EQ(bytes, Sent(received));
}

// A null entry travels as a bare header of type 0, so the count still includes it and later
// records keep their index.
TEST(RecordResponses, AbsentRecordsAreEmptyElementMarkers)
{
    std::vector<std::unique_ptr<CmResponseRecord>> records;
    records.push_back(std::make_unique<CmResponseRecord>(PlainRecord(1, 2, 0, "a"), NmTimeStamp::CmTimeSlice(1, 0),
                                                         NmTimeStamp::CmTimeSlice(1, 0)));
    records.push_back(nullptr);
    records.push_back(std::make_unique<CmResponseRecord>(PlainRecord(3, 4, 0, "b"), NmTimeStamp::CmTimeSlice(1, 0),
                                                         NmTimeStamp::CmTimeSlice(1, 0)));
    CmResponseRecords response(std::move(records));
    const std::string bytes = Sent(response);
    const std::string element1 = Header(11) + FixedPart(1, 2, InvalidSlices, 0, 1, 0) + "a";
    const std::string element3 = Header(11) + FixedPart(3, 4, InvalidSlices, 0, 1, 0) + "b";
    // The list's body opens with 8 bytes, the count 3 and four zero bytes; the elements follow,
    // each with its own header.
    EXPECT_EQ(Header(12) + Net32(3) + Bytes({0, 0, 0, 0}) + element1 + Header(0) + element3, bytes);

    CmResponseRecords received;
    Receive(bytes, received, 2);
    ASSERT_EQ(3u, received.GetSize());
    EXPECT_EQ(nullptr, received.GetRecord(1));
    EXPECT_EQ(4, received.GetRecord(2)->GetRecord()->GetEndTime().GetMilliseconds());
}

// Each bound holds before the part it guards is read, inside the class's receive error.
TEST(RecordResponses, LimitsAndUnexpectedElements)
{
    // The oversized numbers are one past their limit, such as 67108865 against 67108864 or 5001
    // against 5000, and the bodies stop right there. A check made only after reading on would meet
    // the end of the stream instead of giving the expected text. In the sub-record of a sub-record
    // row, the nested response wraps the refusal in its own receive error, which is why outer and
    // inner text are the same.
    struct
    {
        const char* name;
        std::string body;
        // The body carries no header to tell its class, so the row supplies it, and a fresh object
        // keeps state from leaking between rows.
        std::function<std::unique_ptr<CmResponse>()> make;
        const char* outer;
        const char* inner;
    } const cases[] = {
        {"record data", FixedPart(0, 0, InvalidSlices, 0, 67108865, 0),
         [] { return std::make_unique<CmResponseRecord>(); }, "Error receiving record response!",
         "No record larger than 67108864 bytes is allowed!"},
        {"sub-record count", FixedPart(0, 0, InvalidSlices, 0, 0, 65536),
         [] { return std::make_unique<CmResponseRecord>(); }, "Error receiving record response!",
         "No more than 65535 sub records are allowed to be packed within a single request / response!"},
        {"sub-record of a sub-record",
         FixedPart(0, 0, InvalidSlices, 0, 100, 1) + Header(11) + FixedPart(0, 0, InvalidSlices, 0, 0, 1),
         [] { return std::make_unique<CmResponseRecord>(); }, "Error receiving record response!",
         "Error receiving record response!"},
        {"sub-record of another type", FixedPart(0, 0, InvalidSlices, 0, 100, 1) + Header(12),
         [] { return std::make_unique<CmResponseRecord>(); }, "Error receiving record response!",
         "Expected to receive a record response, but something else arrived!"},
        {"records count", Net32(65537) + Bytes({0, 0, 0, 0}), [] { return std::make_unique<CmResponseRecords>(); },
         "Error receiving records response!",
         "No more than 65536 records are allowed to be packed within a single request / response!"},
        {"records element", Net32(1) + Bytes({0, 0, 0, 0}) + Header(6),
         [] { return std::make_unique<CmResponseRecords>(); }, "Error receiving records response!",
         "Expected to receive a empty or record response, but something else arrived!"},
        {"list count", Net32(5001) + Bytes({0, 0, 0, 0}), [] { return std::make_unique<CmResponseBankStatusList>(); },
         "Error receiving list response!",
         "No more than 5000 list elements are allowed to be packed within a single request / response!"},
        {"list element", Net32(1) + Bytes({0, 0, 0, 0}) + Header(15),
         [] { return std::make_unique<CmResponseBankStatusList>(); }, "Error receiving list response!",
         "Expected to receive an empty or non-empty list response, but something else arrived!"},
        {"composite part", Header(4), [] { return std::make_unique<CmResponseBankInfo>(); },
         "Error receiving bankinfo response!", "Response error: response type mismatch!"},
    };
    for (const auto& c : cases)
    {
        // Names the row in a failure message, since the rows share the same checks.
        SCOPED_TRACE(c.name);
        const auto response = c.make();
        const auto failure = ReceiveFailure(c.body, *response);
        EXPECT_EQ(c.outer, failure.first);
        EXPECT_EQ(c.inner, failure.second);
    }
}

TEST(CompositeResponses, BankStatusInfoAndFileSystemFigures)
{
    CmResponseBankStatus status({"ab", "cd", true});
    const std::string statusBytes = Sent(status);
    // A composite is its own header followed by complete responses, each with a header. The text
    // part counts its bytes with the line ends: "ab\n" and "cd\n" make 6.
    EXPECT_EQ(Header(23) + Header(4) + Net64(4) + Net64(0) + Header(6) + Net32(6) + Bytes({0, 0, 0, 0}) + "ab\ncd\n",
              statusBytes);
    CmResponseBankStatus statusBack;
    Receive(statusBytes, statusBack, 1);
    EXPECT_EQ(4u, statusBack.GetAvailability().GetFirst());
    EXPECT_EQ("ab\ncd\n", statusBack.GetTexts().GetText());

    CmResponseBankInfo info({1, 2, 3, "bank"});
    const std::string infoBytes = Sent(info);
    EXPECT_EQ(Header(15) + Header(22) + Net64(1) + Net64(2) + Net64(3) + Header(6) + Net32(5) + Bytes({0, 0, 0, 0}) +
                  "bank\n",
              infoBytes);

    // Five different figures, so that any two swapped on the wire would show.
    SmFilesystemDiskUsage usage;
    usage.m_bankUsedBytes = 1;
    usage.m_availableBytes = 2;
    usage.m_tableBytes = 3;
    usage.m_usedBytes = 4;
    usage.m_totalBytes = 5;
    usage.m_root = NmFile::CmDirectory("/fs");
    CmResponseFilesystemDiskUsage filesystem(usage);
    const std::string filesystemBytes = Sent(filesystem);
    // The figures travel as three pairs: 1 and 2, then 3 with 0 filling the unused second place,
    // then 4 and 5. The root follows as a text of 4 bytes, line end included.
    EXPECT_EQ(Header(17) + Header(4) + Net64(1) + Net64(2) + Header(4) + Net64(3) + Net64(0) + Header(4) + Net64(4) +
                  Net64(5) + Header(6) + Net32(4) + Bytes({0, 0, 0, 0}) + "/fs\n",
              filesystemBytes);
    CmResponseFilesystemDiskUsage filesystemBack;
    // Pieces of 7 drift against the 8-byte fields, so reads end at changing places inside them.
    Receive(filesystemBytes, filesystemBack, 7);
    EXPECT_EQ(5u, filesystemBack.GetFigures(2).GetSecond());
}

TEST(CompositeResponses, ListsCarryElementsAndAbsentOnes)
{
    std::vector<std::unique_ptr<CmResponseBankInfo>> infos;
    infos.push_back(std::make_unique<CmResponseBankInfo>(SmTableDiskUsage{1, 2, 3, "b1"}));
    infos.push_back(nullptr);
    CmResponseBankInfoList list(std::move(infos));
    const std::string bytes = Sent(list);
    // Three levels deep: the list holds a bank info, which holds its figures and its path. The
    // absent second element is again only a header of type 0.
    EXPECT_EQ(Header(16) + Net32(2) + Bytes({0, 0, 0, 0}) + Header(15) + Header(22) + Net64(1) + Net64(2) + Net64(3) +
                  Header(6) + Net32(3) + Bytes({0, 0, 0, 0}) + "b1\n" + Header(0),
              bytes);
    CmResponseBankInfoList back;
    Receive(bytes, back, 5);
    ASSERT_EQ(2u, back.GetSize());
    EXPECT_EQ("b1\n", back.GetElement(0)->GetPath().GetText());
    EXPECT_EQ(nullptr, back.GetElement(1));

    // A list of lists is checked by its round trip alone, without comparing the bytes.
    std::vector<std::unique_ptr<CmResponseStringList>> groups;
    groups.push_back(std::make_unique<CmResponseStringList>(std::vector<std::string>{"f1", "f2"}));
    CmResponseStringListList files(std::move(groups));
    CmResponseStringListList filesBack;
    Receive(Sent(files), filesBack, 1);
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ((std::vector<std::string>{"f1", "f2"}), filesBack.GetElement(0)->GetStrings());
}
