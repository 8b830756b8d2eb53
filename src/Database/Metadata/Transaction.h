#pragma once

#include "Database/Metadata/Connection.h"
#include "Primitives/Common/Error.h"

namespace NmDatabase::SQLite3
{
// Runs `work` in one transaction of the connection: committed when it returns, rolled back
// whatever it throws, and the exception passed on.
template <class Work> void RunInTransaction(Connection& connection, const Work& work)
{
    connection.BeginTransaction();
    try
    {
        work();
        connection.Commit();
    }
    catch (...)
    {
        try
        {
            connection.Rollback();
        }
        catch (const NmError::CmError&)
        {
            // The engine rolled back already (a failed commit does), or the file is gone.
        }
        throw;
    }
}
} // namespace NmDatabase::SQLite3
