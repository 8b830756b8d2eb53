/*
 * Checks responses against exact bytes in both directions: a response is built and sent, its bytes
 * are compared with a string put together by hand, and the same bytes are received into a fresh
 * response whose getters are checked. A piece size decides in what portions the bytes reach the
 * reader. Other tests feed lengths past the limit, an overlong text, a send that reports itself
 * incomplete and a stream that takes nothing, and check the type, kind and message of the error.
 * The tests share no state.
 */
#include "Database/Protocol/BlockingStreams.h"
#include "Database/Protocol/ProtocolTestSupport.h"
#include "Database/Protocol/DatabaseResponses.h"
#include "Database/Protocol/FixedResponses.h"
#include "Database/Protocol/ListResponses.h"
#include "Database/Protocol/ResponseError.h"

#include "Database/Core/DatabaseError.h"
#include "Database/Records/TableBankCacheInformation.h"

#include "Primitives/Common/MemoryInputStream.h"
#include "Primitives/Common/MemoryOutputStream.h"

#include <gtest/gtest.h>

#include <cstring>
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
} // namespace

// Each response's bytes, as the protocol lays them out, and the same bytes read back into an
// equal response, delivered whole and one byte at a time.
TEST(Responses, WireFormAndReadBack)
{
    // Both stamps must outlive the case table, because the time stamp case passes their addresses
    // and builds its response only when the loop calls it. The second is negative, two
    // milliseconds before the epoch.
    const auto stamp1 = At(1);
    const auto before1970 = At(-2);
    SmTableBankCacheInformation table;
    table.m_info.m_signingAlgorithm = 2;
    // This value and the next are wider than their places on the wire: 0x10001 goes out in 16 bits
    // and reads back as 1, and 0x100000010 goes out in 32 bits and reads back as 0x10.
    table.m_info.m_encryptionAlgorithm = 0x10001;
    table.m_info.m_sizeToEncrypt = 0x100000010;

    struct
    {
        const char* name;
        // A factory rather than an object: one response is built for sending and a new one for
        // each piece size, so nothing left from an earlier read can satisfy a check.
        std::function<std::unique_ptr<CmResponse>()> sent;
        std::string body;
        // Builds the response to read into. The success case starts it at 9 while its bytes hold
        // 0, so the check passes only if the read replaces the value.
        std::function<std::unique_ptr<CmResponse>()> empty;
        std::function<void(const CmResponse&)> check;
    } const cases[] = {
        {"version", [] { return std::make_unique<CmResponseVersion>(114, 135); }, Net32(114) + Net32(135),
         [] { return std::make_unique<CmResponseVersion>(); },
         [](const CmResponse& r)
         {
             EXPECT_EQ(114u, dynamic_cast<const CmResponseVersion&>(r).GetFirst());
             EXPECT_EQ(135u, dynamic_cast<const CmResponseVersion&>(r).GetSecond());
         }},
        {"success", [] { return std::make_unique<CmResponseSuccess>(); }, Net64(0),
         [] { return std::make_unique<CmResponseSuccess>(9); },
         [](const CmResponse& r) { EXPECT_EQ(0u, dynamic_cast<const CmResponseSuccess&>(r).GetValue()); }},
        {"integer", [] { return std::make_unique<CmResponseInteger>(7, 1); }, Net64(7) + Net64(1),
         [] { return std::make_unique<CmResponseInteger>(); },
         [](const CmResponse& r)
         {
             EXPECT_EQ(7u, dynamic_cast<const CmResponseInteger&>(r).GetFirst());
             EXPECT_EQ(1u, dynamic_cast<const CmResponseInteger&>(r).GetSecond());
         }},
        {"time stamps",
         [&] {
             // Two of the six pointers are set and the other four are null. The body is six
             // presence bytes, two zero bytes and six 8-byte values, and a null stamp still takes
             // 8 zero bytes: 8 + 16 + 32 = 56 bytes.
             return std::make_unique<CmResponseTimeStamp>(
                 std::array<const NmTimeStamp::CmTimeStamp*, 6>{&stamp1, &before1970});
         },
         Bytes({1, 1, 0, 0, 0, 0, 0, 0}) + Net64(1) + Net64(uint64_t(-2)) + std::string(32, '\0'),
         [] { return std::make_unique<CmResponseTimeStamp>(); },
         [](const CmResponse& r)
         {
             const auto& stamps = dynamic_cast<const CmResponseTimeStamp&>(r);
             EXPECT_TRUE(stamps.IsPresent(1));
             EXPECT_FALSE(stamps.IsPresent(2));
             EXPECT_EQ(-2, stamps.GetTimeStamp(1).GetMilliseconds());
         }},
        {"string list",
         [] {
             // Each string is followed by a newline that the length counts, so "a" and "bc" give 2
             // + 3 = 5. In the next case a single empty string is one lone newline with length 1,
             // and comes back as one string rather than none.
             return std::make_unique<CmResponseStringList>(std::vector<std::string>{"a", "bc"});
         },
         Net32(5) + Bytes({0, 0, 0, 0}) + "a\nbc\n", [] { return std::make_unique<CmResponseStringList>(); },
         [](const CmResponse& r) {
             // The extra parentheses keep the comma inside the braces from splitting the macro's
             // arguments.
             EXPECT_EQ((std::vector<std::string>{"a", "bc"}),
                       dynamic_cast<const CmResponseStringList&>(r).GetStrings());
         }},
        {"one empty string", [] { return std::make_unique<CmResponseStringList>(std::vector<std::string>{""}); },
         Net32(1) + Bytes({0, 0, 0, 0}) + "\n", [] { return std::make_unique<CmResponseStringList>(); },
         [](const CmResponse& r)
         { EXPECT_EQ((std::vector<std::string>{""}), dynamic_cast<const CmResponseStringList&>(r).GetStrings()); }},
        {"table", [] { return std::make_unique<CmResponseTable>(3); }, Net32(3) + Bytes({0, 0, 0, 0}),
         [] { return std::make_unique<CmResponseTable>(); },
         [](const CmResponse& r) { EXPECT_EQ(3u, dynamic_cast<const CmResponseTable&>(r).GetHandle()); }},
        {"cursor", [] { return std::make_unique<CmResponseCursor>(4); }, Net32(4) + Bytes({0, 0, 0, 0}),
         [] { return std::make_unique<CmResponseCursor>(); },
         [](const CmResponse& r) { EXPECT_EQ(4u, dynamic_cast<const CmResponseCursor&>(r).GetHandle()); }},
        {"dump", [] { return std::make_unique<CmResponseDump>(0x100000002); }, Net64(0x100000002),
         [] { return std::make_unique<CmResponseDump>(); },
         [](const CmResponse& r) { EXPECT_EQ(0x100000002u, dynamic_cast<const CmResponseDump&>(r).GetHandle()); }},
        {"failure", [] { return std::make_unique<CmResponseFailure>(85, "bad"); },
         Bytes({0, 85, 0, 3, 0, 0, 0, 0}) + "bad", [] { return std::make_unique<CmResponseFailure>(); },
         [](const CmResponse& r)
         {
             // The 8 bytes ahead of the text are a 16-bit code, a 16-bit length and four zero
             // bytes. An empty description, as in the next case, leaves just these 8.
             EXPECT_EQ(85, dynamic_cast<const CmResponseFailure&>(r).GetCode());
             EXPECT_EQ("bad", dynamic_cast<const CmResponseFailure&>(r).GetDescription());
         }},
        {"empty failure", [] { return std::make_unique<CmResponseFailure>(1, ""); }, Bytes({0, 1, 0, 0, 0, 0, 0, 0}),
         [] { return std::make_unique<CmResponseFailure>(); },
         [](const CmResponse& r) { EXPECT_EQ("", dynamic_cast<const CmResponseFailure&>(r).GetDescription()); }},
        {"slices",
         []
         {
             // The length counts bytes, not slices: one slice is two 8-byte times, so it is 16.
             // The flag takes one byte after it, followed by three zero bytes.
             return std::make_unique<CmResponseTimeSliceList>(
                 std::vector<NmTimeStamp::CmTimeSlice>{NmTimeStamp::CmTimeSlice(1, 2)}, true);
         },
         Net32(16) + Bytes({1, 0, 0, 0}) + Net64(1) + Net64(2),
         [] { return std::make_unique<CmResponseTimeSliceList>(); },
         [](const CmResponse& r)
         {
             const auto& list = dynamic_cast<const CmResponseTimeSliceList&>(r);
             EXPECT_TRUE(list.GetFlag());
             // Guards the index below. A failed ASSERT_EQ returns from this lambda only, so the
             // loop over the cases goes on.
             ASSERT_EQ(1u, list.GetSlices().size());
             EXPECT_EQ(2, list.GetSlices()[0].GetEnd().GetMilliseconds());
         }},
        {"extended slices",
         []
         {
             // Each list has its own byte length, 3 * 16 = 48 and 1 * 16 = 16. Both lengths and
             // the flag with its three zero bytes come before the slices of either list.
             const NmTimeStamp::CmTimeSlice slice(5, 6);
             return std::make_unique<CmResponseTimeSliceListExt>(std::vector<NmTimeStamp::CmTimeSlice>(3, slice),
                                                                 std::vector<NmTimeStamp::CmTimeSlice>(1, slice),
                                                                 false);
         },
         Net32(48) + Net32(16) + Bytes({0, 0, 0, 0}) +
             []
             {
                 std::string slices;
                 for (int i = 0; i < 4; ++i)
                     slices += Net64(5) + Net64(6);
                 return slices;
             }(),
         [] { return std::make_unique<CmResponseTimeSliceListExt>(); },
         [](const CmResponse& r)
         {
             const auto& list = dynamic_cast<const CmResponseTimeSliceListExt&>(r);
             EXPECT_EQ(3u, list.GetFirstSlices().size());
             EXPECT_EQ(1u, list.GetSecondSlices().size());
             EXPECT_FALSE(list.GetFlag());
         }},
        {"disk usage", [] { return std::make_unique<CmResponseDiskUsage>(1, 2, 3); }, Net64(1) + Net64(2) + Net64(3),
         [] { return std::make_unique<CmResponseDiskUsage>(); },
         [](const CmResponse& r) { EXPECT_EQ(3u, dynamic_cast<const CmResponseDiskUsage&>(r).GetArchived()); }},
        {"configuration of table", [&] { return std::make_unique<CmResponseConfigurationOfTable>(table); },
         Bytes({0, 2, 0, 1}) + Net32(0x10), [] { return std::make_unique<CmResponseConfigurationOfTable>(); },
         [](const CmResponse& r)
         {
             const auto& configuration = dynamic_cast<const CmResponseConfigurationOfTable&>(r);
             EXPECT_EQ(2, configuration.GetSigningAlgorithm());
             EXPECT_EQ(1, configuration.GetEncryptionAlgorithm());
             EXPECT_EQ(0x10u, configuration.GetSizeToEncrypt());
         }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto response = c.sent();
        const std::string bytes = Sent(*response);
        EXPECT_EQ(Header(response->GetType()) + c.body, bytes);
        // Sent again, the same bytes: a complete send starts afresh.
        EXPECT_EQ(bytes, Sent(*response));
        // Pieces of 1 byte split each multi-byte field across reads, while 1 << 20 is larger than
        // any message here and delivers it in one go.
        for (const uint64_t piece : {uint64_t(1), uint64_t(1) << 20})
        {
            const auto received = c.empty();
            Receive(bytes, *received, piece);
            c.check(*received);
            // Sending what was read compares the whole message again, which also covers fields the
            // check does not look at.
            EXPECT_EQ(bytes, Sent(*received));
        }
    }
}

// The plain response is its header alone, and reading one reads a header.
TEST(Responses, PlainResponseIsItsHeader)
{
    CmResponse marker(0);
    const std::string bytes = Sent(marker);
    EXPECT_EQ(Header(0), bytes);
    const std::string typed = Header(21);
    NmCommon::CmMemoryInputStream source(typed.data(), typed.size());
    NetworkBlockingInputStream input(source);
    CmResponse received;
    // The base class reads the header itself, so the type 21 comes from the stream and not from
    // the constructor. The derived classes in the limit test are instead handed a stream that
    // starts behind the header.
    EXPECT_TRUE(received.ReceiveResponse(input));
    EXPECT_EQ(21, received.GetType());
}

TEST(Responses, EventTravelsAsSixLengthsAndOneText)
{
    // The six texts have the lengths 1, 0, 3, 0, 0 and 1. These travel after time, id and
    // severity, followed by their sum 5 and the texts run together as "axyzq", so an empty text
    // leaves a length but no character.
    SmEvent event(5099, 2, "a", "", "xyz", "", "", "q");
    event.m_time = At(3);
    CmResponseEvent response(event);
    const std::string bytes = Sent(response);
    EXPECT_EQ(Header(13) + Net64(3) + Net32(5099) + Net32(2) + Net32(1) + Net32(0) + Net32(3) + Net32(0) + Net32(0) +
                  Net32(1) + Net32(5) + "axyzq",
              bytes);
    CmResponseEvent received;
    Receive(bytes, received, 3);
    const SmEvent back = received.GetEvent();
    EXPECT_EQ(5099u, back.m_eventId);
    EXPECT_EQ(2u, back.m_severity);
    EXPECT_EQ("a", back.m_text);
    // The second text is not part of m_names, so index 0 holds the third text given to the
    // constructor and index 3 the sixth.
    EXPECT_EQ("xyz", back.m_names[0]);
    EXPECT_EQ("q", back.m_names[3]);
    EXPECT_EQ(3, back.m_time.GetMilliseconds());
}

TEST(Responses, ChunkIsOwnedAndAMissingOneSendsNothing)
{
    CmResponseChunk none;
    const std::string empty = Sent(none);
    EXPECT_EQ(Header(14) + std::string(8, '\0'), empty);
    CmResponseChunk receivedEmpty;
    Receive(empty, receivedEmpty, 100);
    // A received length of zero still makes a chunk, so the receiver holds an empty one where the
    // sender had none. The assertion guards the dereference below.
    ASSERT_NE(nullptr, receivedEmpty.GetChunk());
    EXPECT_EQ(0u, receivedEmpty.GetChunk()->GetSize());

    auto chunk = std::make_unique<CmChunk>(5);
    std::memcpy(chunk->GetBuffer(), "hello", 5);
    chunk->SetSize(5);
    CmResponseChunk full(std::move(chunk));
    const std::string bytes = Sent(full);
    EXPECT_EQ(Header(14) + Net32(5) + Bytes({0, 0, 0, 0}) + "hello", bytes);
    CmResponseChunk received;
    Receive(bytes, received, 2);
    // The 5 bytes have no terminating zero, so the string needs its length given.
    EXPECT_EQ("hello", std::string(reinterpret_cast<const char*>(received.GetChunk()->GetBuffer()), 5));
}

TEST(Responses, ArchiveProgressAndRepairStateFieldByField)
{
    SmArchiveProgressInfo entry{"src", "S", "dst", "D", {}};
    entry.m_queues.push_back({-1, 40, At(7)});
    CmResponseArchiveProgressInfo progress({entry});
    const std::string bytes = Sent(progress);
    // The counts of entries and queues take 8 bytes each, each string has a 4-byte length right
    // before it, and nothing is padded: 8 + 7 + 5 + 7 + 5 + 8 + 24 = 64 bytes after the header.
    // The last 24 are the queue's id, its 40 and its time.
    EXPECT_EQ(Header(26) + Net64(1) + Net32(3) + "src" + Net32(1) + "S" + Net32(3) + "dst" + Net32(1) + "D" + Net64(1) +
                  Net64(uint64_t(-1)) + Net64(40) + Net64(7),
              bytes);
    CmResponseArchiveProgressInfo received;
    Receive(bytes, received, 5);
    ASSERT_EQ(1u, received.GetProgress().size());
    EXPECT_EQ("dst", received.GetProgress().front().m_destinationBankPath);
    EXPECT_EQ(-1, received.GetProgress().front().m_queues.front().m_queueId);

    CmResponseRepairInfo repair({true, 55, At(9)});
    const std::string repairBytes = Sent(repair);
    // The flag is widened to 8 bytes here, unlike the one-byte flags of the slice lists.
    EXPECT_EQ(Header(27) + Net64(1) + Net64(55) + Net64(9), repairBytes);
    CmResponseRepairInfo repairBack;
    Receive(repairBytes, repairBack, 1);
    EXPECT_TRUE(repairBack.GetRepair().m_repairing);
    EXPECT_EQ(55, repairBack.GetRepair().m_percent);
}

// A limit is checked before its part is read: at the limit the part is accepted, past it the
// class's receive error holds the limit error.
TEST(Responses, LimitsHoldBeforeThePartIsRead)
{
    // The first two cases lie one past their limit: 0x4001 is 16385 against 16384, and 1073741825
    // stands against 1073741824. The chunk case uses the largest 32-bit length.
    struct
    {
        const char* name;
        // Just the fixed part, without a header. No text or data follows it, so reading on before
        // checking the length would meet the end of the stream and not give the expected limit
        // error.
        std::string body;
        std::function<std::unique_ptr<CmResponse>()> make;
        const char* outer;
        const char* limit;
    } const cases[] = {
        {"failure", Bytes({0, 1, 0x40, 0x01, 0, 0, 0, 0}), [] { return std::make_unique<CmResponseFailure>(); },
         "Error receiving failure response!", "No more than 16384 characters are allowed in error descriptions!"},
        {"string list", Net32(1073741825) + Bytes({0, 0, 0, 0}),
         [] { return std::make_unique<CmResponseStringList>(); }, "Error receiving string list response!",
         "No more than 1073741824 characters are allowed in string list responses!"},
        {"chunk", Net32(0xFFFFFFFF) + Bytes({0, 0, 0, 0}), [] { return std::make_unique<CmResponseChunk>(); },
         "Error receiving chunk response!", "No more than 1073741824 bytes are allowed in a chunk response!"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        NmCommon::CmMemoryInputStream source(c.body.data(), c.body.size());
        NetworkBlockingInputStream input(source);
        const auto response = c.make();
        try
        {
            response->ReceiveResponse(input);
            // Without this line a length that is wrongly accepted would let the test pass.
            ADD_FAILURE() << "nothing thrown";
        }
        catch (const CmResponseError& error)
        {
            EXPECT_EQ(CmResponseError::ReceiveKind, error.GetKind());
            EXPECT_STREQ(c.outer, error.what());
            // The cast gives null both for no inner error and for one of another type, so the
            // assertion comes before its use.
            const auto* limit = dynamic_cast<const CmResponseError*>(error.GetInnerError());
            ASSERT_NE(nullptr, limit);
            EXPECT_EQ(CmResponseError::ContentKind, limit->GetKind());
            EXPECT_STREQ(c.limit, limit->what());
        }
    }

    // 0x4000 is 16384, exactly the limit. The header is included because Receive takes the whole
    // message.
    const std::string atLimit = Header(3) + Bytes({0, 1, 0x40, 0x00, 0, 0, 0, 0}) + std::string(16384, 'd');
    CmResponseFailure accepted;
    Receive(atLimit, accepted, 1000);
    EXPECT_EQ(16384u, accepted.GetDescription().size());
}

// A description longer than its 16-bit length could say is cut to what every receiver takes, so
// the peer does not read its tail as the next response.
TEST(Responses, LongFailureDescriptionIsCut)
{
    // 70000 does not fit 16 bits: its low bits alone would announce 4464 characters and leave
    // 65536 on the stream.
    CmResponseFailure failure(2, std::string(70000, 'e'));
    const std::string bytes = Sent(failure);
    EXPECT_EQ(8u + 8u + 16384u, bytes.size());
    CmResponseFailure received;
    Receive(bytes, received, 4096);
    EXPECT_EQ(std::string(16384, 'e'), received.GetDescription());
}

TEST(Responses, SendFailuresAndIncompleteSends)
{
    // Writes nothing and reports an incomplete send, which reaches the check of the return value
    // without any stream error.
    class CmHalfResponse : public CmResponse
    {
    public:
        CmHalfResponse()
            : CmResponse(2)
        {
        }
        bool SendResponse(ImBlockingOutputStream&) override { return false; }
    };
    CmHalfResponse half;
    NmCommon::CmMemoryOutputStream output;
    try
    {
        SendResponseToStream(half, output);
        ADD_FAILURE() << "nothing thrown";
    }
    catch (const CmDatabaseError& error)
    {
        EXPECT_STREQ("Response type 2: Did not serialize all data", error.what());
    }

    // The stream made with 0 makes the write itself fail, so this error comes from the table
    // response's own send and not from a false return value.
    NmCommon::CmMemoryOutputStream full(0);
    CmResponseTable table(1);
    try
    {
        SendResponseToStream(table, full);
        ADD_FAILURE() << "nothing thrown";
    }
    catch (const CmResponseError& error)
    {
        EXPECT_EQ(CmResponseError::SendKind, error.GetKind());
        EXPECT_STREQ("Error sending table response!", error.what());
    }
}
