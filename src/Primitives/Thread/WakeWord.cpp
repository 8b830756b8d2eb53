/*
 * Turns a time span into whole milliseconds for WaitOS, after refusing negative spans.
 */
#include "Primitives/Thread/WakeWord.h"

#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"
#include "Primitives/Thread/ThreadError.h"
#include "Primitives/Thread/WaitTime.h"

namespace NmThread
{
bool CmWakeWord::Wait(uint32_t seen, const NmTimeStamp::CmTimeSpan& span)
{
    // Must come before the conversion: cast to unsigned, -1 ms would become 0xFFFFFFFF, a wait
    // without limit.
    if (IsNegativeWait(span))
        throw CmConditionVariableError(QM_LOCATION, "Error waiting for condition variable!", 2,
                                       NmError::CmIntegrityError(QM_LOCATION, NegativeWaitMessage, 2));
    return WaitOS(seen, WaitMilliseconds(span));
}
} // namespace NmThread
