/*
 * Accepts connections on one server thread and serves each through a clone of a prototype, which
 * runs a thread of its own. Start opens the listener and launches ThreadFunction, whose loop
 * listens, starts a clone for an accepted socket and then reaps connections found on the finished
 * list. Stop raises m_stopRequested, cancels the listener, joins the server thread and closes the
 * listener; the server thread itself ends the remaining connections. The connection map is a local
 * of that thread and needs no lock, while the finished list is shared with the connection threads
 * and has a mutex.
 */
#include "Primitives/Socket/ThreadSocketServer.h"

#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"
#include "Primitives/Socket/SocketError.h"
#include "Primitives/Socket/ThreadSocketError.h"
#include "Primitives/Thread/MutexGuard.h"
#include "Primitives/Thread/ThreadError.h"

#include <map>
#include <memory>

namespace NmSocket
{
namespace
{
using ConnectionMap = std::map<CmStreamSocketConnection*, std::unique_ptr<CmThreadSocketConnection>>;

// Every connection is asked to stop before any is joined, and its socket is shut: a handler
// blocked writing to a client that does not read would otherwise hold the join for as long as
// that client lives.
void EndAll(ConnectionMap& connections, CmStreamSocketServer& server)
{
    for (auto& entry : connections)
    {
        entry.second->Stop();
        entry.first->Shutdown();
    }
    for (auto& entry : connections)
    {
        // A failure is held to its own entry, so the remaining connections are still joined.
        try
        {
            // Joined before it is destroyed: its thread still runs the derived class's code.
            entry.second->Join();
            entry.second.reset();
            server.CloseConnection(entry.first);
        }
        catch (const NmError::CmError&)
        {
        }
    }
    connections.clear();
}
} // namespace

CmThreadSocketServer::~CmThreadSocketServer()
{
    try
    {
        Stop();
    }
    catch (const NmError::CmError&)
    {
    }
}

uint16_t CmThreadSocketServer::Start(uint16_t port, CmThreadSocketConnection* prototype, int family,
                                     const std::string& certificate, bool reuseAddress)
{
    try
    {
        m_stopped = false;
        port = m_streamServer.Open(port, family, certificate, reuseAddress);
        m_stopRequested = false;
        // Kept as a bare pointer and cloned at each accept, so the prototype must outlive the
        // server thread.
        m_prototype = prototype;
        Run(0);
        return port;
    }
    catch (const NmThread::CmThreadError& error)
    {
        try
        {
            // A CmThreadError is taken to come from Run, when the listener is already open, so it
            // is closed here; other errors go to the next handler, which closes nothing.
            m_streamServer.Close();
        }
        catch (const NmError::CmError&)
        {
        }
        m_stopped = true;
        throw CmThreadSocketError(QM_LOCATION, "Error starting socket connection server!", 0, error);
    }
    catch (const NmError::CmError& error)
    {
        m_stopped = true;
        throw CmThreadSocketError(QM_LOCATION, "Error starting socket connection server!", 0, error);
    }
}

void CmThreadSocketServer::Stop()
{
    if (m_stopped)
        return;
    try
    {
        // Already true when an earlier Stop joined the thread but failed in Close; this call then
        // retries just the Close.
        if (!m_stopRequested)
        {
            m_stopRequested = true;
            m_streamServer.Cancel();
            Join();
        }
        m_streamServer.Close();
        m_stopped = true;
    }
    catch (const NmThread::CmThreadError& error)
    {
        m_stopRequested = false;
        throw CmThreadSocketError(QM_LOCATION, "Error stopping socket connection server!", 1, error);
    }
    catch (const NmError::CmError& error)
    {
        throw CmThreadSocketError(QM_LOCATION, "Error stopping socket connection server!", 1, error);
    }
}

bool CmThreadSocketServer::ThreadFunction(uint64_t)
{
    // Declared before the map so that it outlives the connections, whose threads hold a pointer to
    // it.
    CmThreadSocketConnection::SmFinishedList finished;
    ConnectionMap connections;
    try
    {
        const NmTimeStamp::CmTimeSpan oneMinute(0, 0, 1, 0);
        while (!m_stopRequested)
        {
            uint32_t activity = 5;
            CmStreamSocketConnection* accepted = nullptr;
            try
            {
                accepted = m_streamServer.Listen(oneMinute, activity);
            }
            catch (const CmSocketError&)
            {
                // Also the connection limit: the client waits in the backlog meanwhile.
                CmThread::Sleep(500);
            }
            if (accepted)
            {
                if (activity != CmStreamSocketServer::StatusConnection)
                    throw NmError::CmIntegrityError(QM_LOCATION, "Unexpected activity occurred!", 0);
                std::unique_ptr<CmThreadSocketConnection> connection = m_prototype->Clone();
                CmThreadSocketConnection* started = connection.get();
                // The map owns the connection before Start runs, so if Start throws, EndAll still
                // finds the entry.
                connections[accepted] = std::move(connection);
                started->Start(accepted, &finished);
            }
            NmThread::CmMutexGuard guard(finished.mutex, true);
            while (!finished.connections.empty())
            {
                CmStreamSocketConnection* done = finished.connections.front();
                const auto it = connections.find(done);
                if (it != connections.end())
                {
                    try
                    {
                        it->second->Stop();
                    }
                    catch (const NmError::CmError&)
                    {
                    }
                    // The mutex is held during this join. That does not deadlock, because the
                    // thread added its entry under the same mutex as its last step and does not
                    // take it again.
                    it->second->Join();
                    it->second.reset();
                }
                connections.erase(done);
                m_streamServer.CloseConnection(done);
                finished.connections.pop_front();
            }
        }
        // The finished list may still name some of these sockets, but it is not read again, so
        // they are not closed a second time.
        EndAll(connections, m_streamServer);
        return true;
    }
    catch (const NmError::CmError& error)
    {
        error.Print();
        EndAll(connections, m_streamServer);
        return false;
    }
}
} // namespace NmSocket
