/*
 * Tests the server client against a scripted database, a fake server and a real event queue. The
 * fixture wires these together, and the tests then check handles and locks, the order of closing,
 * refused requests, subscriptions, failure events and tracing. Results are seen in three places:
 * the calls the script has recorded, the events the recorder or a subscription receives, and the
 * errors thrown. Tests that wait for events use a second thread and a simulated clock, so no real
 * waiting time is needed.
 */
#include "Database/Server/ServerClient.h"

#include "Database/Core/DatabaseTracing.h"
#include "Database/Core/EventQueue.h"
#include "Database/ClientErrors/ClientError.h"
#include "Database/ClientErrors/RequestError.h"
#include "Database/Server/ServerInterfaces.h"
#include "Database/Server/ServerTestSupport.h"

#include "Platform/Clock/SimulatedClock.h"
#include "Platform/Trace/TraceSession.h"
#include "Primitives/Common/GenericError.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

using namespace NmDatabase;
using NmDatabaseTest::CmRecordingListener;
using NmTestSupport::CmDatabaseScript;
using NmTestSupport::CmScriptedDatabaseFacade;

namespace
{
using CmIntegrityError = NmError::CmGenericError<NmError::CmIntegrityErrorCode, NmError::CmError>;

// Lets a test decide when the server counts as stopping, without a real server behind it.
class CmFakeServer : public ImServer
{
public:
    explicit CmFakeServer(CmEventQueue& queue)
        : m_queue(queue)
    {
    }
    virtual ~CmFakeServer() = default;
    bool IsStopping() override { return m_stopping; }
    // Hands the request on to the real queue, so that listeners are truly released and a test can
    // see the effect on them.
    void RemoveEventListeners() override { m_queue.ReleaseListeners(); }

    // Atomic, so that a test may set it while another thread is inside the client.
    std::atomic<bool> m_stopping{false};

private:
    // Only borrowed: the fixture declares the queue before the server, so the queue is destroyed
    // later.
    CmEventQueue& m_queue;
};

// Stand-ins for the database's objects: the server client only compares and hands them on.
alignas(16) unsigned char g_objects[4][64];
template <class T> std::shared_ptr<T> FakeShared(int index)
{
    // Joins an empty owner to a non-null address, so nothing is ever deleted through the pointer.
    // The same index gives the same address, which makes two pointers count as one table. No
    // object is ever constructed there, so the result must not be dereferenced.
    return std::shared_ptr<T>(std::shared_ptr<void>(), reinterpret_cast<T*>(g_objects[index]));
}

// Member order matters here: members are destroyed in reverse, so the client goes first, while the
// database, queue and server it refers to still exist.
class ServerClientTest : public testing::Test
{
protected:
    // The recorder listens from the start, so events posted by the client are seen even in tests
    // that open no subscription.
    ServerClientTest() { m_queue.AddListenerForNewEvents(&m_recorder, false); }

    // Shared with the facade, so a test can script failures beforehand and read the recorded calls
    // after the client is gone.
    std::shared_ptr<CmDatabaseScript> m_script = std::make_shared<CmDatabaseScript>();
    CmScriptedDatabaseFacade m_database{m_script};
    // Declared before the queue, which is given its address, so it outlives the queue.
    CmRecordingListener m_recorder;
    CmEventQueue m_queue{nullptr, 0};
    CmFakeServer m_server{m_queue};
    // Held by pointer so that a test can destroy the client early and look at what its destructor
    // did.
    std::unique_ptr<CmServerClient> m_client = std::make_unique<CmServerClient>(m_queue, m_database, m_server);
};

template <class Call> std::string MessageOf(Call call)
{
    try
    {
        call();
    }
    catch (const NmError::CmError& error)
    {
        return error.what();
    }
    return "nothing thrown";
}
} // namespace

// Checks the choice of handle on bare maps, without a client.
TEST(ServerClientHandles, SmallestFreeHandleIsGivenOut)
{
    struct
    {
        std::vector<int32_t> open;
        int32_t next;
    } const cases[] = {
        {{}, 0}, {{0}, 1}, {{0, 1}, 2}, {{0, 1, 3}, 2}, {{1, 2}, 0}, {{0, 2, 3}, 1}, {{5}, 0},
    };
    for (const auto& c : cases)
    {
        // Only the keys matter to the choice, so the mapped value is a dummy.
        std::map<int32_t, int> map;
        for (const int32_t key : c.open)
            map[key] = 0;
        EXPECT_EQ(c.next, CmServerClient::AllocateHandle(map)) << testing::PrintToString(c.open);
    }
}

TEST_F(ServerClientTest, ClosedHandleIsGivenOutAgain)
{
    const auto table = FakeShared<NmInterface::ImTable>(0);
    EXPECT_EQ(0, m_client->AddTable(table));
    // Adding the same table again gives a new handle; handles are not shared even when the table
    // is.
    EXPECT_EQ(1, m_client->AddTable(table));
    m_client->RemoveTable(m_client->FindTable(0));
    // With 0 removed and 1 still open, the gap is filled first, so the next table after it gets 2.
    EXPECT_EQ(0, m_client->AddTable(table));
    EXPECT_EQ(2, m_client->AddTable(FakeShared<NmInterface::ImTable>(1)));
}

// Two handles of one database table share one lock; another table has its own. The lock goes
// with the last handle.
TEST_F(ServerClientTest, HandlesOfOneTableShareItsLock)
{
    const auto first = FakeShared<NmInterface::ImTable>(0);
    m_client->AddTable(first);
    m_client->AddTable(first);
    m_client->AddTable(FakeShared<NmInterface::ImTable>(1));
    const auto& tables = m_client->GetTables();
    EXPECT_EQ(tables.at(0).m_lock, tables.at(1).m_lock);
    EXPECT_NE(tables.at(0).m_lock, tables.at(2).m_lock);
    // A weak pointer watches the lock without keeping it alive; a shared one would make the final
    // check fail.
    std::weak_ptr<NmThread::CmCriticalSection> lock = tables.at(0).m_lock;
    m_client->RemoveTable(m_client->FindTable(0));
    // Handle 1 still uses the lock, so removing handle 0 must not release it.
    EXPECT_FALSE(lock.expired());
    m_client->RemoveTable(m_client->FindTable(1));
    EXPECT_TRUE(lock.expired());
}

// Cursors first, then tables, then readers, and half-written dumps are dropped, not closed. A
// close that fails does not keep the rest open.
TEST_F(ServerClientTest, DestructionClosesEverythingStillOpen)
{
    const auto table = FakeShared<NmInterface::ImTable>(0);
    const int32_t handle = m_client->AddTable(table);
    // The second handle on the same table is why two CloseTable calls are expected below.
    m_client->AddTable(table);
    CmServerClient::SmCursorEntry read;
    read.m_readCursor = FakeShared<ImServerTableReadCursor>(2);
    read.m_table = m_client->FindTable(handle);
    m_client->AddCursor(read);
    CmServerClient::SmCursorEntry write;
    // The entry holds a write cursor as a raw pointer, unlike the shared pointer of the read
    // cursor, so the address is cast directly.
    write.m_writeCursor = reinterpret_cast<ImTableWriteCursor*>(g_objects[3]);
    write.m_table = m_client->FindTable(handle);
    m_client->AddCursor(write);
    m_client->AddDumpReader("cam1", 7);
    m_client->AddDumpWriter("cam2", 8);
    std::weak_ptr<NmThread::CmCriticalSection> lock = m_client->GetTables().at(0).m_lock;
    // Makes the database's close fail, to show that neither the later closes nor the release of
    // the lock depend on it.
    m_script->Fail("CloseTable", NmError::CmError("Here", "close failed"));

    m_client.reset();

    // "Construct" was recorded when the fixture was set up; the rest comes from the destructor.
    // Both table closes are listed although closing was scripted to fail.
    EXPECT_EQ((std::vector<std::string>{"Construct", "CloseTableReadCursor", "CloseTableWriteCursor", "CloseTable",
                                        "CloseTable", "CloseTableDumpReader", "DropTableDumpWriter"}),
              m_script->Calls());
    EXPECT_TRUE(lock.expired());
}

TEST_F(ServerClientTest, LookupsOfWhatIsNotOpenAreRequestErrors)
{
    m_client->AddTable(FakeShared<NmInterface::ImTable>(0));
    CmServerClient::SmCursorEntry write;
    write.m_writeCursor = reinterpret_cast<ImTableWriteCursor*>(g_objects[3]);
    write.m_table = m_client->FindTable(0);
    // A valid cursor handle of the wrong kind: the read cursor lookup below has to fail because of
    // the kind, not because the handle is unknown.
    const int32_t writeCursor = m_client->AddCursor(write);
    m_client->AddDumpReader("Cam1", 7);
    m_client->AddDumpWriter("Cam2", 8);

    // A dump is found without regard to case, but name and id must both fit. The entry keeps the
    // spelling it was added with, as the next check shows with "Cam2".
    EXPECT_EQ(7u, m_client->FindDumpReader("CAM1", 7)->second.m_dumpId);
    EXPECT_EQ("Cam2", m_client->FindDumpWriter("cam2", 8)->second.m_tableName);

    struct
    {
        const char* name;
        std::function<void()> lookup;
        const char* message;
    } const cases[] = {
        {"table", [&] { m_client->FindTable(1); }, "Request error: unknown table specified!"},
        {"cursor", [&] { m_client->FindCursor(1); }, "Request error: unknown cursor specified!"},
        {"read cursor", [&] { m_client->FindTableReadCursor(writeCursor); },
         "Request error: cursor is neither a read cursor or a table read cursor!"},
        {"reader id", [&] { m_client->FindDumpReader("cam1", 8); }, "Request error: unknown dump specified!"},
        {"reader name", [&] { m_client->FindDumpReader("cam2", 8); }, "Request error: unknown dump specified!"},
        {"writer id", [&] { m_client->FindDumpWriter("cam2", 7); }, "Request error: unknown dump specified!"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        try
        {
            c.lookup();
            ADD_FAILURE() << "nothing thrown";
        }
        catch (const CmIntegrityError& error)
        {
            EXPECT_STREQ(c.message, error.what());
            EXPECT_EQ(1, error.GetErrorCode());
        }
    }
}

// Once the server stops, every operation is refused before it does anything, while the question
// itself still answers.
TEST_F(ServerClientTest, StoppingServerRefusesEveryOperation)
{
    m_server.m_stopping = true;
    // Valid arguments are used throughout, so the only reason for a refusal is the server's state.
    const std::function<void()> operations[] = {
        [&] { m_client->ServerStopping(); },
        [&] { m_client->StartListeningForEvents(10, {}); },
        [&] { m_client->StopListeningForEvents(); },
        [&] { m_client->GetEvent(0); },
    };
    for (const auto& operation : operations)
    {
        try
        {
            operation();
            ADD_FAILURE() << "nothing thrown";
        }
        catch (const CmRequestError& error)
        {
            EXPECT_STREQ("Request refused, server stopping", error.what());
            EXPECT_EQ(1u, error.GetKind());
        }
    }
    EXPECT_TRUE(m_client->IsServerStopping());
    // The only recorded call is the one from construction, so none of the refused operations
    // reached the database.
    EXPECT_EQ((std::vector<std::string>{"Construct"}), m_script->Calls());
}

TEST_F(ServerClientTest, SubscriptionStartsOnceUntilStopped)
{
    m_client->StartListeningForEvents(10, {});
    try
    {
        // The arguments are the same as before, but it is the existing subscription that makes
        // this fail, with code 34.
        m_client->StartListeningForEvents(10, {});
        ADD_FAILURE() << "nothing thrown";
    }
    catch (const CmClientConnectionError& error)
    {
        EXPECT_EQ(34u, error.GetErrorCode());
        EXPECT_STREQ("Duplicate start on the same connection.", error.what());
    }
    // A wait of 0 with nothing queued returns at once with the special id, not with an error.
    EXPECT_EQ(CmEventHandler::NoEventId, m_client->GetEvent(0).m_eventId);
    m_queue.PostEvent(SmEvent(4711, EventSeverityWarning, "posted"));
    EXPECT_EQ("posted", m_client->GetEvent(0).m_text);

    m_client->StopListeningForEvents();
    // Stopping twice is allowed: the second call finds no subscription and must not throw.
    m_client->StopListeningForEvents();
    EXPECT_NO_THROW(m_client->StartListeningForEvents(10, {4711}));
}

TEST_F(ServerClientTest, FilterPassesOnlyTheNamedEvents)
{
    m_client->StartListeningForEvents(10, {4711});
    // The unwanted event is posted first. If the filter let it through, it would be read first and
    // the check for "wanted" would fail.
    m_queue.PostEvent(SmEvent(4712, EventSeverityInfo, "other"));
    m_queue.PostEvent(SmEvent(4711, EventSeverityInfo, "wanted"));
    EXPECT_EQ("wanted", m_client->GetEvent(0).m_text);
    // An empty queue at the end shows that the other event was dropped and not merely put behind.
    EXPECT_EQ(CmEventHandler::NoEventId, m_client->GetEvent(0).m_eventId);
}

// The clone serves another connection: it shares the database and server, not the subscription.
TEST_F(ServerClientTest, CloneHasItsOwnSubscription)
{
    m_client->StartListeningForEvents(10, {});
    const auto clone = m_client->Clone();
    // Would fail as a duplicate start if the clone had taken over the subscription of the
    // original.
    EXPECT_NO_THROW(clone->StartListeningForEvents(10, {}));
    m_queue.PostEvent(SmEvent(4711, EventSeverityInfo, "both"));
    // One posted event reaches both subscriptions, and reading it from one does not take it from
    // the other.
    EXPECT_EQ("both", clone->GetEvent(0).m_text);
    EXPECT_EQ("both", m_client->GetEvent(0).m_text);
}

TEST_F(ServerClientTest, ServerStoppingEndsTheSubscriptionAndAWaitingGetEvent)
{
    // Created before the waiting thread, so that the wait of 60000 ms runs on simulated time.
    NmPlatform::CmSimulatedClock clock;
    m_client->StartListeningForEvents(10, {});
    SmEvent received;
    std::thread waiter([&] { received = m_client->GetEvent(60000); });
    // Makes sure the thread is really waiting before the stop is sent; otherwise the test could
    // pass without ever ending a wait.
    ASSERT_TRUE(clock.WaitForWaiters(1));
    // The stop comes from a different client object, to show that it reaches subscriptions other
    // than the caller's own.
    const auto other = m_client->Clone();
    other->ServerStopping();
    // received is written by the other thread and may be read only after the join.
    waiter.join();
    EXPECT_EQ(CmEventHandler::TerminateEventId, received.m_eventId);
    EXPECT_EQ("Terminate event queue!", received.m_text);
}

TEST_F(ServerClientTest, GetEventTimesOut)
{
    NmPlatform::CmSimulatedClock clock;
    m_client->StartListeningForEvents(10, {});
    SmEvent received;
    std::thread waiter([&] { received = m_client->GetEvent(500); });
    ASSERT_TRUE(clock.WaitForWaiters(1));
    // The two steps add up to exactly 500 ms. If the wait needed any longer, the join would not
    // return.
    clock.AdvanceMilliseconds(499);
    clock.AdvanceMilliseconds(1);
    waiter.join();
    EXPECT_EQ(CmEventHandler::TimeoutEventId, received.m_eventId);
    EXPECT_EQ("Timeout waiting for event!", received.m_text);
}

// The failure events: template text, then the failure's description; the table as path ("Unknown"
// when the handle was not found), severity 2, and the banks checked after each.
TEST_F(ServerClientTest, FailureEventsCarryTheirTemplateAndTheCause)
{
    const NmError::CmError cause("Where", "what failed");
    // Taken from the error itself, so the test does not depend on how a description is put
    // together.
    const std::string description = cause.GetDescription();
    m_client->AddTable(FakeShared<NmInterface::ImTable>(0));
    m_database.m_tableName = "cam1";
    NmTimeStamp::CmTimeStamp time;
    time.SetCurrentTime();
    const std::string timeText = time.GetAsRFC3339String(true);

    // No table was found, so the name becomes "Unknown" while the time still appears: "'Unknown
    // from ...' failed!".
    m_client->ReportTableFailureAt(std::nullopt, time, 5118, cause);
    m_client->ReportTableFailure(m_client->FindTable(0), 5093, cause);
    // With an empty name the text says "of table failed!", without quotes, and the path stays
    // empty.
    m_client->ReportNamedTableFailure("", 5014, cause);
    m_client->ReportFailure(5001, cause);

    const auto events = m_recorder.Events();
    ASSERT_EQ(4u, events.size());
    struct
    {
        uint32_t id;
        std::string text;
        std::string path;
    } const expected[] = {
        {5118, "Breaking sequence of table 'Unknown from " + timeText + "' failed!\n\n" + description, "Unknown"},
        {5093, "Getting meta data of table 'cam1' failed!\n\n" + description, "cam1"},
        {5014, "Getting disk usage of table failed!\n\n" + description, ""},
        {5001, "Listing banks currently added to database failed!\n\n" + description, ""},
    };
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(expected[i].id, events[i].m_eventId);
        EXPECT_EQ(2u, events[i].m_severity);
        EXPECT_EQ(expected[i].text, events[i].m_text);
        EXPECT_EQ(expected[i].path, events[i].m_path);
    }
    // One check for each of the four reports, which is why callers of these methods do not add
    // their own.
    EXPECT_EQ(4u, m_script->Count("CheckBanks"));
    // Only the report with a found table asks the database for a name; the others have none to
    // look up.
    EXPECT_EQ(1u, m_script->Count("GetNameOfTable"));
}

namespace
{
// Reads a traced field as a number. The bytes are copied because a string's buffer need not be
// aligned for an integer.
int32_t Int32Field(const std::string& field)
{
    int32_t value = 0;
    EXPECT_EQ(sizeof value, field.size());
    std::memcpy(&value, field.data(), sizeof value);
    return value;
}

// The eight-byte counterpart, used for the client's address.
uint64_t Int64Field(const std::string& field)
{
    uint64_t value = 0;
    EXPECT_EQ(sizeof value, field.size());
    std::memcpy(&value, field.data(), sizeof value);
    return value;
}
} // namespace

// Event 200 on entry with identity, name, three ids and three texts; 201 on a normal exit only.
TEST_F(ServerClientTest, OperationsAreTracedOnEntryAndNormalExit)
{
    RegisterDatabaseTracing();
    {
        NmPlatform::CmTraceSession session(DatabaseProviderGuid);
        session.Enable(5, 0x1);
        m_client->StartListeningForEvents(10, {});
        EXPECT_THROW(m_client->StartListeningForEvents(10, {}), CmClientConnectionError);
        const auto events = session.Events();
        // The successful start gives an entry and an exit event, the failing one an entry only:
        // 200, 201, 200.
        ASSERT_EQ(3u, events.size());

        // Text fields are traced with their terminator, so the expected string needs the zero as a
        // counted character.
        const std::string name = std::string("NmDatabase::CmServerClient::StartListeningForEvents") + '\0';
        EXPECT_EQ(200, events[0].descriptor.id);
        EXPECT_EQ(1, events[0].descriptor.opcode);
        EXPECT_EQ(3, events[0].descriptor.task);
        ASSERT_EQ(8u, events[0].fields.size());
        EXPECT_EQ(reinterpret_cast<uintptr_t>(m_client.get()), Int64Field(events[0].fields[0]));
        EXPECT_EQ(name, events[0].fields[1]);
        // This operation sets no ids and no texts, so the fields show the defaults: -1 for an id
        // and "NULL" for a text.
        for (size_t i = 2; i < 5; ++i)
            EXPECT_EQ(-1, Int32Field(events[0].fields[i]));
        for (size_t i = 5; i < 8; ++i)
            EXPECT_EQ(std::string("NULL") + '\0', events[0].fields[i]);

        EXPECT_EQ(201, events[1].descriptor.id);
        EXPECT_EQ(2, events[1].descriptor.opcode);
        ASSERT_EQ(5u, events[1].fields.size());
        EXPECT_EQ(name, events[1].fields[1]);
        // The refused second start has no exit event.
        EXPECT_EQ(200, events[2].descriptor.id);
    }
    UnregisterDatabaseTracing();
}
