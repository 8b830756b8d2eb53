/*
 * Checks the request handler against a fake server client that notes each call and can be told to
 * fail. The Rows table drives the broad tests: one request per identifier, once with success and
 * once with an error, and a comparison with the request classes that exist. The remaining tests
 * cover what a table cannot show, such as how texts are parsed, which fields switch the operation
 * and which errors leave the handler. The fixture keeps a pointer to the fake inside the handler,
 * so a test can set failures before a request and read the notes after it.
 */
#include "Database/Server/RequestHandler.h"

#include "Database/Core/DatabaseError.h"
#include "Database/Records/Record.h"
#include "Database/Protocol/CursorRequests.h"
#include "Database/Protocol/FixedResponses.h"
#include "Database/Protocol/InfoRequests.h"
#include "Database/Protocol/ListResponses.h"
#include "Database/Protocol/RecordResponses.h"
#include "Database/Protocol/Request.h"
#include "Database/Protocol/StickerRequests.h"
#include "Database/Protocol/TableRequests.h"
#include "Database/Server/RequestRows.h"

#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

using namespace NmDatabase;

namespace
{
// A server client that records the name of every operation called and throws what the test
// set for that name; every result is empty.
class CmRecordingClient : public ImDirectRequestHandler
{
public:
    std::unique_ptr<ImDirectRequestHandler> Clone() override
    {
        Called("Clone");
        // The clone starts blank: it inherits neither the notes nor the failures set on this
        // client.
        return std::make_unique<CmRecordingClient>();
    }
    void ServerStopping() override { Called("ServerStopping"); }
    void StartListeningForEvents(uint32_t mask, const std::set<int32_t>& filter) override
    {
        Called("StartListeningForEvents");
        m_mask = mask;
        m_filter = filter;
    }
    void StopListeningForEvents() override { Called("StopListeningForEvents"); }
    SmEvent GetEvent(uint32_t timeout) override
    {
        // Noted before the time-out is stored, so a failure set for GetEvent leaves m_timeout as
        // it was.
        Called("GetEvent");
        m_timeout = timeout;
        // 101 is the event id for a wait that timed out, so the fake answers at once without
        // waiting.
        return SmEvent(101, 0, "none");
    }

// Generates one override per operation from the same lists that declare the interface. Result()
// gives an empty value and is also valid where the result is void.
#define QM_RECORDING(Result, Name, Parameters, Arguments)                                                              \
    Result Name Parameters override                                                                                    \
    {                                                                                                                  \
        Called(#Name, std::forward_as_tuple Arguments);                                                                \
        return Result();                                                                                               \
    }
    QM_DIRECT_TABLE_OPERATIONS(QM_RECORDING)
    QM_DIRECT_DUMP_OPERATIONS(QM_RECORDING)
    QM_DIRECT_CURSOR_OPERATIONS(QM_RECORDING)
    QM_DIRECT_BANK_OPERATIONS(QM_RECORDING)
#undef QM_RECORDING

    // The text arguments are kept, in order.
    template <class... Arguments> void Called(const std::string& name, const std::tuple<Arguments...>& arguments)
    {
        // Cleared here and not in the overload below, so m_texts holds the texts of the last
        // generated operation, while hand-written ones such as GetEvent leave it alone.
        m_texts.clear();
        // The comma fold runs from left to right, which keeps the texts in argument order.
        std::apply([this](const auto&... argument) { (Note(argument), ...); }, arguments);
        Called(name);
    }
    template <class Value> void Note(const Value& value)
    {
        // Numbers and other types match no branch and are passed over. Directories get a "dir:"
        // prefix, so a test can tell a path that arrived as a CmDirectory from one that arrived as
        // plain text.
        if constexpr (std::is_convertible_v<const Value&, std::string>)
            m_texts.push_back(value);
        else if constexpr (std::is_same_v<Value, NmFile::CmDirectory>)
            m_texts.push_back("dir:" + value.GetPath());
        else if constexpr (std::is_same_v<Value, NmCommon::cistring_t>)
            m_texts.push_back(value.str());
    }

    void Called(const std::string& name)
    {
        // Noted before the failure is thrown, so m_calls also names operations that failed.
        m_calls.push_back(name);
        // find does not insert, so an operation without a failure set never runs an empty
        // function.
        const auto failure = m_failures.find(name);
        if (failure != m_failures.end())
            failure->second();
    }

    std::vector<std::string> m_calls;
    // Keyed by operation name; the function is expected to throw the error the test wants to see.
    std::map<std::string, std::function<void()>> m_failures;
    uint32_t m_mask = 0;
    std::set<int32_t> m_filter;
    uint32_t m_timeout = 0;
    // Filled by the GetRecords override of CmReadingClient only.
    std::vector<uint32_t> m_ids;
    std::vector<std::string> m_texts;
};

// Reads answer like a cursor: the second of the columns asked for gets a record, the others none.
class CmReadingClient : public CmRecordingClient
{
public:
    void GetRecords(int32_t, const std::vector<uint32_t>& ids, std::vector<SmRecordRequest>& records) override
    {
        Called("GetRecords");
        m_ids = ids;
        // Index 1 is filled only if at least two columns were asked for, so an empty request stays
        // without records.
        if (records.size() > 1)
        {
            // The two slices are written through the request's own pointers, which the caller must
            // have set before this call.
            records[1].m_record = new CmRecord(4, 4);
            *records[1].m_previousSlice = NmTimeStamp::CmTimeSlice(1, 2);
            *records[1].m_nextSlice = NmTimeStamp::CmTimeSlice(5, 6);
        }
    }
};

class RequestHandlerTest : public testing::Test
{
protected:
    RequestHandlerTest()
    {
        auto client = std::make_unique<CmReadingClient>();
        // Taken before the move, since afterwards the local pointer is null.
        m_client = client.get();
        m_handler = std::make_unique<CmRequestHandler>(std::move(client));
    }

    std::unique_ptr<CmResponse> Handle(CmRequest& request) { return m_handler->HandleRequest(request); }

    // Not owned: the client belongs to m_handler and is valid as long as the handler is.
    CmReadingClient* m_client = nullptr;
    std::unique_ptr<CmRequestHandler> m_handler;
};

// Fills the two fields that CmRequestInfo requests use here; the client information stays unset.
std::unique_ptr<CmRequestInfo> Info(uint16_t id, const std::string& text, uint64_t value = 0)
{
    auto request = std::make_unique<CmRequestInfo>(id);
    request->SetNet64(CmRequestInfo::Value, value);
    request->SetPart(CmRequestInfo::Text, text);
    return request;
}

const CmResponseFailure& AsFailure(const CmResponse& response)
{
    // The reference form throws std::bad_cast for any other response, which fails the test. The
    // result refers into the response, so a temporary response may be used only within the same
    // expression.
    return dynamic_cast<const CmResponseFailure&>(response);
}

// Marks the close requests 14, 17 and 33, whose errors are not reported.
constexpr std::optional<uint16_t> None = std::nullopt;

// Every row of the dispatch: the operation an empty request of the identifier calls, the type
// of its success response and the failure code its errors answer with.
struct SmRow
{
    uint16_t id;
    const char* operation;
    // Response types as numbers: 2 is plain success and 3 a failure.
    uint16_t successType;
    std::optional<uint16_t> failureCode;
};

// The row for 13 reads: an empty request 13 calls OpenTable, answers type 8, and an error answers
// code 17. Codes are not unique, for example 63, 64 and 65 share 69. Where a field selects the
// operation, as for 16, 17 and 72, the row names the one chosen when that field is unset. A new
// request class needs a row here, or the coverage test below fails.
const SmRow Rows[] = {
    {1, "StartListeningForEvents", 4, 88},
    {2, "StopListeningForEvents", 2, 89},
    {4, "ListBanks", 6, 3},
    {5, "AddBank", 2, 4},
    {6, "RemoveBank", 2, 5},
    {8, "GetDiskUsageOfBank", 22, 7},
    {9, "GetArchiveProgressInfo", 26, 9},
    {11, "ListTableNames", 6, 11},
    {13, "OpenTable", 8, 17},
    {14, "CloseTable", 2, None},
    {15, "DeleteTable", 2, 18},
    {16, "OpenTableDumpReader", 9, 13},
    {17, "CloseTableDumpReader", 2, None},
    {18, "GetNumberOfChunksInTableDump", 4, 14},
    {19, "GetNextChunkOfTableDump", 2, 15},
    {20, "PutNextChunkOfTableDump", 2, 16},
    {21, "ListColumnNames", 6, 24},
    {22, "GetDescriptionOfTable", 6, 19},
    {23, "GetDiskUsageOfTable", 16, 20},
    {24, "GetArchiveSourceOfTable", 6, 21},
    {25, "GetMetaDataOfTable", 6, 22},
    {26, "SetMetaDataOfTable", 2, 23},
    {27, "BeginBufferingRecordsOfTable", 2, 47},
    {28, "CommitRecordsOfTable", 2, 48},
    {32, "OpenCursor", 10, 33},
    {33, "CloseCursor", 2, None},
    {36, "GetCurrentTimeStampOfTableReadCursor", 5, 34},
    {37, "GetColumnIdOfTableReadCursor", 4, 35},
    {38, "GetColumnIdOfTableWriteCursor", 4, 36},
    {39, "GetNumberOfSubRecordsOfCursor", 4, 44},
    {40, "MoveFirst", 2, 37},
    {41, "MoveLast", 2, 38},
    {42, "MovePrevious", 2, 39},
    {43, "MoveNext", 2, 40},
    {44, "MoveTo", 2, 41},
    {45, "GetTimeSliceOfCursor", 5, 42},
    {46, "GetRecords", 12, 46},
    {48, "AddRecords", 2, 53},
    {49, "VerifyDirectoryAsBank", 2, 55},
    {50, "ListDirectories", 6, 56},
    {51, "SetMasterPasswordOfBank", 2, 58},
    {52, "MoveTableToOtherBank", 2, 59},
    {53, "MoveAllTablesToOtherBank", 2, 60},
    {54, "EncryptTable", 2, 61},
    {55, "GetRepairInfo", 27, 62},
    {56, "TriggerArchivingOfBank", 2, 63},
    {57, "MakeDirectory", 2, 64},
    {58, "ListFilesystemDiskUsage", 18, 65},
    {59, "MakeTableArchiveOfOtherTable", 2, 66},
    {60, "SignTable", 2, 67},
    {61, "VerifyDirectoryExistence", 2, 68},
    {62, "VerifyDirectoryAsNewBank", 2, 55},
    {63, "GetTimeRangesOfColumn", 19, 69},
    {64, "GetTimeRangesOfColumnExt", 20, 69},
    {65, "GetTimeRangesOfColumnInTimeRange", 19, 69},
    {66, "Client_HasTables", 4, 70},
    {67, "CreateLocalArchiveOfTable", 6, 72},
    {68, "ClearBufferOfTable", 2, 73},
    {70, "GetDataFilesOfTable", 21, 74},
    {72, "UpdateSticker", 2, 76},
    {74, "DeleteSticker", 2, 77},
    {100, "TableHasData", 4, 82},
    {101, "ListBankStatus", 24, 83},
    {102, "BankHasData", 4, 71},
    {106, "GetColumnTypeByIdOfTableReadCursor", 4, 35},
    {107, "GetColumnNamesByTypeOfTheTableReadCursor", 6, 35},
    {108, "TableExists", 4, 86},
    {109, "BreakSequenceOfTable", 2, 87},
    {110, "GetTypeOfColumn", 4, 27},
    {112, "GetEarliestMediaTime", 5, 81},
    {113, "ServerStopping", 2, 91},
    {114, "IsBankMasterPasswordValid", 4, 86},
    {115, "SetStickers", 2, 79},
    {116, "GetStickerSize", 4, 78},
    {118, "GetConfigurationOfTable", 25, 92},
    {119, "ApplyCertificate", 2, 10},
    {120, "ApplyBankDescription", 2, 10},
    {121, "ApplyTableConfiguration", 2, 10},
    {122, "ApplyStorageConfiguration", 2, 10},
};
} // namespace

// Each identifier calls its one operation and answers its response; the operation's error
// answers the row's code with the error's description, and close requests answer success.
TEST_F(RequestHandlerTest, EveryRowCallsItsOperationAndAnswersItsFailureCode)
{
    for (const SmRow& row : Rows)
    {
        // Names the identifier in each failure message, as all rows run through the same checks.
        SCOPED_TRACE(row.id);
        const auto request = CmRequest::RequestFromId(row.id);
        m_client->m_calls.clear();
        // Removes the error set for the row before, so the first call of each row succeeds.
        m_client->m_failures.clear();
        auto response = Handle(*request);
        // Comparing the whole list also catches a second, unwanted call.
        EXPECT_EQ(std::vector<std::string>{row.operation}, m_client->m_calls);
        EXPECT_EQ(row.successType, response->GetType());

        // A plain CmError shows that the code comes from the row and not from the error's class;
        // for 28 that means 48, not 53.
        m_client->m_failures[row.operation] = [] { throw NmError::CmError("There", "the operation failed"); };
        response = Handle(*request);
        if (!row.failureCode)
        {
            // Still type 2 although the operation has just thrown.
            EXPECT_EQ(2, response->GetType());
            continue;
        }
        // An assertion that stops the test, because the cast in AsFailure needs a failure
        // response.
        ASSERT_EQ(3, response->GetType());
        EXPECT_EQ(*row.failureCode, AsFailure(*response).GetCode());
        // Searched and not compared, so the description may hold more than the message.
        EXPECT_NE(std::string::npos, AsFailure(*response).GetDescription().find("the operation failed"));
    }
}

// The rows above and the identifiers the handler answers itself cover every request class.
TEST_F(RequestHandlerTest, EveryRequestClassHasAnAnswer)
{
    // The four identifiers that HandleRequest deals with in its switch.
    std::set<uint16_t> answered = {0, 3, 103, 117};
    for (const SmRow& row : Rows)
        answered.insert(row.id);
    // Goes one past LastId to check that the numbering really ends there.
    for (uint16_t id = 0; id <= CmRequest::LastId + 1; ++id)
    {
        SCOPED_TRACE(id);
        bool hasClass = true;
        try
        {
            // Throwing is how the factory says that an identifier has no class.
            CmRequest::RequestFromId(id);
        }
        catch (const NmError::CmError&)
        {
            hasClass = false;
        }
        // Checks both directions: a class without an answer fails, and so does an answer without a
        // class.
        EXPECT_EQ(hasClass, answered.count(id) == 1);
        // Looks at the real dispatch table and not at the copy above; the four identifiers of the
        // switch must have no row in it.
        EXPECT_EQ(hasClass && id != 0 && id != 3 && id != 103 && id != 117, FindRequestRow(id) != nullptr);
    }
    // An identifier without a row, reaching the handler directly, ends the connection.
    CmRequest unknown(7);
    // 7 has neither a switch case nor a row, so the lookup itself throws, outside the part that
    // turns errors into responses.
    EXPECT_THROW(Handle(unknown), NmError::CmIntegrityError);
}

// 0 and 103 never reach the server client; 117 is answered further out and fails here.
TEST_F(RequestHandlerTest, VersionMethodsAndAuthenticationAreNotTheServerClients)
{
    const auto version = Handle(*CmRequest::RequestFromId(0));
    const auto& pair = dynamic_cast<const CmResponseVersion&>(*version);
    // These two numbers must follow CmServerImpl::GetVersion whenever it changes.
    EXPECT_EQ(114u, pair.GetFirst());
    EXPECT_EQ(135u, pair.GetSecond());
    const auto methods = Handle(*Info(103, ""));
    EXPECT_EQ(0u, dynamic_cast<const CmResponseInteger&>(*methods).GetFirst());
    try
    {
        Handle(*Info(117, "secret", 1));
        // Reached only if no error came; without it a handler that answers 117 would pass.
        ADD_FAILURE() << "nothing thrown";
    }
    catch (const NmError::CmIntegrityError& error)
    {
        EXPECT_STREQ("Internal error: unexpected condition!", error.what());
    }
    // Covers all three requests above, since m_calls is not cleared in between.
    EXPECT_TRUE(m_client->m_calls.empty());
}

TEST_F(RequestHandlerTest, EventNumbersAndWaitsAreReadFromTheText)
{
    // Any character that is not a digit separates numbers, and the set drops the second 3 of
    // "3,7,3". In "x99999999999y4" the first number does not fit 32 bits and is left out, so only
    // 4 remains.
    const struct
    {
        const char* text;
        std::set<int32_t> numbers;
    } subscriptions[] = {{"3,7,3", {3, 7}}, {"12;5", {12, 5}},       {";;", {}},
                         {"", {}},          {"x99999999999y4", {4}}, {"0042", {42}}};
    for (const auto& c : subscriptions)
    {
        // The value is wider than the mask: of 0x100000005 only the low 32 bits arrive, which is
        // 5.
        Handle(*Info(1, c.text, 0x100000005));
        EXPECT_EQ(c.numbers, m_client->m_filter) << c.text;
        EXPECT_EQ(5u, m_client->m_mask);
    }
    // Unlike the filter, a wait must be one whole number: blanks around it are accepted, but
    // "25x", "2 5" and a number too large give 0. "-1" wraps to the largest 32-bit wait.
    const struct
    {
        const char* text;
        uint32_t milliseconds;
    } waits[] = {
        {"250", 250}, {"25x", 0}, {"", 0}, {"  17 ", 17}, {"2 5", 0}, {"-1", 0xFFFFFFFF}, {"99999999999999999999", 0}};
    for (const auto& c : waits)
    {
        const auto response = Handle(*Info(3, c.text));
        EXPECT_EQ(13, response->GetType());
        EXPECT_EQ(c.milliseconds, m_client->m_timeout) << c.text;
    }
    // GetEvent's error ends the connection instead of answering.
    m_client->m_failures["GetEvent"] = [] { throw NmError::CmError("There", "no events"); };
    // Identifier 3 is answered before the row lookup, so no failure code applies to it.
    EXPECT_THROW(Handle(*Info(3, "0")), NmError::CmError);
}

TEST_F(RequestHandlerTest, RecordsAnswerInTheOrderOfTheColumnsAskedFor)
{
    CmRequestGetRecords request;
    std::string ids;
    // Each identifier is packed as four bytes with the highest first, so 9 becomes 0, 0, 0, 9 and
    // the part is 12 bytes long.
    for (const uint8_t id : {9, 4, 2})
        ids += std::string{0, 0, 0, static_cast<char>(id)};
    request.SetPart(0, ids);
    const auto response = Handle(request);
    // The order asked for is kept, not sorted, because records are matched to columns by position.
    EXPECT_EQ((std::vector<uint32_t>{9, 4, 2}), m_client->m_ids);
    const auto& records = dynamic_cast<const CmResponseRecords&>(*response);
    ASSERT_EQ(3u, records.GetSize());
    // The fake fills index 1 only, here column 4; columns 9 and 2 keep their places with a null
    // record.
    EXPECT_EQ(nullptr, records.GetRecord(0));
    // Stops the test before the lines below dereference the record.
    ASSERT_NE(nullptr, records.GetRecord(1));
    EXPECT_EQ(NmTimeStamp::CmTimeSlice(1, 2), records.GetRecord(1)->GetPreviousSlice());
    EXPECT_EQ(NmTimeStamp::CmTimeSlice(5, 6), records.GetRecord(1)->GetNextSlice());
    EXPECT_EQ(nullptr, records.GetRecord(2));
}

TEST_F(RequestHandlerTest, RowsWithTheirOwnRules)
{
    // The bank's path before the line feed, the password after it; called password first.
    Handle(*Info(114, "bank\npass\nword"));
    // Only the first line feed separates, so the password may contain further ones.
    EXPECT_EQ((std::vector<std::string>{"pass\nword", "bank"}), m_client->m_texts);
    Handle(*Info(114, "no line feed"));
    // Without a line feed neither half is taken and both arguments arrive empty.
    EXPECT_EQ((std::vector<std::string>{"", ""}), m_client->m_texts);

    CmRequestOpenSticker sticker;
    // Mode 1 creates, while an unset mode updates, as the row for 72 shows.
    sticker.SetNet16(CmRequestOpenSticker::Mode, 1);
    m_client->m_calls.clear();
    Handle(sticker);
    EXPECT_EQ(std::vector<std::string>{"CreateSticker"}, m_client->m_calls);
    sticker.SetNet16(CmRequestOpenSticker::Mode, 2);
    m_client->m_calls.clear();
    const auto refused = Handle(sticker);
    // The mode is checked before the client is called, and the refusal uses the row's own code 76.
    EXPECT_TRUE(m_client->m_calls.empty());
    EXPECT_EQ(76, AsFailure(*refused).GetCode());
    EXPECT_NE(std::string::npos, AsFailure(*refused).GetDescription().find("Request error: create mode invalid!"));

    CmRequestOpenTableDump writer;
    // The same identifier opens a reader while this field is unset.
    writer.SetNet16(CmRequestOpenTableDump::Writer, 1);
    m_client->m_calls.clear();
    Handle(writer);
    EXPECT_EQ(std::vector<std::string>{"OpenTableDumpWriter"}, m_client->m_calls);
    CmRequestCloseTableDump closeWriter;
    // Kind 3 selects the writer; an unset kind closes the reader.
    closeWriter.SetNet16(CmRequestCloseTableDump::Kind, 3);
    m_client->m_calls.clear();
    Handle(closeWriter);
    EXPECT_EQ(std::vector<std::string>{"CloseTableDumpWriter"}, m_client->m_calls);

    // The write cursor's own failure answers 53, any other 48.
    CmRequestTableInfo commit(28);
    // The class of the error alone makes the difference here; code 0 inside both errors plays no
    // part.
    m_client->m_failures["CommitRecordsOfTable"] = [] { throw CmTableWriteCursorError(QM_LOCATION, "cursor", 0); };
    EXPECT_EQ(53, AsFailure(*Handle(commit)).GetCode());
    m_client->m_failures["CommitRecordsOfTable"] = [] { throw CmDatabaseError(QM_LOCATION, "table", 0); };
    EXPECT_EQ(48, AsFailure(*Handle(commit)).GetCode());

    // A time stamp out of range fails like the operation.
    CmRequestTableInfo breakSequence(109);
    // The largest signed 64-bit value, which the time stamp refuses, so the row fails before it
    // reaches the operation.
    breakSequence.SetNet64(CmRequestTableInfo::FirstValue, 0x7FFFFFFFFFFFFFFF);
    m_client->m_calls.clear();
    EXPECT_EQ(87, AsFailure(*Handle(breakSequence)).GetCode());
    EXPECT_TRUE(m_client->m_calls.empty());
}

// A request of another class than its identifier's is refused, not read through wrong fields.
TEST_F(RequestHandlerTest, RequestOfTheWrongClassFailsItsRow)
{
    // Carries the identifier for listing columns but not that request's class; the row answers
    // with its usual code 24.
    CmRequestInfo asListColumns(21);
    EXPECT_EQ(24, AsFailure(*Handle(asListColumns)).GetCode());
    EXPECT_TRUE(m_client->m_calls.empty());
    EXPECT_THROW(CmRequestHandler(nullptr), NmError::CmIntegrityError);
    const auto clone = m_handler->Clone();
    // "Clone" is the only entry, which also shows that the refused request above reached no
    // operation.
    EXPECT_EQ(std::vector<std::string>{"Clone"}, m_client->m_calls);
}

// Where a row takes several texts, each goes to its own argument: the request's parts, named by
// their place on the wire, against the operation's text arguments in order.
TEST_F(RequestHandlerTest, TextsReachTheirArguments)
{
    const struct
    {
        uint16_t id;
        // How many parts are filled; a part that reaches the operation as another type, or not at
        // all, is absent from the texts.
        size_t parts;
        std::vector<std::string> texts;
    } cases[] = {
        {5, 3, {}},
        {13, 5, {"p0", "dir:p1", "p2", "p3", "p4"}},
        {17, 2, {"p0"}},
        {26, 2, {"p0", "p1"}},
        {51, 2, {"dir:p0", "p1"}},
        {52, 4, {"p0", "dir:p1", "p2", "p3"}},
        {53, 2, {"dir:p0", "dir:p1"}},
        {54, 3, {"p0", "p1", "p2"}},
        {59, 2, {"p0", "p1"}},
        {72, 2, {"p0"}},
        {74, 2, {"p0", "p1"}},
        {116, 2, {"p0", "p1"}},
        {120, 2, {"p0", "p1"}},
        {37, 1, {"p0"}},
        {63, 1, {"p0"}},
        {110, 1, {"p0"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.id);
        auto request = CmRequest::RequestFromId(c.id);
        // Throws std::bad_cast if a listed request has no fixed parts, so such a case cannot pass
        // unnoticed.
        auto& parts = dynamic_cast<CmFixedPartRequest&>(*request);
        // Each part gets its own text, p0, p1 and so on, so two swapped arguments show up as p1
        // before p0.
        for (size_t i = 0; i < c.parts; ++i)
            parts.SetPart(i, "p" + std::to_string(i));
        Handle(*request);
        // The list is renewed by each generated operation, so texts of the case before cannot
        // satisfy this check.
        EXPECT_EQ(c.texts, m_client->m_texts);
    }
}
