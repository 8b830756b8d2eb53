#pragma once

#include "Primitives/Thread/CriticalSection.h"

namespace NmSocket
{
// The state of a cancel object: a pending mark, the caller's choice whether the interrupted
// operation throws, and an eventfd that a wait can watch beside its socket. The event is made
// on first need. All operations run under the object's (recursive) lock, which a connect also
// holds around its work so that a Cancel from another thread lands in its wait.
class CmSocketCancelObjectOS
{
public:
    CmSocketCancelObjectOS() = default;
    CmSocketCancelObjectOS(const CmSocketCancelObjectOS&) = delete;
    CmSocketCancelObjectOS& operator=(const CmSocketCancelObjectOS&) = delete;
    virtual ~CmSocketCancelObjectOS();

    // The descriptor that becomes readable on Cancel; made here when needed. Throws
    // CmSocketError kind 2 when it cannot be made.
    int GetCancelEvent();
    // Consumes a pending cancellation: false when none was pending; true, or CmSocketError kind
    // 0 when the canceller asked for an error.
    bool HandleCancelSignal();

    NmThread::CmCriticalSection& GetLock() { return m_lock; }
    bool HasCancelEvent() const { return m_cancelEvent >= 0; }

protected:
    bool CreateEventOS();
    bool SetEventOS();
    void ResetEventOS();

    bool m_cancelPending = false;
    bool m_throwOnCancel = true;
    int m_cancelEvent = -1;
    NmThread::CmCriticalSection m_lock;
};
} // namespace NmSocket
