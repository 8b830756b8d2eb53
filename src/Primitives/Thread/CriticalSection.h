#pragma once

#include "Primitives/Common/PrimitivesTracing.h"
#include "Primitives/Thread/posix/CriticalSectionOS.h"

namespace NmThread
{
// The system's lock: recursive, process-local, optionally named. Construction, entry, exit and
// destruction are traced (events 100 to 105); with no session listening each costs one bit
// test. The name is borrowed and must outlive the section (callers pass literals). Must not be
// held by any thread when destroyed. Enter and Leave report nothing.
class CmCriticalSection : public CmCriticalSectionOS
{
public:
    CmCriticalSection()
        : CmCriticalSection(nullptr)
    {
    }
    explicit CmCriticalSection(const char* name)
        : m_name(name)
    {
        Trace(100, PrimitivesClassSectionLifetime);
        InitializeOS();
    }
    ~CmCriticalSection() override
    {
        Trace(101, PrimitivesClassSectionLifetime);
        DeleteOS();
    }

    void Enter()
    {
        Trace(102, PrimitivesClassSectionUse);
        EnterOS();
        Trace(103, PrimitivesClassSectionUse);
    }

    // Enters only when no other thread holds the section, and says whether it did; traced as an
    // entry when it does.
    bool TryEnter()
    {
        if (!TryEnterOS())
            return false;
        Trace(102, PrimitivesClassSectionUse);
        Trace(103, PrimitivesClassSectionUse);
        return true;
    }

    void Leave()
    {
        LeaveOS();
        Trace(105, PrimitivesClassSectionUse);
    }

    const char* GetName() const { return m_name; }

private:
    void Trace(uint16_t id, PrimitivesEventClass eventClass) const
    {
        if (g_primitivesTraceProvider.IsEnabled(eventClass))
            WriteSectionEvent(id, this, m_name);
    }

    const char* m_name;
};
} // namespace NmThread
