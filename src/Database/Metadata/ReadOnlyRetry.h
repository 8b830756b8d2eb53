#pragma once

#include "Database/Core/TableDatabaseException.h"
#include "Database/Metadata/Connection.h"
#include "Primitives/Thread/Thread.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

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

// Runs when the last holder lets a connection go; it owns and frees the connection.
using connection_release_t = std::function<void(SQLite3::Connection*)>;

// A new connection (Connection's constructor) under RetryWhileReadOnly; with a release action
// the last holder hands the connection to it instead of deleting it.
inline std::shared_ptr<SQLite3::Connection> OpenWhileReadOnlyRetrying(uint32_t attempts, uint32_t step,
                                                                      const std::string& path,
                                                                      const std::string& schemaName, bool checkReadOnly,
                                                                      const SQLite3::PragmaMap& pragmas,
                                                                      const connection_release_t& release)
{
    return RetryWhileReadOnly(attempts, step,
                              [&]
                              {
                                  auto connection =
                                      std::make_unique<SQLite3::Connection>(path, schemaName, checkReadOnly, pragmas);
                                  if (!release)
                                      return std::shared_ptr<SQLite3::Connection>(std::move(connection));
                                  return std::shared_ptr<SQLite3::Connection>(connection.release(), release);
                              });
}
} // namespace NmDatabase
