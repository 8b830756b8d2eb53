#pragma once

#include "Primitives/Thread/CriticalSection.h"

namespace NmThread
{
// Holds a section for a scope (enter = true), or releases a held one for a scope (enter =
// false). A copy repeats the action once more and undoes its own at its end, so copies may be
// kept in containers.
class CmCriticalSectionScope
{
public:
    CmCriticalSectionScope(CmCriticalSection& section, bool enter)
        : m_section(section)
        , m_entering(enter)
    {
        Act();
    }
    CmCriticalSectionScope(const CmCriticalSectionScope& other)
        : m_section(other.m_section)
        , m_entering(other.m_entering)
    {
        Act();
    }
    CmCriticalSectionScope& operator=(const CmCriticalSectionScope&) = delete;
    ~CmCriticalSectionScope()
    {
        if (m_entering)
            m_section.Leave();
        else
            m_section.Enter();
    }

private:
    void Act()
    {
        if (m_entering)
            m_section.Enter();
        else
            m_section.Leave();
    }

    CmCriticalSection& m_section;
    bool m_entering;
};

// An explicit locker: Lock and Unlock pair as the caller says, without looking at the held
// flag. At its end it leaves only when it holds the section and was told to leave; otherwise
// the held section passes to the caller.
class CmCriticalSectionLocker
{
public:
    CmCriticalSectionLocker(CmCriticalSection& section, bool enterNow, bool leaveOnDestruction)
        : m_section(section)
        , m_leaveOnDestruction(leaveOnDestruction)
    {
        if (enterNow)
            Lock();
    }
    CmCriticalSectionLocker(const CmCriticalSectionLocker&) = delete;
    CmCriticalSectionLocker& operator=(const CmCriticalSectionLocker&) = delete;
    ~CmCriticalSectionLocker()
    {
        if (m_held && m_leaveOnDestruction)
            Unlock();
    }

    void Lock()
    {
        m_section.Enter();
        m_held = true;
    }
    // Locks only when no other thread holds the section; true when it did.
    bool TryLock()
    {
        m_held = m_section.TryEnter();
        return m_held;
    }
    void Unlock()
    {
        m_section.Leave();
        m_held = false;
    }
    bool IsHeld() const { return m_held; }

private:
    CmCriticalSection& m_section;
    bool m_held = false;
    bool m_leaveOnDestruction;
};
} // namespace NmThread
