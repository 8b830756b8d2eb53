#pragma once

#include "Database/Core/TableDatabaseException.h"
#include "Primitives/Thread/Thread.h"

#include <cstdint>

namespace NmDatabase
{
// Runs `attempt` until it does not throw TableDatabaseReadOnlyException, at most `attempts`
// times, waiting `step`, 2 * `step`, ... milliseconds between attempts: a scanner that holds a
// database file lets it go within seconds. The last read-only error, and any other error at
// once, reaches the caller.
template <class Attempt> auto RetryWhileReadOnly(uint32_t attempts, uint32_t step, const Attempt& attempt)
{
    uint32_t wait = 0;
    for (uint32_t left = attempts;;)
    {
        try
        {
            return attempt();
        }
        catch (const TableDatabaseReadOnlyException&)
        {
            if (--left == 0)
                throw;
        }
        wait += step;
        NmThread::CmThread::Sleep(wait);
    }
}
} // namespace NmDatabase
