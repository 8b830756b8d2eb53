/*
 * Runs one media database. A start copies the configuration, opens the log, has the installed
 * maker build the database and starts the workers on it; a stop takes the workers down and then
 * destroys the database. Workers, connections and socket handlers refer to that one database
 * object, so they have to go before it does. Two flags steer the order of calls: a start needs
 * both clear, while connecting and stopping need a server that runs and is not stopping. A failed
 * start is undone on the spot, a failed stop by the destructor.
 */
#include "Database/Server/ServerImpl.h"

#include "Database/Core/DatabaseTracing.h"
#include "Database/Records/DatabaseFacadeMaker.h"
#include "Database/Protocol/StreamRequestProcessor.h"
#include "Database/Server/RequestHandler.h"
#include "Database/Server/SecureRequestHandler.h"
#include "Database/Server/ServerError.h"
#include "Database/Server/ServerVersion.h"
#include "Database/Server/SocketWorker.h"

#include "Platform/Clock/Clock.h"
#include "Primitives/Common/Location.h"
#include "Primitives/Process/Process.h"
#include "Primitives/Thread/CriticalSectionScope.h"
#include "Primitives/Thread/TracingRegistration.h"
#include "Primitives/Xerces/XmlStart.h"

#include <algorithm>
#include <limits>

namespace NmDatabase
{
namespace
{
// The texts sent by Post carry this id, so a listener can tell them from the engine's own events.
constexpr uint32_t ServerEventId = 1002;

// The configuration holds 64-bit values where the log takes 32-bit ones. They are capped instead
// of cut: 4294967296 becomes 4294967295, where a plain cast would give 0.
SmLogSettings LogSettingsOf(const SmEventLogSettings& settings)
{
    SmLogSettings log;
    log.m_directory = settings.m_directory;
    log.m_baseName = settings.m_baseName;
    log.m_maximumFiles =
        static_cast<uint32_t>(std::min<uint64_t>(settings.m_maximumFiles, std::numeric_limits<uint32_t>::max()));
    log.m_maximumFileSize = settings.m_maximumFileSize;
    log.m_traceMode =
        static_cast<uint32_t>(std::min<uint64_t>(settings.m_eventSelector, std::numeric_limits<uint32_t>::max()));
    log.m_traceFlags = settings.m_list;
    return log;
}

// Swallows CmError and what derives from it; an exception of another type still leaves this
// function and ends the clean-up.
template <class Work> void Quietly(Work work)
{
    try
    {
        work();
    }
    catch (const NmError::CmError&)
    {
        // Clean-up goes on with the next step.
    }
}
} // namespace

// Members are built in the order of the header, so the logger exists before the queue that gets
// its address, and the three task queues before the manager that is given them.
CmServerImpl::CmServerImpl()
    : m_eventQueue(&m_eventLogger, 0)
    , m_archiveTaskManager(m_lowPriorityArchiveTaskQueue, m_highPriorityArchiveTaskQueue, m_deleteTaskQueue)
{
    NmThread::RegisterPrimitivesTracing();
    RegisterDatabaseTracing();
    // From here on a posted event also reaches the log, so Post need not write to it separately.
    m_eventQueue.AddListenerForAllEvents(&m_eventLogger, false);
    NmXerces::InitializeXPath();
    // The engine receives this function at each start and can ask about a stop without knowing the
    // server class.
    m_stopCheck = [this] { return IsStopping(); };
}

// A server that runs normally gets an ordinary stop. If that fails, or an earlier one did,
// m_running is still set and FinishStop does the rest; after a successful stop both steps are
// skipped.
CmServerImpl::~CmServerImpl()
{
    if (m_running && !IsStopping())
        Quietly([this] { Stop(nullptr); });
    if (m_running)
        FinishStop();
    m_eventQueue.RemoveAllListeners();
    // Undoes the constructor's two registrations in reverse order, one for one, because several
    // servers may live in the process at once.
    UnregisterDatabaseTracing();
    NmThread::UnregisterPrimitivesTracing();
}

std::string CmServerImpl::GetVersionText()
{
    return MakeVersionBanner(GetBuildVersion());
}

void CmServerImpl::Post(const std::string& text)
{
    m_eventQueue.PostEvent(SmEvent(ServerEventId, EventSeverityInfo, text));
}

// Sets the flag the engine sees and the server's own copy under one lock, so two callers cannot
// leave them different. Clearing the flag also puts the repair progress back to -1.0 for the next
// run.
void CmServerImpl::SetStopRequested(bool stopRequested)
{
    NmThread::CmCriticalSectionScope scope(m_repairInfo.m_lock, true);
    m_repairInfo.m_cancelled = stopRequested;
    m_stopRequested = stopRequested;
    if (!stopRequested)
        m_repairInfo.m_progress = -1.0;
}

// Every operation of every connection asks; the copy spares them the repair information's lock,
// which is written under that lock all the same.
bool CmServerImpl::IsStopping()
{
    return m_stopRequested.load(std::memory_order_acquire);
}

void CmServerImpl::RemoveEventListeners()
{
    m_eventQueue.ReleaseListeners();
}

// Answers from the configuration of the latest start; before the first start that is the default,
// 1.
uint16_t CmServerImpl::GetSupportedAuthenticationMethods()
{
    return m_configuration.m_socketServer.m_authenticationMethods;
}

// Methods other than 1 and 4 are refused before the verifier is asked. Without a verifier every
// credential is refused.
bool CmServerImpl::Authenticate(uint16_t method, const std::string& credential)
{
    if (method != 1 && method != 4)
        return false;
    return m_authenticationVerifier && m_authenticationVerifier->Verify(credential);
}

void CmServerImpl::SetAuthenticationVerifier(std::shared_ptr<ImAuthenticationVerifier> verifier)
{
    m_authenticationVerifier = std::move(verifier);
}

// Called after each poll, but posts only when the elapsed time is a multiple of 1000. With a poll
// of 1 ms and a wait of 3000 ms that gives three texts, at 0, 1000 and 2000.
void CmServerImpl::NotifyWaiting(uint32_t elapsedMilliseconds)
{
    if (elapsedMilliseconds % 1000 == 0)
        Post("Stopping server: Waiting for connections to close: " + std::to_string(GetNumberOfDirectConnections()) +
             " still open");
}

// Sleeps through the platform clock, so a simulated clock can make a long wait pass at once.
void CmServerImpl::Sleep(uint32_t milliseconds)
{
    NmPlatform::CmClock::Sleep(milliseconds);
}

size_t CmServerImpl::GetNumberOfDirectConnections()
{
    NmThread::CmCriticalSectionScope scope(m_serverLock, true);
    return m_directConnections.size();
}

// Keeps a copy of the whole configuration for the later steps and for Stop, and returns the part
// meant for the engine. Start calls this with the server lock already held, so the lock must let
// its own thread enter again.
DatabaseConfiguration CmServerImpl::ApplyConfiguration(const SmServerConfiguration& configuration)
{
    try
    {
        NmThread::CmCriticalSectionScope scope(m_serverLock, true);
        m_configuration = configuration;
        DatabaseConfiguration database;
        database.m_tableDefaults = m_configuration.m_databaseSettings;
        // The names differ on the two sides: the first size becomes the delete limit, 1073741824
        // by default, the second the archive limit, 5368709120, and the flag the signature
        // interval.
        database.m_firstValue = m_configuration.m_databaseNumber;
        database.m_deleteLimit = m_configuration.m_firstSize;
        database.m_archiveLimit = m_configuration.m_secondSize;
        database.m_tableSplitSettings = m_configuration.m_monitorTimes;
        database.m_signatureInterval = m_configuration.m_databaseFlag;
        database.m_tableDatabaseLocation = m_configuration.m_databaseText;
        database.m_tableDatabaseOptions = m_configuration.m_databaseProperties;
        return database;
    }
    catch (const NmError::CmError& error)
    {
        throw CmServerError(QM_LOCATION, "Error reading configuration of database!", CmServerError::ConfigurationCode,
                            error);
    }
}

void CmServerImpl::Start(bool withoutBackgroundWork)
{
    Start(SmServerConfiguration(), withoutBackgroundWork);
}

void CmServerImpl::Start(const SmServerConfiguration& configuration, bool withoutBackgroundWork)
{
    // Checked outside the try block, so the caller gets the state code itself and the log of the
    // server that is already running is not closed.
    if (m_running || IsStopping())
        throw CmServerError(QM_LOCATION, "Error starting server. It is already running or it is stopping!",
                            CmServerError::StateCode);
    // Held until the start has ended either way, so a client that connects meanwhile waits and
    // then finds a complete server or none.
    NmThread::CmCriticalSectionScope scope(m_serverLock, true);
    try
    {
        // Stop and FinishStop read this to know whether there are workers to stop.
        m_withoutBackgroundWork = withoutBackgroundWork;
        if (configuration.m_failFast)
            NmProcess::CmProcess::InstallTerminationHandlers();
        m_eventQueue.ClearHistory();
        SetStopRequested(false);
        // Opened this early so that the causes of later failures reach the file.
        if (!configuration.m_eventLog.m_directory.empty())
            m_eventLogger.Open(LogSettingsOf(configuration.m_eventLog));
        m_eventLogger.LogInfo("Starting " + GetVersionText());
        // A strategy the queues refuse throws here, before a database exists that would need
        // cleaning up.
        m_deleteTaskQueue.SetQueueStrategy(configuration.m_threadPools.m_deleteQueueStrategy);
        m_lowPriorityArchiveTaskQueue.SetQueueStrategy(configuration.m_threadPools.m_archiveQueueStrategy);
        m_highPriorityArchiveTaskQueue.SetQueueStrategy(configuration.m_threadPools.m_archiveQueueStrategy);
        const DatabaseConfiguration databaseConfiguration = ApplyConfiguration(configuration);

        // The engine registers its maker from outside; an empty one means that none was installed.
        const auto maker = CmDatabaseFacadeMaker::Get();
        if (!maker)
            throw CmServerError(QM_LOCATION, "No database engine is installed!", CmServerError::StartCode);
        // The engine works with the server's own queue, monitor and repair information. The
        // database member is declared after them and so is destroyed before them.
        auto database = maker(databaseConfiguration, m_eventQueue, m_archiveScheduleMonitor, m_archiveTaskManager,
                              m_repairInfo, m_stopCheck);
        m_database = std::move(database);

        // Failures from here on leave a live database with workers on it. The inner handler takes
        // those down and passes the error to the outer one, which logs and wraps it.
        try
        {
            // Records reach the disk on time with or without the background work.
            m_recordFlushMonitor.Start(*m_database);
            if (!withoutBackgroundWork)
                StartBackgroundWork();
            else
                StartSocketServer(m_configuration.m_socketServer);
        }
        catch (const NmError::CmError&)
        {
            // Also reaches workers whose start was never tried, so stopping an idle worker has to
            // be harmless.
            if (!withoutBackgroundWork)
                StopBackgroundWork();
            else
                Quietly([this] { StopSocketServer(); });
            Quietly([this] { m_recordFlushMonitor.Stop(); });
            // Comes after the workers have been stopped, since they were started with a reference
            // to this object.
            m_database.reset();
            throw;
        }
        // Set last: until now Connect refuses and a failed start has no flag to take back.
        m_running = true;
        m_eventLogger.LogInfo("Started server " + GetVersionText());
    }
    catch (const NmError::CmError& error)
    {
        m_eventLogger.LogInfo("Error starting server " + error.GetDescription());
        // A log left open would refuse to open again at the next start.
        m_eventLogger.Close();
        // Whatever failed, the caller sees the start code; the cause, even a configuration error
        // with code 0, is found as the inner error.
        throw CmServerError(QM_LOCATION, "Error starting server", CmServerError::StartCode, error);
    }
}

// Starts the repair thread first, then the socket server and the task queues, and the monitors
// last. It reads the stored configuration, so ApplyConfiguration must have run.
void CmServerImpl::StartBackgroundWork()
{
    const SmServerConfiguration& configuration = m_configuration;
    const auto limit = static_cast<int32_t>(configuration.m_databaseSettings.m_serverValue);
    // The limit is only raised: with 2048 wanted, a process allowed 1024 is moved up to 2048, one
    // allowed 4096 stays as it is.
    if (NmProcess::CmProcess::GetUpperFileHandlesLimit() < limit)
        NmProcess::CmProcess::SetUpperFileHandlesLimit(limit);
    // Every worker below is stopped again by the start's clean-up when a later one fails.
    m_repairThread.Start(*m_database);
    StartSocketServer(configuration.m_socketServer);
    m_deleteTaskQueue.Start(*m_database, configuration.m_threadPools.m_deleteTablePoolSize);
    m_lowPriorityArchiveTaskQueue.Start(*m_database, configuration.m_threadPools.m_lowPriorityArchivePoolSize);
    m_highPriorityArchiveTaskQueue.Start(*m_database, configuration.m_threadPools.m_highPriorityArchivePoolSize);
    m_diskSpaceUsageMonitor.Start(*m_database, configuration.m_diskSpaceCheckInterval);
    m_archiveScheduleMonitor.Start(*m_database);
}

// Goes through the workers in exactly the reverse order of their start. Each step is shielded on
// its own, so one failure does not keep the others running.
void CmServerImpl::StopBackgroundWork()
{
    Quietly([this] { m_archiveScheduleMonitor.Stop(); });
    Quietly([this] { m_diskSpaceUsageMonitor.Stop(); });
    Quietly([this] { m_highPriorityArchiveTaskQueue.Stop(); });
    Quietly([this] { m_lowPriorityArchiveTaskQueue.Stop(); });
    Quietly([this] { m_deleteTaskQueue.Stop(); });
    Quietly([this] { StopSocketServer(); });
    Quietly([this] { m_repairThread.Stop(); });
}

// Logs the settings even when the socket server is off. The caller must have made the database,
// because the handler's client is bound to it.
void CmServerImpl::StartSocketServer(const SmSocketServerSettings& settings)
{
    m_eventLogger.LogInfo("Starting socket server.");
    m_eventLogger.LogInfo("  Certificate    : " + (settings.m_certificate.empty() ? "(none)" : settings.m_certificate));
    m_eventLogger.LogInfo("  Port           : " + std::to_string(settings.m_port));
    m_eventLogger.LogInfo("  Authentication : " + std::to_string(settings.m_authenticationMethods));
    m_socketServer.m_port = 0;
    m_socketServer.m_started = false;
    if (!settings.m_enabled)
        return;
    // The handlers are nested: the stream processor calls the secure handler, which wraps the
    // plain one with its client. The last argument says whether a certificate is configured.
    auto handler =
        std::make_unique<CmSecureRequestHandler>(std::make_unique<CmRequestHandler>(std::make_unique<CmServerClient>(
                                                     m_eventQueue, *m_database, static_cast<ImServer&>(*this))),
                                                 *this, m_eventQueue, !settings.m_certificate.empty());
    auto prototype = std::make_unique<CmSocketWorker>(
        *this, m_eventQueue, std::make_unique<StreamRequestProcessor>(std::move(handler)), settings.m_limits);
    prototype->SetWaitForRead(true);
    prototype->SetInputBufferSize(settings.m_receiveBufferSize);
    prototype->SetOutputBufferSize(settings.m_sendBufferSize);
    // An old server must go before the prototype is replaced, since it holds a bare pointer to it.
    m_socketServer.m_server.reset();
    m_socketServer.m_prototype = std::move(prototype);
    m_socketServer.m_server = std::make_unique<NmSocket::CmThreadSocketServer>();
    // The workers' limits decide; the listener leaves room for the connections they closed that
    // are not reaped yet.
    m_socketServer.m_server->SetMaximumConnections(std::max<size_t>(
        NmSocket::CmStreamSocketServer::MaximumConnections, 2 * size_t(settings.m_limits.m_maximumConnections)));
    // Start returns the port actually bound, which matters when the configured one is 0. The
    // holder keeps owning the prototype.
    m_socketServer.m_port = m_socketServer.m_server->Start(settings.m_port, m_socketServer.m_prototype.get(), 0,
                                                           settings.m_certificate, false);
    m_socketServer.m_started = true;
}

// Does nothing harmful when no socket server was started. The server goes first because its thread
// clones the prototype.
void CmServerImpl::StopSocketServer()
{
    if (m_socketServer.m_server)
        m_socketServer.m_server->Stop();
    m_socketServer.m_server.reset();
    m_socketServer.m_prototype.reset();
    m_socketServer.m_port = 0;
    m_socketServer.m_started = false;
}

// The server's list and the caller share the connection, so the object outlives the server's stop,
// though closed. Holding the lock keeps the database from going away between the check and its
// use.
std::shared_ptr<CmDirectConnection> CmServerImpl::Connect()
{
    NmThread::CmCriticalSectionScope scope(m_serverLock, true);
    if (!m_running || IsStopping())
        throw CmServerError(QM_LOCATION, "Error connecting to server. It is not running!", CmServerError::StateCode);
    auto connection = std::make_shared<CmDirectConnection>(
        std::make_unique<CmServerClient>(m_eventQueue, *m_database, static_cast<ImServer&>(*this)));
    m_directConnections.push_back(connection);
    return connection;
}

// Looks the connection up by address only, so a null or foreign pointer matches nothing and is
// never dereferenced.
void CmServerImpl::Disconnect(CmDirectConnection* connection)
{
    NmThread::CmCriticalSectionScope scope(m_serverLock, true);
    const auto found = std::find_if(m_directConnections.begin(), m_directConnections.end(),
                                    [connection](const auto& held) { return held.get() == connection; });
    if (found == m_directConnections.end())
        return;
    (*found)->Close();
    // Erased after closing, as the list may hold the last reference.
    m_directConnections.erase(found);
}

// The caller must hold the server lock.
void CmServerImpl::DisconnectAll()
{
    while (!m_directConnections.empty())
    {
        m_directConnections.front()->Close();
        m_directConnections.pop_front();
    }
}

// Works in two phases: first it waits without the server lock for clients to leave, then it takes
// the lock and tears everything down. An error in a step ends the stop there, unlike in
// StopBackgroundWork.
void CmServerImpl::Stop(ImServerNotifier* notifier)
{
    if (!m_running || IsStopping())
        return;
    ImServerNotifier& waiter = notifier != nullptr ? *notifier : static_cast<ImServerNotifier&>(*this);
    try
    {
        // Raised before the wait, so Connect turns new clients away while the old ones leave.
        SetStopRequested(true);
        Post("Stopping server: Remove event listeners");
        RemoveEventListeners();

        const uint32_t stopWait = m_configuration.m_stopWaitMilliseconds;
        const uint32_t poll = m_configuration.m_stopPollMilliseconds;
        // With the default wait of 0 the connections are closed at once.
        if (stopWait != 0 && GetNumberOfDirectConnections() != 0)
        {
            // The time is counted in polls, not measured: a wait of 3 with a poll of 2 sleeps at 0
            // and at 2, so 4 ms in all.
            for (uint32_t elapsed = 0; elapsed < stopWait; elapsed += poll)
            {
                waiter.Sleep(poll);
                // Asked between the sleep and the notice, so nobody is told to wait once the last
                // connection has gone.
                if (GetNumberOfDirectConnections() == 0)
                    break;
                waiter.NotifyWaiting(elapsed);
                // A poll interval of 0 would wait for ever.
                if (poll == 0)
                    break;
            }
        }

        // Taken only now: held during the wait, it would block clients on other threads in
        // Disconnect and the count could not fall.
        NmThread::CmCriticalSectionScope scope(m_serverLock, true);
        Post("Stopping server: Disconnect direct connections: " + std::to_string(m_directConnections.size()) +
             " connections will be closed (must be zero)");
        DisconnectAll();
        Post("Stopping server: Socket master thread");
        // The socket handlers use the database, so they go well before it is closed.
        StopSocketServer();
        Post("Stopping server: Bank availability monitor");
        if (!m_withoutBackgroundWork)
        {
            Post("Stopping server: Archive schedule monitor");
            m_archiveScheduleMonitor.Stop();
            Post("Stopping server: Disk space usage monitor");
            m_diskSpaceUsageMonitor.Stop();
            Post("Stopping server: High priority archive thread pool");
            m_highPriorityArchiveTaskQueue.Stop();
            Post("Stopping server: Low priority archive thread pool");
            m_lowPriorityArchiveTaskQueue.Stop();
            Post("Stopping server: Delete table thread pool");
            m_deleteTaskQueue.Stop();
            Post("Stopping server: Repair thread");
            m_repairThread.Stop();
        }
        // The last records go to the disk as the database closes its tables.
        m_recordFlushMonitor.Stop();
        Post("Stopping server: Close database");
        // The log is still open here, so events posted while the database closes can be written.
        m_database.reset();
        Post("Server stopped!");
        m_eventLogger.Close();
        // Cleared before the stop flag; the other way round the server would for a moment look as
        // if it ran normally.
        m_running = false;
        SetStopRequested(false);
    }
    catch (const NmError::CmError& error)
    {
        // Both flags stay as they are, which is how the destructor recognises a stop that was not
        // completed.
        throw CmServerError(QM_LOCATION, "Error stopping server!", CmServerError::StopCode, error);
    }
}

// Cannot know how far the failed stop came, so it repeats steps that may already be done and
// carries on past their errors.
void CmServerImpl::FinishStop()
{
    NmThread::CmCriticalSectionScope scope(m_serverLock, true);
    Quietly([this] { DisconnectAll(); });
    Quietly([this] { StopSocketServer(); });
    if (!m_withoutBackgroundWork)
        StopBackgroundWork();
    // The connections, socket handlers and background workers have been told to stop before their
    // database goes.
    m_database.reset();
    m_eventLogger.Close();
    m_running = false;
}
} // namespace NmDatabase
