/*
 * Tests requests without any outside reference: which identifiers have a class, the exact bytes of
 * selected requests, transfers that stop and resume, size limits, buffer growth and the request
 * processor. Most tests build the wire bytes by hand and feed them through a memory stream, then
 * look at how much of it is left. The partial streams limit single reads and writes, so that a
 * transfer really returns false and has to be called again.
 */
#include "Database/Protocol/BankRequests.h"
#include "Database/Protocol/BlockingStreams.h"
#include "Database/Protocol/ClientInfo.h"
#include "Database/Protocol/CursorRequests.h"
#include "Database/Protocol/InfoRequests.h"
#include "Database/Protocol/ProtocolTestSupport.h"
#include "Database/Protocol/Request.h"
#include "Database/Protocol/StickerRequests.h"
#include "Database/Protocol/StreamRequestProcessor.h"
#include "Database/Protocol/TableRequests.h"

#include "Database/ClientErrors/RequestError.h"

#include "Primitives/Common/MemoryInputStream.h"
#include "Primitives/Common/MemoryOutputStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

using namespace NmDatabase;
using NmDatabaseTest::At;
using NmDatabaseTest::Bytes;
using NmDatabaseTest::Header;
using NmDatabaseTest::Net32;
using NmDatabaseTest::Net64;
using NmDatabaseTest::SentRequest;

namespace
{
// Identifiers the protocol leaves without a class.
const std::set<int> Unassigned = {7,  10, 12, 29, 30, 31, 34, 35,  47,  69,  71,  73,  75,   76,   77,
                                  78, 79, 80, 81, 82, 83, 84, 85,  86,  87,  88,  89,  90,   91,   92,
                                  93, 94, 95, 96, 97, 98, 99, 104, 105, 111, 123, 124, 1000, 65535};

// Moves at most `piece` bytes per call and says so, the way a non-blocking socket would.
class CmPartialInput : public NetworkBlockingInputStream
{
public:
    // The stream goes to the base and is kept here too, because the two read methods take
    // different ways to it.
    CmPartialInput(NmCommon::ImInputStream& input, uint64_t piece)
        : NetworkBlockingInputStream(input)
        , m_source(&input)
        , m_piece(piece)
    {
    }
    // Goes straight to the source and returns the short count. That short count is what makes a
    // request report an incomplete body.
    uint64_t Read(void* buffer, uint64_t size, stream_mode_t mode) override
    {
        return m_source->Read(buffer, std::min(size, m_piece), mode);
    }
    // Names the base's Read, since a plain call would reach the override above and bring at most
    // one piece.
    void ReadBytes(void* buffer, uint64_t size) override { NetworkBlockingInputStream::Read(buffer, size, 0); }

private:
    NmCommon::ImInputStream* m_source;
    uint64_t m_piece;
};

// The sending counterpart: Write moves at most one piece, WriteBytes does not.
class CmPartialOutput : public NetworkBlockingOutputStream
{
public:
    CmPartialOutput(NmCommon::ImOutputStream& output, uint64_t piece)
        : NetworkBlockingOutputStream(output)
        , m_sink(&output)
        , m_piece(piece)
    {
    }
    uint64_t Write(const void* buffer, uint64_t size, stream_mode_t mode) override
    {
        return m_sink->Write(buffer, std::min(size, m_piece), mode);
    }
    // Request headers go out this way. They have no progress to resume from, so the piece limit
    // must not cut them.
    void WriteBytes(const void* buffer, uint64_t size) override { NetworkBlockingOutputStream::Write(buffer, size, 0); }

private:
    NmCommon::ImOutputStream* m_sink;
    uint64_t m_piece;
};

// `piece` bounds what the source gives per read; the default is large enough to take small
// requests whole. Every caller also gets the check that no byte is left over.
std::unique_ptr<CmRequest> Received(const std::string& bytes, uint64_t piece = 1 << 20)
{
    NmCommon::CmMemoryInputStream source(bytes.data(), bytes.size(), piece);
    std::unique_ptr<CmRequest> request = CmRequest::ReceiveFromStream(nullptr, source);
    EXPECT_EQ(0u, source.GetRemaining());
    return request;
}

// The inner message of a receive failure, checking the layers on the way.
std::string ReceiveFailure(const std::string& bytes, uint64_t* remaining = nullptr)
{
    NmCommon::CmMemoryInputStream source(bytes.data(), bytes.size());
    try
    {
        CmRequest::ReceiveFromStream(nullptr, source);
    }
    catch (const CmRequestError& error)
    {
        // Filled only when a request error was caught, so a caller's value stays as it was if the
        // bytes are accepted.
        if (remaining)
            *remaining = source.GetRemaining();
        EXPECT_EQ(CmRequestError::ReceiveKind, error.GetKind());
        // Two layers are expected: the class's receive error outside, and inside it the malformed
        // error from the check that refused the request.
        const auto* inner = dynamic_cast<const CmRequestError*>(error.GetInnerError());
        // Returned instead of thrown, so the caller's comparison fails and shows the unexpected
        // message.
        if (!inner)
            return "no inner request error: " + error.GetMessage();
        EXPECT_EQ(CmRequestError::MalformedKind, inner->GetKind());
        return inner->GetMessage();
    }
    // Matches none of the expected messages, so a limit that lets too much through shows up as a
    // plain mismatch.
    return "accepted";
}

// The base pointer lets requests of different classes share one list. The explicit template
// argument gives the type for the callers' `auto&` lambdas.
template <class Request> std::unique_ptr<CmFixedPartRequest> Build(std::function<void(Request&)> fill)
{
    auto request = std::make_unique<Request>();
    fill(*request);
    return request;
}
} // namespace

// Every identifier with a class makes a request keeping that identifier; the others are refused
// before anything else is read.
TEST(Requests, IdentifiersMakeTheirClasses)
{
    // Runs well past LastId, so identifiers above the last class are tried as well.
    for (int id = 0; id <= 1000; ++id)
    {
        SCOPED_TRACE(id);
        // The second test covers numbers past 122 that the set does not list, such as 500.
        if (Unassigned.count(id) || id > CmRequest::LastId)
        {
            try
            {
                CmRequest::RequestFromId(static_cast<uint16_t>(id));
                ADD_FAILURE() << "accepted";
            }
            catch (const CmRequestError& error)
            {
                EXPECT_EQ(CmRequestError::MalformedKind, error.GetKind());
                EXPECT_EQ("Received request header with unknown identification!", error.GetMessage());
            }
            continue;
        }
        const auto request = CmRequest::RequestFromId(static_cast<uint16_t>(id));
        EXPECT_EQ(id, request->GetId());
        EXPECT_EQ(nullptr, request->GetClientInfo());
        // A new request sends its header with zero reserved bytes.
        EXPECT_EQ(Header(id), SentRequest(*request).substr(0, 8));
    }
    const std::string body(64, '\1');
    // 47 lies inside the assigned range but has no class; 123 is the first number past LastId.
    for (const int id : {47, 123})
    {
        const std::string bytes = Header(id) + body;
        NmCommon::CmMemoryInputStream source(bytes.data(), bytes.size());
        EXPECT_THROW(CmRequest::ReceiveFromStream(nullptr, source), CmRequestError);
        // All 64 body bytes are still there: only the header was taken before the refusal.
        EXPECT_EQ(body.size(), source.GetRemaining());
    }
}

// What a sender puts on the wire, field by field, and the same bytes read back resend alike,
// whole and one byte per read; reserved header bytes are ignored.
TEST(Requests, WireFormAndReadBack)
{
    const std::string many(16384, 'x');
    struct SmCase
    {
        std::unique_ptr<CmFixedPartRequest> request;
        std::string bytes;
    };
    std::vector<SmCase> cases;
    auto info = std::make_unique<CmRequestInfo>(108);
    info->SetNet64(CmRequestInfo::Value, 1);
    info->SetPart(CmRequestInfo::Text, "tab");
    cases.push_back({std::move(info), Header(108) + Net64(1) + Bytes({0, 3, 1, 0, 0, 0, 0, 0}) + "tab"});
    // The five parts have lengths 0 to 4: "", "b", "cc", "ddd" and "eeee". Each length differs, so
    // two swapped length fields would show. They stand as 0, 1, 2, 3, 4 between the mode 2 and the
    // number 7, and the texts follow joined as "bccdddeeee".
    cases.push_back({Build<CmRequestOpenTable>(
                         [](auto& r)
                         {
                             r.SetNet16(CmRequestOpenTable::CreateMode, 2);
                             r.SetNet16(CmRequestOpenTable::Number, 7);
                             for (size_t i = 0; i < 5; ++i)
                                 r.SetPart(i, std::string(i, char('a' + i)));
                         }),
                     Header(13) + Bytes({0, 2, 0, 0, 0, 1, 0, 2, 0, 3, 0, 4, 0, 7, 0, 0}) + "bccdddeeee"});
    // The stamp -1 goes out as 64 set bits. The lengths stand in the opposite order to the texts:
    // 2 for "id" comes before 5 for "table", yet "table" is written first.
    cases.push_back({Build<CmRequestOpenSticker>(
                         [](auto& r)
                         {
                             r.SetTimeStamp(CmRequestOpenSticker::Begin, At(-1));
                             r.SetTimeStamp(CmRequestOpenSticker::End, At(2));
                             r.SetNet16(CmRequestOpenSticker::Mode, 1);
                             r.SetPart(0, "table");
                             r.SetPart(1, "id");
                         }),
                     Header(72) + Net64(~0ull) + Net64(2) + Bytes({0, 1, 0, 2, 0, 5, 0, 0}) + "tableid"});
    // An empty part still sends its length 0 and adds no bytes, so the long text starts right
    // after the fixed part.
    cases.push_back({Build<CmRequestSetMetaDataOfTable>(
                         [&](auto& r)
                         {
                             r.SetNet32(CmRequestSetMetaDataOfTable::TableHandle, 0x01020304);
                             r.SetPart(0, "");
                             r.SetPart(1, many);
                         }),
                     Header(26) + Net32(0x01020304) + Net32(0) + Net32(16384) + Net32(0) + many});
    // The part holds 8 raw bytes, but the count on the wire is 2: it counts identifiers of 4 bytes
    // each.
    cases.push_back({Build<CmRequestGetRecords>(
                         [](auto& r)
                         {
                             r.SetNet32(CmRequestGetRecords::CursorHandle, 9);
                             r.SetPart(0, Net32(1) + Net32(0xFFFFFFFF));
                         }),
                     Header(46) + Net32(9) + Net32(2) + Net32(1) + Net32(0xFFFFFFFF)});
    cases.push_back({Build<CmRequestApplyBankDescription>(
                         [](auto& r)
                         {
                             r.SetPart(0, "d");
                             r.SetPart(1, "ef");
                         }),
                     Header(120) + Net32(1) + Net32(2) + "def"});
    // A request with no variable parts: the fixed fields are the whole body.
    cases.push_back({Build<CmRequestMoveTo>(
                         [](auto& r)
                         {
                             r.SetTimeStamp(CmRequestMoveTo::Stamp, At(5));
                             r.SetNet32(CmRequestMoveTo::CursorHandle, 3);
                             r.SetNet32(CmRequestMoveTo::ColumnId, 4);
                             r.SetNet16(CmRequestMoveTo::SeekMode, 2);
                         }),
                     Header(44) + Net64(5) + Net32(3) + Net32(4) + Bytes({0, 2, 0, 0, 0, 0, 0, 0})});
    for (SmCase& entry : cases)
    {
        SCOPED_TRACE(entry.request->GetId());
        EXPECT_EQ(entry.bytes, SentRequest(*entry.request));
        std::string reserved = entry.bytes;
        // Bytes 2 to 7 are the reserved ones; bytes 0 and 1 must stay, as they hold the
        // identifier. The resend below is compared with the untouched bytes, so the 0xFF values
        // must neither matter nor be kept.
        std::fill(reserved.begin() + 2, reserved.begin() + 8, '\xFF');
        for (const uint64_t piece : {uint64_t(1), uint64_t(1) << 20})
        {
            const auto received = Received(reserved, piece);
            EXPECT_EQ(entry.bytes, SentRequest(*received));
        }
    }
    // Index 2 is the sticker request above; adding cases before it shifts this number.
    const auto sticker = Received(cases[2].bytes);
    // Casting to a reference throws std::bad_cast if the factory made another class, which fails
    // the test.
    const auto& open = dynamic_cast<const CmRequestOpenSticker&>(*sticker);
    EXPECT_EQ(At(-1), open.GetTimeStamp(CmRequestOpenSticker::Begin));
    EXPECT_EQ("table", open.GetPart(0));
    EXPECT_EQ("id", open.GetPart(1));
}

// A stream that hands out one byte per call: the body completes on its last byte, progress is
// back at 0 and the same object takes the next request; a send that stops resumes without a
// second header.
TEST(Requests, IncrementalTransferResumes)
{
    CmRequestEncryptTable sent;
    sent.SetNet32(CmRequestEncryptTable::Number, 3);
    sent.SetPart(0, "table");
    sent.SetPart(1, "");
    sent.SetPart(2, "AES");
    NmCommon::CmMemoryOutputStream sink;
    // At most 3 bytes per write, so "table" cannot leave in one piece and a part has to be resumed
    // in its middle.
    CmPartialOutput output(sink, 3);
    // Starts at 1 because the loop does not count the last call, the one that returns true.
    int calls = 1;
    while (!sent.SendRequest(output))
        ++calls;
    EXPECT_EQ(0u, sent.GetProgress());
    const std::string bytes = sink.GetData();
    // The header appears once although sending took many calls. The lengths 5, 0 and 3 belong to
    // "table", the empty part and "AES".
    EXPECT_EQ(Header(54) + Net32(3) + Bytes({0, 5, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0}) + "tableAES", bytes);
    // A loose bound: it shows that the send stopped and resumed several times without fixing how
    // the parts are cut.
    EXPECT_LT(5, calls);

    // Both headers are cut off, because ReceiveRequest on a finished class reads the body only.
    const std::string twice = bytes.substr(8) + bytes.substr(8);
    NmCommon::CmMemoryInputStream source(twice.data(), twice.size());
    CmPartialInput input(source, 1);
    CmRequestEncryptTable received;
    // The second round reuses the object, so anything left over from the first would spoil its
    // result.
    for (int round = 0; round < 2; ++round)
    {
        uint64_t progress = 0;
        while (!received.ReceiveRequest(input))
        {
            // Each unfinished call must move forward; a call that gained nothing would otherwise
            // let this loop run forever.
            EXPECT_LT(progress, received.GetProgress());
            progress = received.GetProgress();
        }
        // The whole request has 32 bytes, 24 of them body. The last unfinished call has seen 23,
        // which is 32 - 9; the 24th byte completes the body and sets progress back to 0.
        EXPECT_EQ(bytes.size() - 9, progress);
        EXPECT_EQ(0u, received.GetProgress());
        EXPECT_EQ(bytes, SentRequest(received));
    }
}

// Each count is checked as its part begins: the bound passes, one more fails before any byte of
// that part, parts before it already read.
TEST(Requests, LimitsHoldBeforeTheirPart)
{
    const std::string strings = "No more than 16384 characters are allowed in strings!";
    struct SmCase
    {
        std::string bytes;
        std::string message; // empty: accepted
        // Bytes still in the stream at the refusal, which shows how far reading had got.
        uint64_t unread;
    };
    const std::string text(16384, 't');
    // The bytes 0x40, 0 are the length 16384, which passes; 0x40, 1 is 16385, one too many. In
    // those refusals all 16385 text bytes must remain. For request 54 the 2 bytes of "ab" are read
    // first, and only then is the password's length refused. The 0xFFFFFFFF case has an empty
    // first part, so it is the second count that fails.
    const std::vector<SmCase> cases = {
        {Header(3) + Net64(0) + Bytes({0x40, 0, 0, 0, 0, 0, 0, 0}) + text, "", 0},
        {Header(3) + Net64(0) + Bytes({0x40, 1, 0, 0, 0, 0, 0, 0}) + text + "t", strings, 16385},
        {Header(32) + std::string(18, '\0') + Bytes({0x40, 1, 0, 0, 0, 0}) + text + "t", strings, 16385},
        {Header(54) + Net32(0) + Bytes({0, 2, 0x40, 1, 0, 0, 0, 0, 0, 0, 0, 0}) + "ab" + text + "t",
         "No more than 16384 characters are allowed in passwords!", 16385},
        {Header(25) + Net32(0) + Net32(16385) + Net64(0) + text + "t",
         "No more than 16384 characters are allowed in key string!", 16385},
        {Header(46) + Net32(0) + Net32(65537) + "more",
         "No more than 65536 records are allowed to be packed within a single request / response!", 4},
        {Header(8) + Net32(16777217) + Net32(0) + "more",
         "No more than 16777216 characters are allowed in byte arrays!", 4},
        {Header(120) + Net32(16777217) + Net32(0) + "more",
         "No more than 16777216 characters are allowed in bank descriptions!", 4},
        {Header(120) + Net32(0) + Net32(0xFFFFFFFF) + "more",
         "No more than 16777216 characters are allowed in bank descriptions!", 4},
    };
    for (const SmCase& entry : cases)
    {
        SCOPED_TRACE(entry.bytes.substr(0, 24));
        uint64_t remaining = 0;
        // `unread` is not looked at for accepted bytes, since Received already checks that nothing
        // is left.
        if (entry.message.empty())
            EXPECT_NO_THROW(Received(entry.bytes));
        else
        {
            // This call fills `remaining`, so it has to run before the next comparison.
            EXPECT_EQ(entry.message, ReceiveFailure(entry.bytes, &remaining));
            EXPECT_EQ(entry.unread, remaining);
        }
    }
    // At the bound, the counts that take real room.
    EXPECT_NO_THROW(Received(Header(46) + Net32(0) + Net32(65536) + std::string(4 * 65536, '\0')));
    // Exactly the 16777216 bytes allowed, while the refused case above announces one more.
    EXPECT_NO_THROW(Received(Header(8) + Net32(16777216) + Net32(0) + std::string(16777216, 'b')));
}

// An announced size costs nothing until its bytes come: 16 MiB announced, 100 bytes sent.
TEST(Requests, PartsGrowAsTheirBytesArrive)
{
    // No header here either, as the body is given straight to the request object.
    const std::string bytes = Net32(16777216) + Net32(0) + std::string(100, 'b');
    NmCommon::CmMemoryInputStream source(bytes.data(), bytes.size());
    // The piece is larger than all the data, so the transfer stops because the source runs dry and
    // not because of the piece limit.
    CmPartialInput input(source, 1 << 20);
    // The class serves both 8 and 56, so the identifier has to be given.
    CmRequestByteArray request(8);
    EXPECT_FALSE(request.ReceiveRequest(input));
    // 8 fixed bytes and the 100 that came.
    EXPECT_EQ(108u, request.GetProgress());
    // A buffer sized from the announcement would have room for 16777216 bytes; staying within
    // 65536 shows that it grows with what arrives.
    EXPECT_LE(request.GetPart(CmRequestByteArray::Bytes).capacity(), 65536u);
}

namespace
{
class CmEchoHandler : public ImRequestHandler
{
public:
    // The counter belongs to the test and must outlive the handler and its clones.
    explicit CmEchoHandler(int* clones)
        : m_clones(clones)
    {
    }
    std::unique_ptr<CmResponse> HandleRequest(CmRequest& request) override
    {
        m_seen = request.GetClientInfo();
        // The response type is the request's identifier plus one, so the output shows which
        // request was answered: 14 gives 15, 2 gives 3.
        return std::make_unique<CmResponse>(static_cast<uint16_t>(request.GetId() + 1));
    }
    std::unique_ptr<ImRequestHandler> Clone() const override
    {
        ++*m_clones;
        // Clones share the one counter, so cloning a clone would be counted too.
        return std::make_unique<CmEchoHandler>(m_clones);
    }
    int* m_clones;
    const SmClientInfo* m_seen = nullptr;
};
} // namespace

// One request in, its handler's response out and flushed; a broken request leaves Process with
// nothing sent.
TEST(Requests, ProcessorServesOneRequestAtATime)
{
    int clones = 0;
    StreamRequestProcessor master(std::make_unique<CmEchoHandler>(&clones));
    // The requests go through the clone, whose handler comes from the Clone call counted here.
    const auto processor = master.Clone();
    EXPECT_EQ(1, clones);
    SmClientInfo client;
    // Two whole requests back to back: 14 with an 8-byte body and 2 with a 16-byte body.
    const std::string bytes = Header(14) + Net32(5) + Net32(0) + Header(2) + std::string(16, '\0');
    NmCommon::CmMemoryInputStream input(bytes.data(), bytes.size());
    NmDatabaseTest::CmCountingOutput output;
    processor->Process(&client, input, output);
    // Only the first answer is out although the second request is already waiting in the stream.
    EXPECT_EQ(Header(15), output.GetData());
    EXPECT_EQ(1, output.m_flushes);
    processor->Process(&client, input, output);
    // The second call finds its header where the first stopped, so the first cannot have read
    // ahead.
    EXPECT_EQ(Header(15) + Header(3), output.GetData());

    // 7 has no class, so the error comes before the handler is asked.
    const std::string unknown = Header(7);
    NmCommon::CmMemoryInputStream refused(unknown.data(), unknown.size());
    EXPECT_THROW(processor->Process(&client, refused, output), CmRequestError);
    // Still the two flushes of the good requests; the refused one added none.
    EXPECT_EQ(2, output.m_flushes);
}
