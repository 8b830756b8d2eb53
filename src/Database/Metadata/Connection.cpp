#include "Database/Metadata/Connection.h"

#include "Database/Core/TableDatabaseException.h"
#include "Platform/Clock/Clock.h"
#include "Platform/FileSystem/SqliteVfs.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>

namespace NmDatabase::SQLite3
{
namespace
{
// Accepts letters, digits and underscores, or a sign followed by digits: "truncate" and "-1234"
// pass, "-", "-x" and "1 2" do not. The accepted text goes into SQL unquoted, so a space, quote or
// semicolon must not get through.
bool IsPragmaValue(const std::string& value)
{
    // all_of is true for an empty range, and value[0] below needs a character.
    if (value.empty())
        return false;
    const bool signedNumber = value[0] == '+' || value[0] == '-';
    if (signedNumber)
        return value.size() > 1 &&
               std::all_of(value.begin() + 1, value.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
    // The unsigned char parameter matters: isalnum is undefined for negative values, which a plain
    // char can hold.
    return std::all_of(value.begin(), value.end(), [](unsigned char c) { return std::isalnum(c) != 0 || c == '_'; });
}

bool IsPragmaName(const std::string& name)
{
    return !name.empty() &&
           std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isalnum(c) != 0 || c == '_'; });
}

bool RequiresVacuum(const NmCommon::cistring_t& name)
{
    // Compared as cistring_t, so "PAGE_SIZE" is recognised too.
    return name == NmCommon::cistring_t("page_size") || name == NmCommon::cistring_t("auto_vacuum");
}

// The engine's waits between busy answers, growing to a tenth of a second.
constexpr uint32_t BusyPauses[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
} // namespace

// A constructor that throws gets no destructor call, so each failing step here closes the handle
// before the exception leaves.
Connection::Connection(const std::string& path, const std::string& schemaName, bool checkReadOnly,
                       const PragmaMap& pragmas)
    : m_checkReadOnly(checkReadOnly)
{
    sqlite3* handle = nullptr;
    const int opened =
        sqlite3_open_v2(path.c_str(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, NmPlatform::SqliteVfsName());
    if (opened != SQLITE_OK)
    {
        // SQLite usually hands back a handle even when opening fails, and the caller must close
        // it; closing null does nothing.
        sqlite3_close(handle);
        ThrowTableDatabaseException(__FILE__, __LINE__, "Can't open database " + path, opened);
    }
    if (const int result = sqlite3_extended_result_codes(handle, 1); result != SQLITE_OK)
    {
        sqlite3_close(handle);
        ThrowTableDatabaseException(__FILE__, __LINE__, "Can't set extended result codes on the open database", result);
    }
    // The ten-minute wait of a busy timeout, on the system's clock.
    if (const int result = sqlite3_busy_handler(handle, &Connection::OnBusy, this); result != SQLITE_OK)
    {
        sqlite3_close(handle);
        ThrowTableDatabaseException(__FILE__, __LINE__, "Can't set timeout on the open database", result);
    }
    // SetPragmas and Attach reach the engine through m_handle, so it is set before they run.
    m_handle = handle;
    try
    {
        SetPragmas(pragmas);
        Attach(path, schemaName);
    }
    catch (...)
    {
        sqlite3_close(m_handle);
        m_handle = nullptr;
        throw;
    }
}

Connection::~Connection()
{
    // Statements are finalised by their owners first; a handle with one left is closed when the
    // last goes.
    sqlite3_close_v2(m_handle);
}

// The engine calls this when a lock is held elsewhere; `attempts` counts the earlier calls for the
// same wait. Returning 1 makes it try again, 0 makes it give up with SQLITE_BUSY.
int Connection::OnBusy(void* context, int attempts)
{
    Connection& self = *static_cast<Connection*>(context);
    const int64_t now = NmPlatform::CmClock::MonotonicNanoseconds();
    // Attempt 0 starts a new wait, so time spent in an earlier one is not counted.
    if (attempts == 0)
        self.m_busySince = now;
    const int64_t waited = (now - self.m_busySince) / 1'000'000;
    if (waited >= static_cast<int64_t>(BusyTimeoutMilliseconds))
        return 0;
    // Attempts 0 to 11 walk the table; later ones stay on its last entry, 100.
    const size_t step = std::min<size_t>(static_cast<size_t>(attempts), std::size(BusyPauses) - 1);
    // Cut to the time left. With exact sleeps the table adds up to 328 ms and 5996 more pauses of
    // 100 reach 599928, so the last pause is 72 and the wait ends at 600000.
    const int64_t pause = std::min<int64_t>(BusyPauses[step], BusyTimeoutMilliseconds - waited);
    NmPlatform::CmClock::Sleep(static_cast<uint32_t>(pause));
    return 1;
}

void Connection::Attach(const std::string& path, const std::string& schemaName)
{
    Command attach = CreateCommand("ATTACH DATABASE ?1 AS ?2");
    attach.Bind(1, path);
    attach.Bind(2, schemaName);
    attach.Execute();
    // IsReadOnly looks the schema up by name, so it can be asked only after the attach has run.
    if (m_checkReadOnly && IsReadOnly(schemaName))
        ThrowTableDatabaseReadOnlyException(__FILE__, __LINE__,
                                            "The database '" + schemaName +
                                                "' is read-only. This may happen if anti-virus has a lock on the "
                                                "database file while the connection is opened.");
}

int32_t Connection::Execute(const std::string& sql)
{
    char* error = nullptr;
    const int result = sqlite3_exec(m_handle, sql.c_str(), nullptr, nullptr, &error);
    if (result != SQLITE_OK)
    {
        // The engine allocated this text, so it is copied and freed before the throw. Statements
        // of the batch that ran before the failing one are not undone here.
        const std::string message = error ? error : "";
        sqlite3_free(error);
        ThrowTableDatabaseException(__FILE__, __LINE__, message, result);
    }
    return RowsAffected();
}

// Compiles the first statement of the text; with no tail pointer passed, anything after it is
// ignored. The caller owns the result and hands it to a Command or Query.
sqlite3_stmt* Connection::Prepare(const std::string& sql)
{
    sqlite3_stmt* statement = nullptr;
    const int result = sqlite3_prepare_v2(m_handle, sql.c_str(), -1, &statement, nullptr);
    if (result != SQLITE_OK)
    {
        sqlite3_finalize(statement);
        ThrowTableDatabaseException(__FILE__, __LINE__, "Unable to prepare statement: " + sql, result);
    }
    return statement;
}

Command Connection::CreateCommand(const std::string& sql)
{
    return Command(Prepare(sql));
}

Query Connection::ExecuteQuery(const std::string& sql)
{
    return Query(Prepare(sql));
}

int32_t Connection::ExecuteScalar(const std::string& sql, int32_t defaultValue)
{
    Query query = ExecuteQuery(sql);
    return query.Read() ? query.GetInt(0) : defaultValue;
}

void Connection::BeginTransaction()
{
    Execute("BEGIN TRANSACTION");
}

void Connection::Commit()
{
    Execute("COMMIT");
}

void Connection::Rollback()
{
    Execute("ROLLBACK");
}

void Connection::Vacuum()
{
    Execute("VACUUM");
}

int32_t Connection::RowsAffected() const
{
    // Counts the latest INSERT, UPDATE or DELETE; a CREATE TABLE leaves the earlier count
    // standing.
    return sqlite3_changes(m_handle);
}

bool Connection::IsReadOnly(const std::string& schemaName) const
{
    // The engine answers 1 for read-only, 0 for writable and -1 for a schema name it does not
    // have.
    const int result = sqlite3_db_readonly(m_handle, schemaName.c_str());
    if (result < 0)
        ThrowTableDatabaseException(__FILE__, __LINE__, "Can't determine if database '" + schemaName + "' is read-only",
                                    -1);
    return result == 1;
}

std::set<NmCommon::cistring_t> Connection::GetPragmaList()
{
    std::set<NmCommon::cistring_t> names;
    Query query = ExecuteQuery("PRAGMA pragma_list");
    while (query.Read())
        names.insert(query.GetString(0));
    return names;
}

bool Connection::VerifyPragmas(const PragmaMap& pragmas)
{
    if (pragmas.empty())
        return true;
    // Names alone are compared; a value plays no part in the answer.
    const std::set<NmCommon::cistring_t> known = GetPragmaList();
    return std::all_of(pragmas.begin(), pragmas.end(),
                       [&](const auto& entry) { return known.count(entry.first) != 0; });
}

void Connection::ApplyPragmas(const PragmaMap& pragmas)
{
    if (pragmas.empty())
        return;
    const std::set<NmCommon::cistring_t> known = GetPragmaList();
    std::string text;
    for (const auto& [name, value] : pragmas)
    {
        if (!IsPragmaName(name.str()) || !IsPragmaValue(value))
            ThrowTableDatabaseException(__FILE__, __LINE__,
                                        "The pragma '" + name.str() + "' or its value is not accepted");
        // The engine ignores a pragma it does not know; VerifyPragmas reports it to the callers
        // that must refuse such a configuration.
        if (known.count(name) != 0)
            text += "PRAGMA " + name.str() + " = " + value + ";";
    }
    if (!text.empty())
        Execute(text);
}

void Connection::SetPragmas(const PragmaMap& pragmas)
{
    ApplyPragmas(pragmas);
}

void Connection::SetPragmasRequiringVacuum(const PragmaMap& pragmas)
{
    // Entries left out here are not checked either: of journal_mode and PAGE_SIZE, only the second
    // reaches ApplyPragmas.
    PragmaMap selected;
    for (const auto& entry : pragmas)
        if (RequiresVacuum(entry.first))
            selected.insert(entry);
    ApplyPragmas(selected);
}
} // namespace NmDatabase::SQLite3
