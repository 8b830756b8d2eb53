#pragma once

#include "Primitives/Thread/Condition.h"
#include "Primitives/Thread/CriticalSection.h"

#include <memory>

namespace NmThread
{
// The operating-system half of a thread timer: the stop event (none while the timer is not
// started; manual reset, so once set every later wait of the loop ends at once) and the section
// that guards the interval.
class CmThreadTimerOS
{
public:
    CmThreadTimerOS(const CmThreadTimerOS&) = delete;
    CmThreadTimerOS& operator=(const CmThreadTimerOS&) = delete;
    virtual ~CmThreadTimerOS() = default;

protected:
    CmThreadTimerOS() = default;

    std::unique_ptr<CmCondition> m_stopEvent;
    CmCriticalSection m_intervalSection;
};
} // namespace NmThread
