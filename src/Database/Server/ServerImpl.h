#pragma once

#include "Database/Tasks/ArchiveTaskManager.h"
#include "Database/Tasks/ArchiveTaskQueue.h"
#include "Database/Tasks/BackgroundMonitors.h"
#include "Database/Tasks/DeleteTaskQueue.h"
#include "Database/ColumnStore/RepairInfo.h"
#include "Database/Core/EventLogger.h"
#include "Database/Core/EventQueue.h"
#include "Database/Records/IDatabaseFacade.h"
#include "Database/Server/DirectConnection.h"
#include "Database/Server/ServerConfiguration.h"
#include "Database/Server/ServerInterfaces.h"

#include "Primitives/Socket/ThreadSocketServer.h"
#include "Primitives/Thread/CriticalSection.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <utility>

namespace NmDatabase
{
// One running media database with its event queue and log, its background workers and its
// in-process connections. The owner's thread starts, stops and destroys it; clients connect and
// disconnect from any thread. The server lock serialises start, stop (from the disconnection of
// the connections on), connect and disconnect; the repair information's lock guards the stop
// flag, which every server client reads without the server lock. Lock order: server lock, then
// repair information.
class CmServerImpl : public ImServer, public ImAuthenticationHelperProvider, public ImServerNotifier
{
public:
    using version_t = std::pair<uint32_t, uint32_t>;

    CmServerImpl();
    // Stops a running server and finishes what a failed stop left; errors are swallowed.
    virtual ~CmServerImpl();
    CmServerImpl(const CmServerImpl&) = delete;
    CmServerImpl& operator=(const CmServerImpl&) = delete;

    void Start(bool withoutBackgroundWork);
    // Running or stopping: CmServerError code 3. A failure later on leaves the server stopped:
    // CmServerError code 1 "Error starting server" with the cause.
    void Start(const SmServerConfiguration& configuration, bool withoutBackgroundWork);
    // Nothing unless running and not stopping. The notifier (null: the server itself) is told
    // while the stop waits for direct connections. A failure: CmServerError code 2, and the
    // server stays running and stopping until it is destroyed.
    void Stop(ImServerNotifier* notifier);

    // Not running or stopping: CmServerError code 3.
    std::shared_ptr<CmDirectConnection> Connect();
    // A connection the server does not hold is ignored.
    void Disconnect(CmDirectConnection* connection);
    size_t GetNumberOfDirectConnections();

    static version_t GetVersion() { return {114, 135}; }
    static std::string GetVersionText();

    DatabaseConfiguration ApplyConfiguration(const SmServerConfiguration& configuration);

    bool IsStopping() override;
    void RemoveEventListeners() override;
    uint16_t GetSupportedAuthenticationMethods() override;
    bool Authenticate(uint16_t method, const std::string& credential) override;
    void NotifyWaiting(uint32_t elapsedMilliseconds) override;
    void Sleep(uint32_t milliseconds) override;

    // For tests of the socket road's authentication; nothing in the library installs one.
    void SetAuthenticationVerifier(std::shared_ptr<ImAuthenticationVerifier> verifier);
    // The port the socket road listens on; 0 while it is off.
    uint16_t GetSocketServerPort() const { return m_socketServer.m_port; }

private:
    // The socket server goes before the prototype its thread clones.
    struct SmSocketServerHolder
    {
        bool m_started = false;
        uint16_t m_port = 0;
        std::unique_ptr<NmSocket::CmThreadSocketConnection> m_prototype;
        std::unique_ptr<NmSocket::CmThreadSocketServer> m_server;
    };

    void Post(const std::string& text);
    void SetStopRequested(bool stopRequested);
    void StartBackgroundWork();
    void StopBackgroundWork();
    void StartSocketServer(const SmSocketServerSettings& settings);
    void StopSocketServer();
    void DisconnectAll();
    // What a stop that failed left running, when the server goes.
    void FinishStop();

    std::atomic<bool> m_running{false};
    std::atomic<bool> m_stopRequested{false}; // the repair information's stop flag, as it was last set
    bool m_withoutBackgroundWork = true;
    SmServerConfiguration m_configuration;
    SmRepairInfo m_repairInfo;
    std::function<bool()> m_stopCheck;
    CmEventLogger m_eventLogger;
    CmEventQueue m_eventQueue;
    CmDiskSpaceUsageMonitor m_diskSpaceUsageMonitor;
    CmRecordFlushMonitor m_recordFlushMonitor;
    CmRepairThread m_repairThread;
    CmArchiveScheduleMonitor m_archiveScheduleMonitor;
    DeleteTaskQueue m_deleteTaskQueue;
    ArchiveTaskQueue m_lowPriorityArchiveTaskQueue;
    ArchiveTaskQueue m_highPriorityArchiveTaskQueue;
    CmArchiveTaskManager m_archiveTaskManager;
    SmSocketServerHolder m_socketServer;
    std::unique_ptr<IDatabaseFacade> m_database;
    NmThread::CmCriticalSection m_serverLock;
    std::list<std::shared_ptr<CmDirectConnection>> m_directConnections;
    std::shared_ptr<ImAuthenticationVerifier> m_authenticationVerifier;
};
} // namespace NmDatabase
