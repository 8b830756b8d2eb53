#include "Primitives/Socket/SocketCancelObject.h"

#include "Primitives/Common/Location.h"
#include "Primitives/Common/SystemError.h"
#include "Primitives/Socket/SocketError.h"
#include "Primitives/Thread/CriticalSectionScope.h"

namespace NmSocket
{
void CmSocketCancelObject::Cancel(bool throwOnCancel)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    if (m_cancelPending)
        return;
    try
    {
        if (m_cancelEvent < 0 && !CreateEventOS())
            throw NmError::CmSystemError(QM_LOCATION, "Error initializing cancel event!");
        if (!SetEventOS())
            throw NmError::CmSystemError(QM_LOCATION, "Error signaling cancel event!");
        m_throwOnCancel = throwOnCancel;
        m_cancelPending = true;
    }
    catch (const NmError::CmError& error)
    {
        throw CmSocketError(QM_LOCATION, "Error signaling cancel!", KindSignalCancel, error);
    }
}
} // namespace NmSocket
