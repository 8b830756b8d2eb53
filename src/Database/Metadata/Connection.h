#pragma once

#include "Database/Metadata/Statement.h"
#include "Primitives/Common/CiString.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>

struct sqlite3;

// The one road of the table and password databases to the SQLite engine. A connection opens one
// database file through the system's file layer (Platform/FileSystem/SqliteVfs.h), applies the
// configured pragmas and attaches the same file under a schema name, through which callers name
// their tables. Every engine failure is a TableDatabaseException carrying the engine's extended
// result code. A connection and its statements are used by one thread at a time; several
// connections to one file are arbitrated by the engine's locks, each waiting up to ten minutes
// for a lock another holds.
namespace NmDatabase::SQLite3
{
// Pragma names compare without case; entries are applied in key order.
using PragmaMap = std::map<NmCommon::cistring_t, std::string>;

class Connection
{
public:
    static constexpr uint32_t BusyTimeoutMilliseconds = 600000;

    // Opens (creating it when missing) and configures the file, then attaches it under
    // `schemaName`. With `checkReadOnly` a file the engine can only read is refused with
    // TableDatabaseReadOnlyException.
    Connection(const std::string& path, const std::string& schemaName, bool checkReadOnly, const PragmaMap& pragmas);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Path and schema name are bound, never part of the statement text.
    void Attach(const std::string& path, const std::string& schemaName);
    // Runs one or more statements without reading rows; the rows changed by the last one.
    int32_t Execute(const std::string& sql);
    Command CreateCommand(const std::string& sql);
    // Prepared, not yet stepped.
    Query ExecuteQuery(const std::string& sql);
    // Column 0 of the first row, or `defaultValue` when there is no row; an engine error throws.
    int32_t ExecuteScalar(const std::string& sql, int32_t defaultValue);
    void BeginTransaction();
    void Commit();
    void Rollback();
    void Vacuum();
    int32_t RowsAffected() const;
    bool IsReadOnly(const std::string& schemaName) const;

    std::set<NmCommon::cistring_t> GetPragmaList();
    bool VerifyPragmas(const PragmaMap& pragmas);
    // Pragmas take no bound parameters: every name and value must be a single word (a value may
    // also be a signed decimal number), else the map is refused before anything runs. Only
    // names the engine knows are run.
    void SetPragmas(const PragmaMap& pragmas);
    // Only "page_size" and "auto_vacuum", which an existing file takes only after Vacuum.
    void SetPragmasRequiringVacuum(const PragmaMap& pragmas);

private:
    sqlite3_stmt* Prepare(const std::string& sql);
    void ApplyPragmas(const PragmaMap& pragmas);
    static int OnBusy(void* context, int attempts);

    sqlite3* m_handle = nullptr;
    bool m_checkReadOnly;
    int64_t m_busySince = 0; // monotonic nanoseconds at the first busy answer of a statement
};
} // namespace NmDatabase::SQLite3
