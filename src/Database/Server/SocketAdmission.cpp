/*
 * Limits how many connections are held at once and how many of them are unauthenticated. Newcomers
 * wait in arrival order until authenticated, and the oldest waiting one gives way when a limit is
 * reached. One mutex guards both containers.
 */
#include "Database/Server/SocketAdmission.h"

namespace NmDatabase
{
CmSocketAdmission::CmSocketAdmission(const SmSocketWorkerLimits& limits)
    : m_limits(limits)
{
}

bool CmSocketAdmission::Admit(ImAdmitted& connection)
{
    std::lock_guard<std::mutex> guard(m_lock);
    const bool full = m_held.size() >= m_limits.m_maximumConnections;
    const bool crowded = m_waiting.size() >= m_limits.m_maximumUnauthenticatedConnections;
    if ((full || crowded) && !m_waiting.empty())
    {
        ImAdmitted* oldest = m_waiting.front();
        m_waiting.pop_front();
        m_held.erase(oldest);
        // Runs with m_lock held, so Evict must not call back into this object on the same thread.
        // The entry is already gone, so a later Leave does nothing.
        oldest->Evict();
    }
    // Still full only if nobody was waiting: with a maximum of 2 and both authenticated, a third
    // is refused.
    if (m_held.size() >= m_limits.m_maximumConnections)
        return false;
    m_held[&connection] = m_waiting.insert(m_waiting.end(), &connection);
    return true;
}

void CmSocketAdmission::SetAuthenticated(ImAdmitted& connection, bool authenticated)
{
    std::lock_guard<std::mutex> guard(m_lock);
    const auto it = m_held.find(&connection);
    if (it == m_held.end())
        return;
    // The end iterator marks a held connection as authenticated.
    const bool waiting = it->second != m_waiting.end();
    if (authenticated && waiting)
    {
        m_waiting.erase(it->second);
        it->second = m_waiting.end();
    }
    else if (!authenticated && !waiting)
        it->second = m_waiting.insert(m_waiting.end(), &connection);
}

void CmSocketAdmission::Leave(ImAdmitted& connection)
{
    std::lock_guard<std::mutex> guard(m_lock);
    const auto it = m_held.find(&connection);
    if (it == m_held.end())
        return;
    if (it->second != m_waiting.end())
        m_waiting.erase(it->second);
    m_held.erase(it);
}

uint32_t CmSocketAdmission::GetHeld() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return static_cast<uint32_t>(m_held.size());
}

uint32_t CmSocketAdmission::GetUnauthenticated() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return static_cast<uint32_t>(m_waiting.size());
}
} // namespace NmDatabase
