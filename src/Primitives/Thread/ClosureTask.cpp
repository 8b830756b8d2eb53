/*
 * Wraps a callable as a pool task; an empty one is refused at construction, in the creator's
 * thread, rather than when Execute calls it.
 */
#include "Primitives/Thread/ClosureTask.h"

#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"

namespace NmThread
{
CmThreadPool::CmClosureTask::CmClosureTask(std::function<void()> function)
    : m_function(std::move(function))
{
    if (!m_function)
        throw NmError::CmIntegrityError(QM_LOCATION, "Empty function is not permitted", 2);
}

void CmThreadPool::CmClosureTask::Execute()
{
    m_function();
}
} // namespace NmThread
