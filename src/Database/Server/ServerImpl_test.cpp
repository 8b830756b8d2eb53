/*
 * Tests the server's life cycle against a scripted database: start, failed start and retry, stop
 * with and without waiting, and the clean-up by the destructor. The fixture installs a maker whose
 * script notes the calls made to the database, with "~" for its destruction, and a recorder that
 * collects posted events. The tests judge the order of steps from these two and from the log
 * files. Stops that wait use a simulated clock or a notifier whose sleep returns at once, so most
 * of them take no real time.
 */
#include "Database/Server/ServerImpl.h"

#include "Database/Core/DatabaseTracing.h"
#include "Database/ClientErrors/RequestError.h"
#include "Database/Server/ServerError.h"
#include "Database/Server/ServerTestSupport.h"

#include "Platform/Clock/SimulatedClock.h"
#include "TestSupport/TempDirectory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>

using namespace NmDatabase;
using NmDatabaseTest::CmScriptedDatabaseInstall;

namespace
{
// The complete sequence of a stop with no client connected. The order matters, since the tests
// compare the whole list and not just its members.
const std::vector<std::string> StopWithBackgroundWork = {
    "Stopping server: Remove event listeners",
    "Stopping server: Disconnect direct connections: 0 connections will be closed (must be zero)",
    "Stopping server: Socket master thread",
    "Stopping server: Bank availability monitor",
    "Stopping server: Archive schedule monitor",
    "Stopping server: Disk space usage monitor",
    "Stopping server: High priority archive thread pool",
    "Stopping server: Low priority archive thread pool",
    "Stopping server: Delete table thread pool",
    "Stopping server: Repair thread",
    "Stopping server: Close database",
    "Server stopped!",
};

// The same stop without the six lines for the background workers; the availability monitor's line
// is posted in both cases.
const std::vector<std::string> StopWithoutBackgroundWork = {
    "Stopping server: Remove event listeners",
    "Stopping server: Disconnect direct connections: 0 connections will be closed (must be zero)",
    "Stopping server: Socket master thread",
    "Stopping server: Bank availability monitor",
    "Stopping server: Close database",
    "Server stopped!",
};

// Joins all files of the directory in whatever order the file system lists them, so a check of the
// order is only meaningful for texts within one file.
std::string ReadLog(const std::filesystem::path& directory)
{
    std::string text;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
    {
        std::ifstream file(entry.path());
        std::stringstream content;
        content << file.rdbuf();
        text += content.str();
    }
    return text;
}

// Each of the texts occurs in the log, in this order.
void ExpectInOrder(const std::string& log, const std::vector<std::string>& texts)
{
    // The search goes on behind the previous hit, so a text listed twice must also occur twice.
    size_t at = 0;
    for (const auto& text : texts)
    {
        const size_t found = log.find(text, at);
        // A failed assertion leaves only this helper; the calling test goes on.
        ASSERT_NE(std::string::npos, found) << "'" << text << "' missing or out of order in\n" << log;
        at = found + text.size();
    }
}

// Returns the error so that a test can look at its code and cause. An error of another class is
// not caught here and fails the test by itself.
template <class Error, class Call> Error Catch(Call call)
{
    try
    {
        call();
    }
    catch (const Error& error)
    {
        return error;
    }
    ADD_FAILURE() << "no error of the expected class";
    // Something has to be returned after the failure is noted; 0xFFFF equals none of the server's
    // four codes, so later comparisons fail as well.
    return Error("", "", 0xFFFF);
}

// Stands in for the server as the stop's notifier. Its Sleep does not sleep, so the polls follow
// each other at once, and a test can act in the middle of the wait through the callbacks.
class CmTestNotifier : public ImServerNotifier
{
public:
    virtual ~CmTestNotifier() = default;
    void NotifyWaiting(uint32_t elapsed) override
    {
        // Noted before the callback runs, so the value is kept even when the callback throws.
        m_elapsed.push_back(elapsed);
        if (m_onNotify)
            m_onNotify(elapsed);
    }
    void Sleep(uint32_t) override
    {
        if (m_onSleep)
            m_onSleep();
    }

    std::vector<uint32_t> m_elapsed;
    std::function<void(uint32_t)> m_onNotify;
    std::function<void()> m_onSleep;
};

// The servers are local to the test bodies and so are destroyed before the installed maker and the
// log directory.
class ServerImplTest : public testing::Test
{
protected:
    CmScriptedDatabaseInstall m_install;
    NmTestSupport::CmTempDirectory m_logDirectory;

    // The default configuration with a log file; without a directory the server would open none.
    SmServerConfiguration Logged() const
    {
        SmServerConfiguration configuration;
        configuration.m_eventLog.m_directory = m_logDirectory.Path().string();
        configuration.m_eventLog.m_baseName = "server";
        return configuration;
    }
};

// A socket road that cannot start: no store holds this certificate.
void EnableWithUnknownCertificate(SmServerConfiguration& configuration)
{
    // Both settings are needed: with the socket server off, the start returns before it uses the
    // certificate.
    configuration.m_socketServer.m_enabled = true;
    configuration.m_socketServer.m_certificate = std::string(40, '0');
}
} // namespace

// Runs the whole cycle with and without background work and compares the posted events exactly,
// the log by order.
TEST_F(ServerImplTest, StartAndStopPostAndLogEachStep)
{
    const std::string banner = CmServerImpl::GetVersionText();
    for (const bool withoutBackgroundWork : {false, true})
    {
        SCOPED_TRACE(withoutBackgroundWork);
        // The recorder and the log directory serve both passes, so each is emptied first;
        // otherwise the second pass would also see the texts of the first.
        m_install.m_recorder.Clear();
        std::filesystem::remove_all(m_logDirectory.Path());
        std::filesystem::create_directories(m_logDirectory.Path());
        {
            CmServerImpl server;
            server.Start(Logged(), withoutBackgroundWork);
            server.Stop(nullptr);
            // Only the stop's texts appear here, because the start writes straight to the logger
            // and posts nothing under this id.
            EXPECT_EQ(withoutBackgroundWork ? StopWithoutBackgroundWork : StopWithBackgroundWork,
                      m_install.m_recorder.Texts(1002));
        }
        // The socket lines are expected although the socket server is off, as its settings are
        // logged before that is checked.
        std::vector<std::string> logged = {"Starting " + banner,        "Starting socket server.",
                                           "  Certificate    : (none)", "  Port           : 0",
                                           "  Authentication : 1",      "Started server " + banner};
        const auto& stop = withoutBackgroundWork ? StopWithoutBackgroundWork : StopWithBackgroundWork;
        logged.insert(logged.end(), stop.begin(), stop.end());
        // The stop releases the event listeners as its first step, yet its later texts must still
        // reach the log.
        ExpectInOrder(ReadLog(m_logDirectory.Path()), logged);
    }
    // Only the first start had a repair thread to stop, before its database went.
    const auto calls = m_install.m_script->Calls();
    // Two passes made two databases, and both must have been destroyed; only the pass with
    // background work had a repair to cancel.
    EXPECT_EQ(2u, m_install.m_script->Count("~"));
    EXPECT_EQ(1u, m_install.m_script->Count("CancelRepair"));
    EXPECT_LT(std::find(calls.begin(), calls.end(), "CancelRepair"), std::find(calls.begin(), calls.end(), "~"));
    EXPECT_EQ("~", calls.back());
}

// Follows the defaults through ApplyConfiguration to the maker, where the first size arrives as
// the delete limit and the second as the archive limit.
TEST_F(ServerImplTest, DatabaseIsConfiguredFromTheServersSettings)
{
    CmServerImpl server;
    server.Start(true);
    const auto configurations = m_install.Configurations();
    ASSERT_EQ(1u, configurations.size());
    const DatabaseConfiguration& database = configurations[0];
    EXPECT_EQ(2048u, database.m_tableDefaults.m_serverValue);
    EXPECT_EQ(0x1000000u, database.m_tableDefaults.m_maxRecordsPerBlock);
    EXPECT_EQ(65536u, database.m_tableDefaults.m_blockPreallocationSize[1]);
    EXPECT_EQ(1073741824u, database.m_deleteLimit);
    EXPECT_EQ(5368709120u, database.m_archiveLimit);
    EXPECT_EQ(1u, database.m_signatureInterval);
    // 262144000 bytes, the default of the split settings, which the server passes on unchanged.
    EXPECT_EQ(250u * 1048576u, database.m_tableSplitSettings.m_minimumFreeDiskSpace);
}

// A failed start leaves nothing running and the database gone, logs the cause, and the server
// starts again once the cause is away.
TEST_F(ServerImplTest, FailedStartCleansUpAndCanBeRetried)
{
    // An ordinary file where a directory is needed, so a log path below it cannot be opened.
    const std::string fileAsDirectory = m_logDirectory / "file";
    std::ofstream(fileAsDirectory) << "x";
    // Each case breaks the start at a later point than the one before it, or on the other path.
    // The flags say what existed by then and therefore had to be undone.
    struct
    {
        const char* name;
        bool withoutBackgroundWork;
        std::function<void(SmServerConfiguration&)> configure;
        // The step the scripted database fails at; null where the configuration itself causes the
        // failure.
        const char* failingScript;
        // True once the maker has returned. The file limit fails before the repair thread starts,
        // so that case has a database but no repair to cancel; the socket server fails just after
        // it.
        bool databaseMade;
        // The repair thread had started, so the clean-up stopped it before the database went.
        bool repairStopped = false;
    } const cases[] = {
        {"event log", false, [&](auto& c) { c.m_eventLog.m_directory = fileAsDirectory + "/log"; }, nullptr, false},
        {"delete queue strategy", false, [](auto& c) { c.m_threadPools.m_deleteQueueStrategy = 2; }, nullptr, false},
        {"archive queue strategy", true, [](auto& c) { c.m_threadPools.m_archiveQueueStrategy = 7; }, nullptr, false},
        {"database maker", false, [](auto&) {}, "Make", false},
        {"database construction", true, [](auto&) {}, "Construct", false},
        {"open file limit", false,
         [](auto& c) { c.m_databaseSettings.m_serverValue = std::numeric_limits<int32_t>::max(); }, nullptr, true},
        {"socket server", false, [](auto& c) { EnableWithUnknownCertificate(c); }, nullptr, true, true},
        {"socket server alone", true, [](auto& c) { EnableWithUnknownCertificate(c); }, nullptr, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new script for each case, so the counts below start at zero.
        auto script = std::make_shared<NmTestSupport::CmDatabaseScript>();
        m_install.m_script = script;
        if (c.failingScript != nullptr)
            script->Fail(c.failingScript, NmError::CmError("Here", "scripted failure"));
        CmServerImpl server;
        SmServerConfiguration configuration = Logged();
        c.configure(configuration);

        // Wherever the start breaks, the caller gets the same class, text and code; the cause is
        // in the inner error.
        const auto error = Catch<CmServerError>([&] { server.Start(configuration, c.withoutBackgroundWork); });
        EXPECT_STREQ("Error starting server", error.what());
        EXPECT_EQ(CmServerError::StartCode, error.GetErrorCode());
        EXPECT_NE(nullptr, error.GetInnerError());
        EXPECT_EQ(c.databaseMade ? 1u : 0u, script->Count("~"));
        const auto calls = script->Calls();
        // The repair must be cancelled while its database still exists.
        if (c.repairStopped)
            EXPECT_LT(std::find(calls.begin(), calls.end(), "CancelRepair"),
                      std::find(calls.begin(), calls.end(), "~"));
        else
            EXPECT_EQ(0u, script->Count("CancelRepair"));
        // The running flag was never set, so connecting is refused, and the stop flag must be
        // clear or the retry would be refused too.
        EXPECT_THROW(server.Connect(), CmServerError);
        EXPECT_FALSE(server.IsStopping());

        // The same server object starts again, now with a script that does not fail. This shows
        // that the log was closed and no worker was left running.
        auto retry = std::make_shared<NmTestSupport::CmDatabaseScript>();
        m_install.m_script = retry;
        try
        {
            server.Start(Logged(), c.withoutBackgroundWork);
        }
        catch (const NmError::CmError& retryError)
        {
            FAIL() << retryError.GetDescription();
        }
        // The returned pointer is dropped, but the server's list keeps the connection until the
        // stop closes it.
        EXPECT_NO_THROW(server.Connect());
        server.Stop(nullptr);
        EXPECT_EQ(1u, retry->Count("~"));
    }
    // Checked after all cases, because the first one could not open a log of its own.
    EXPECT_NE(std::string::npos, ReadLog(m_logDirectory.Path()).find("Error starting server "));
}

TEST_F(ServerImplTest, StartWithoutDatabaseEngineFails)
{
    CmServerImpl server;
    // Takes away the maker the fixture installed.
    CmDatabaseFacadeMaker::Clear();
    const auto error = Catch<CmServerError>([&] { server.Start(true); });
    EXPECT_EQ(CmServerError::StartCode, error.GetErrorCode());
    EXPECT_THROW(server.Connect(), CmServerError);
}

TEST_F(ServerImplTest, SecondStartIsRefusedAndLeavesTheServerRunning)
{
    CmServerImpl server;
    server.Start(true);
    // The check comes before any other step of the start, so no second database is made and the
    // state code is not wrapped in a start error.
    const auto error = Catch<CmServerError>([&] { server.Start(true); });
    EXPECT_EQ(CmServerError::StateCode, error.GetErrorCode());
    EXPECT_STREQ("Error starting server. It is already running or it is stopping!", error.what());
    EXPECT_NO_THROW(server.Connect());
    EXPECT_EQ(1u, m_install.m_script->Count("Make"));
}

// Covers a server that was never started and one already stopped. The recorder is emptied before
// the last call, so anything found afterwards was posted by it.
TEST_F(ServerImplTest, StopWhenNotRunningDoesNothing)
{
    CmServerImpl server;
    server.Stop(nullptr);
    server.Start(true);
    server.Stop(nullptr);
    m_install.m_recorder.Clear();
    server.Stop(nullptr);
    EXPECT_TRUE(m_install.m_recorder.Events().empty());
}

TEST_F(ServerImplTest, StopClosesTheDirectConnectionsWithoutWaiting)
{
    // With the default wait of 0 the notifier must not be called, even with two connections open.
    for (const size_t count : {size_t(0), size_t(2)})
    {
        m_install.m_recorder.Clear();
        CmServerImpl server;
        server.Start(true);
        std::vector<std::shared_ptr<CmDirectConnection>> connections;
        for (size_t i = 0; i < count; ++i)
            connections.push_back(server.Connect());
        EXPECT_EQ(count, server.GetNumberOfDirectConnections());
        CmTestNotifier notifier;
        server.Stop(&notifier);
        EXPECT_TRUE(notifier.m_elapsed.empty());
        // The second text, right after the one about the event listeners, carries the number of
        // connections found.
        EXPECT_EQ("Stopping server: Disconnect direct connections: " + std::to_string(count) +
                      " connections will be closed (must be zero)",
                  m_install.m_recorder.Texts(1002).at(1));
        EXPECT_EQ(0u, server.GetNumberOfDirectConnections());
        // The test's shared pointers keep the objects alive, so their state can be read after the
        // stop.
        for (const auto& connection : connections)
            EXPECT_TRUE(connection->IsClosed());
    }
}

// Waiting for a connection that stays open: one text a second, then it is closed anyway.
TEST_F(ServerImplTest, StopWaitsForOpenConnectionsAndSaysSoEachSecond)
{
    // Sleeping moves this clock forward, so the wait of three seconds passes without delay and can
    // be measured exactly.
    NmPlatform::CmSimulatedClock clock(NmPlatform::EmSimulatedSleep::AdvancesClock);
    CmServerImpl server;
    SmServerConfiguration configuration;
    configuration.m_stopWaitMilliseconds = 3000;
    configuration.m_stopPollMilliseconds = 1;
    server.Start(configuration, true);
    const auto connection = server.Connect();
    const int64_t before = NmPlatform::CmClock::MonotonicNanoseconds();
    server.Stop(nullptr);
    // The client never leaves, so the loop uses its full time: 3000 polls of 1 ms.
    EXPECT_EQ(3000, (NmPlatform::CmClock::MonotonicNanoseconds() - before) / 1'000'000);

    const auto texts = m_install.m_recorder.Texts(1002);
    const std::string waiting = "Stopping server: Waiting for connections to close: 1 still open";
    // Stops the test here if there are too few texts, since the fifth is read by index below.
    ASSERT_GE(texts.size(), 5u);
    // The waiting text comes at 0, 1000 and 2000 ms; the loop ends before 3000 is reported.
    EXPECT_EQ((std::vector<std::string>{"Stopping server: Remove event listeners", waiting, waiting, waiting}),
              std::vector<std::string>(texts.begin(), texts.begin() + 4));
    EXPECT_EQ("Stopping server: Disconnect direct connections: 1 connections will be closed (must be zero)", texts[4]);
    EXPECT_TRUE(connection->IsClosed());
}

// The wait ends at the first poll that finds no connection; meanwhile the server refuses new ones.
TEST_F(ServerImplTest, StopWaitEndsWhenTheLastConnectionLeaves)
{
    CmServerImpl server;
    SmServerConfiguration configuration;
    configuration.m_stopWaitMilliseconds = 3000;
    configuration.m_stopPollMilliseconds = 1;
    server.Start(configuration, true);
    auto connection = server.Connect();
    CmTestNotifier notifier;
    std::string refusal;
    // Runs on the stopping thread between two polls. At the third notice it tries to connect,
    // which the raised stop flag forbids, and then gives back the only connection.
    notifier.m_onNotify = [&](uint32_t elapsed)
    {
        if (elapsed == 2)
        {
            refusal = Catch<CmServerError>([&] { server.Connect(); }).what();
            EXPECT_TRUE(server.IsStopping());
            server.Disconnect(connection.get());
        }
    };
    server.Stop(&notifier);
    // The fourth poll finds no connection and ends the loop before the notifier is called, so 3 is
    // missing.
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 2}), notifier.m_elapsed);
    EXPECT_EQ("Error connecting to server. It is not running!", refusal);
    EXPECT_EQ("Stopping server: Disconnect direct connections: 0 connections will be closed (must be zero)",
              m_install.m_recorder.Texts(1002).at(1));
}

TEST_F(ServerImplTest, DisconnectIgnoresWhatTheServerDoesNotHold)
{
    CmServerImpl server;
    server.Start(true);
    const auto kept = server.Connect();
    // A connection the server never handed out; without a client it is good only for its address.
    CmDirectConnection stranger(nullptr);
    server.Disconnect(&stranger);
    server.Disconnect(nullptr);
    // Neither call may remove the connection that is really held.
    EXPECT_EQ(1u, server.GetNumberOfDirectConnections());
    server.Disconnect(kept.get());
    EXPECT_EQ(0u, server.GetNumberOfDirectConnections());
    EXPECT_TRUE(kept->IsClosed());
}

// A stop that fails leaves the server running and stopping: starts are refused, stops ignored,
// and the destructor finishes the stop so nothing runs on under freed members.
TEST_F(ServerImplTest, FailedStopIsFinishedByTheDestructor)
{
    // Declared outside the block so that it can be examined after the server has gone.
    std::shared_ptr<CmDirectConnection> connection;
    {
        CmServerImpl server;
        SmServerConfiguration configuration;
        // Must not be 0, or the stop would skip the wait and never call the notifier that makes it
        // fail.
        configuration.m_stopWaitMilliseconds = 10;
        server.Start(configuration, false);
        connection = server.Connect();
        CmTestNotifier notifier;
        // Throws at the first notice, before any connection is closed or any worker stopped, so
        // the destructor has everything left to do.
        notifier.m_onNotify = [](uint32_t) { throw NmError::CmError("Here", "notifier failed"); };
        const auto error = Catch<CmServerError>([&] { server.Stop(&notifier); });
        EXPECT_EQ(CmServerError::StopCode, error.GetErrorCode());
        EXPECT_STREQ("Error stopping server!", error.what());
        EXPECT_TRUE(server.IsStopping());
        EXPECT_EQ(CmServerError::StateCode, Catch<CmServerError>([&] { server.Start(true); }).GetErrorCode());
        // Returns at once because the stop flag is still set; the open connection and the living
        // database below show that it did nothing.
        server.Stop(nullptr);
        EXPECT_FALSE(connection->IsClosed());
        EXPECT_EQ(0u, m_install.m_script->Count("~"));
    }
    // The destructor closed the connection and destroyed the database exactly once.
    EXPECT_TRUE(connection->IsClosed());
    EXPECT_EQ(1u, m_install.m_script->Count("~"));
}

TEST_F(ServerImplTest, ServerDestroyedWhileRunningStopsFirst)
{
    {
        CmServerImpl server;
        server.Start(false);
    }
    // The destructor goes through the ordinary Stop, so the same twelve texts appear as for an
    // explicit call.
    EXPECT_EQ(StopWithBackgroundWork, m_install.m_recorder.Texts(1002));
    EXPECT_EQ("~", m_install.m_script->Calls().back());
}

TEST_F(ServerImplTest, AuthenticationNeedsAVerifierAndMethodOneOrFour)
{
    class CmVerifier : public ImAuthenticationVerifier
    {
    public:
        bool Verify(const std::string& credential) override { return credential == "good"; }
    };
    CmServerImpl server;
    // The server has not been started, so this is the default of the configuration.
    EXPECT_EQ(1, server.GetSupportedAuthenticationMethods());
    struct
    {
        uint16_t method;
        const char* credential;
        bool withVerifier;
        // The cases separate the reasons for refusal: no verifier, a method other than 1 or 4
        // despite a good credential, and a credential the verifier turns down.
        bool accepted;
    } const cases[] = {
        {1, "good", false, false}, {4, "good", false, false}, {0, "good", true, false}, {2, "good", true, false},
        {1, "good", true, true},   {4, "good", true, true},   {1, "bad", true, false},
    };
    for (const auto& c : cases)
    {
        server.SetAuthenticationVerifier(c.withVerifier ? std::make_shared<CmVerifier>() : nullptr);
        EXPECT_EQ(c.accepted, server.Authenticate(c.method, c.credential)) << c.method << " " << c.credential;
    }
}

TEST_F(ServerImplTest, ServerHoldsTheTraceRegistrationsForItsLife)
{
    // Compared with the count found at the start, as other registrations may exist in the process.
    // Two living servers add 2, and their destructors take both away again.
    const uint32_t before = g_databaseTraceProvider.GetRegistrationCount();
    {
        CmServerImpl first;
        CmServerImpl second;
        EXPECT_EQ(before + 2, g_databaseTraceProvider.GetRegistrationCount());
    }
    EXPECT_EQ(before, g_databaseTraceProvider.GetRegistrationCount());
    EXPECT_EQ(114u, CmServerImpl::GetVersion().first);
    EXPECT_EQ(135u, CmServerImpl::GetVersion().second);
}
