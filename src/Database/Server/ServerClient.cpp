/*
 * Keeps what one connection has open and turns its integer handles and dump ids back into database
 * objects. The maps of tables, cursors and dumps are the shared state: the Add methods fill them,
 * the Find methods look up or throw, and the destructor closes what is left, cursors before their
 * tables. The event methods call FunctionEntry and FunctionExit themselves, while operations that
 * go through Run hand a caught error to a failure handler, which can use the report methods at the
 * end. Those join a prefix and the error's description into one text, and some then have the
 * database check its banks.
 */
#include "Database/Server/ServerClient.h"

#include "Database/Core/DatabaseTracing.h"
#include "Database/Core/EventQueue.h"
#include "Database/ClientErrors/ClientError.h"
#include "Database/ClientErrors/EventTexts.h"
#include "Database/ClientErrors/RequestError.h"
#include "Database/Server/ServerInterfaces.h"

#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"

#include <set>

namespace NmDatabase
{
namespace
{
using CmIntegrityError = NmError::CmGenericError<NmError::CmIntegrityErrorCode, NmError::CmError>;

// The pointer reaches into the optional's own string, so the optional must outlive its use. An
// empty optional gives null.
const char* TextOf(const std::optional<std::string>& text)
{
    return text ? text->c_str() : nullptr;
}

// The last component of a directory path, after a slash or a backslash, whichever stands later.
std::string LastPathComponent(const std::string& path)
{
    // For "/banks/b1" the last separator is at index 6 and the result is "b1". A path that ends in
    // a separator gives an empty string.
    const size_t separator = path.find_last_of("/\\");
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

// Each close gets a try block of its own, so the destructor goes on to the next handle after a
// failure.
template <class Close> void CloseQuietly(Close close)
{
    try
    {
        close();
    }
    catch (const std::exception&)
    {
        // A handle the database fails to close must not keep the others open.
    }
}
} // namespace

CmServerClient::CmServerClient(CmEventQueue& eventQueue, IDatabaseFacade& database, ImServer& server)
    : m_eventSink(eventQueue)
    , m_eventQueue(eventQueue)
    , m_eventHandler(eventQueue)
    , m_database(database)
    , m_server(server)
{
}

// The order matters: a cursor is closed through its table, so the cursors go first, then the
// tables, then the dumps, and the event registration last.
CmServerClient::~CmServerClient()
{
    // Plain references: clang's lambdas cannot capture structured bindings.
    for (auto& entry : m_cursors)
    {
        // m_table is an iterator into m_tables, so the table entry must still exist here. An entry
        // with neither cursor set has nothing to close.
        auto& cursor = entry.second;
        auto& table = *cursor.m_table->second.m_table;
        if (cursor.m_readCursor)
            CloseQuietly([&] { m_database.CloseTableReadCursor(table, cursor.m_readCursor); });
        else if (cursor.m_writeCursor != nullptr)
            CloseQuietly([&] { m_database.CloseTableWriteCursor(table, cursor.m_writeCursor, false); });
    }
    // Two handles on the same database table are two entries, and each is closed once.
    for (auto& entry : m_tables)
        CloseQuietly([&] { m_database.CloseTable(entry.second.m_table); });
    for (auto& entry : m_dumpReaders)
        CloseQuietly([&] { m_database.CloseTableDumpReader(entry.second.m_tableName, entry.second.m_dumpId); });
    // A half-written dump must not become a table.
    for (auto& entry : m_dumpWriters)
        CloseQuietly([&] { m_database.DropTableDumpWriter(entry.second.m_tableName, entry.second.m_dumpId); });
    CloseQuietly([&] { m_eventHandler.Unregister(); });
}

// The clone shares the queue, the database and the server, but starts with empty maps and its own
// event handler. Handles of this client mean nothing to it.
std::unique_ptr<ImDirectRequestHandler> CmServerClient::Clone()
{
    return std::make_unique<CmServerClient>(m_eventQueue, m_database, m_server);
}

void CmServerClient::FunctionEntry(const char* operation, const SmFunctionContext& context)
{
    if (IsOperationTracingEnabled())
    {
        // A text in the third slot wins; without one, the directory is traced by its last
        // component only. The local copy keeps the string alive while its raw pointer is passed on
        // below.
        std::optional<std::string> third = context.m_texts[2];
        if (!third && context.m_directory)
            third = LastPathComponent(context.m_directory->GetPath());
        // The object's address identifies the client and is the same in the start and stop
        // records, so the two can be paired.
        WriteOperationStart(reinterpret_cast<uintptr_t>(this), operation, context.m_ids,
                            {TextOf(context.m_texts[0]), TextOf(context.m_texts[1]), TextOf(third)});
    }
    // The check follows the trace, so a refused call leaves a start record without a stop record.
    if (IsServerStopping())
        throw CmRequestError(QM_LOCATION, "Request refused, server stopping", CmRequestError::SendKind);
}

// Reached only when the operation succeeded: an exception skips it, here as in Run, and the trace
// then shows a start alone.
void CmServerClient::FunctionExit(const char* operation, const SmFunctionContext& context)
{
    if (IsOperationTracingEnabled())
        WriteOperationStop(reinterpret_cast<uintptr_t>(this), operation, context.m_ids);
}

bool CmServerClient::IsServerStopping()
{
    return m_server.IsStopping();
}

void CmServerClient::ServerStopping()
{
    static constexpr const char* Name = "NmDatabase::CmServerClient::ServerStopping";
    const SmFunctionContext context;
    FunctionEntry(Name, context);
    // Goes to the server and not to this client's own m_eventHandler, whose registration
    // StopListeningForEvents ends.
    m_server.RemoveEventListeners();
    FunctionExit(Name, context);
}

void CmServerClient::StartListeningForEvents(uint32_t eventMask, const std::set<int32_t>& eventFilter)
{
    static constexpr const char* Name = "NmDatabase::CmServerClient::StartListeningForEvents";
    const SmFunctionContext context;
    FunctionEntry(Name, context);
    // A second start does not replace the mask or filter of the first. The caller has to stop
    // listening before it starts with new ones.
    if (m_eventHandler.IsRegistered())
        throw CmClientConnectionError(QM_LOCATION, "Duplicate start on the same connection.", 34);
    // An empty set selects the overload without a filter; it is not passed on as a filter with no
    // members.
    if (eventFilter.empty())
        m_eventHandler.Start(eventMask);
    else
        m_eventHandler.Start(eventMask, eventFilter);
    FunctionExit(Name, context);
}

void CmServerClient::StopListeningForEvents()
{
    static constexpr const char* Name = "NmDatabase::CmServerClient::StopListeningForEvents";
    const SmFunctionContext context;
    FunctionEntry(Name, context);
    // Stopping without a registration is allowed and does nothing, so callers need not track
    // whether they had started.
    if (m_eventHandler.IsRegistered())
        m_eventHandler.Unregister();
    FunctionExit(Name, context);
}

SmEvent CmServerClient::GetEvent(uint32_t timeoutMilliseconds)
{
    static constexpr const char* Name = "NmDatabase::CmServerClient::GetEvent";
    const SmFunctionContext context;
    FunctionEntry(Name, context);
    // The refusal is tested only before this wait, not again after it. The traced duration of the
    // operation includes the time spent waiting.
    SmEvent event = m_eventHandler.WaitForEvent(timeoutMilliseconds);
    FunctionExit(Name, context);
    return event;
}

// Entries are compared by their table pointer, so a table opened twice gets two handles but one
// lock, and work through either handle can be serialised by it.
int32_t CmServerClient::AddTable(IDatabaseAPI::table_ptr_t table)
{
    table_lock_t lock;
    for (const auto& [handle, entry] : m_tables)
    {
        if (entry.m_table == table)
        {
            lock = entry.m_lock;
            break;
        }
    }
    if (!lock)
        lock = std::make_shared<NmThread::CmCriticalSection>();
    // With handles 0, 1 and 3 in use the new one is 2; in an empty map it is 0. The number of a
    // removed entry is given out again.
    const int32_t handle = AllocateHandle(m_tables);
    // The table may be moved from only here, since the loop above still compares it.
    m_tables.emplace(handle, SmTableEntry{std::move(table), std::move(lock)});
    return handle;
}

// Only the bookkeeping goes; the database table is not closed here. No cursor entry may still
// refer to this one, as its iterator would dangle, while iterators to other tables stay valid.
void CmServerClient::RemoveTable(tables_t::iterator table)
{
    m_tables.erase(table);
}

// Cursors are numbered apart from tables, so a cursor and a table can both have handle 0. The
// entry's m_table must point into this client's m_tables.
int32_t CmServerClient::AddCursor(SmCursorEntry cursor)
{
    const int32_t handle = AllocateHandle(m_cursors);
    m_cursors.emplace(handle, std::move(cursor));
    return handle;
}

void CmServerClient::AddDumpReader(const std::string& tableName, uint64_t dumpId)
{
    // There is one reader per table name: adding another replaces the id, and FindDumpReader then
    // refuses the old one. The entry also keeps the name as given, for the calls to the database.
    m_dumpReaders[tableName] = SmDumpEntry{tableName, dumpId};
}

void CmServerClient::AddDumpWriter(const std::string& tableName, uint64_t dumpId)
{
    // Kept apart from the readers, because the destructor drops unfinished writers but closes
    // readers.
    m_dumpWriters[tableName] = SmDumpEntry{tableName, dumpId};
}

// The result is never end(), so callers can dereference it, store it in a cursor entry or pass it
// to RemoveTable without a check.
CmServerClient::tables_t::iterator CmServerClient::FindTable(int32_t tableHandle)
{
    const auto table = m_tables.find(tableHandle);
    if (table == m_tables.end())
        throw CmIntegrityError(QM_LOCATION, "Request error: unknown table specified!", 1);
    return table;
}

CmServerClient::cursors_t::iterator CmServerClient::FindCursor(int32_t cursorHandle)
{
    const auto cursor = m_cursors.find(cursorHandle);
    if (cursor == m_cursors.end())
        throw CmIntegrityError(QM_LOCATION, "Request error: unknown cursor specified!", 1);
    return cursor;
}

CmServerClient::cursors_t::iterator CmServerClient::FindTableReadCursor(int32_t cursorHandle)
{
    const auto cursor = FindCursor(cursorHandle);
    // An unknown handle has already failed in FindCursor; this refuses a known one that stands for
    // a write cursor.
    if (!cursor->second.m_readCursor)
        throw CmIntegrityError(QM_LOCATION, "Request error: cursor is neither a read cursor or a table read cursor!",
                               1);
    return cursor;
}

CmServerClient::dumps_t::iterator CmServerClient::FindDumpReader(const std::string& tableName, uint64_t dumpId)
{
    const auto dump = m_dumpReaders.find(tableName);
    // The name alone is not enough: an id left over from an earlier dump of the same table is
    // refused like an unknown one.
    if (dump == m_dumpReaders.end() || dump->second.m_dumpId != dumpId)
        throw CmIntegrityError(QM_LOCATION, "Request error: unknown dump specified!", 1);
    return dump;
}

CmServerClient::dumps_t::iterator CmServerClient::FindDumpWriter(const std::string& tableName, uint64_t dumpId)
{
    const auto dump = m_dumpWriters.find(tableName);
    if (dump == m_dumpWriters.end() || dump->second.m_dumpId != dumpId)
        throw CmIntegrityError(QM_LOCATION, "Request error: unknown dump specified!", 1);
    return dump;
}

std::string CmServerClient::GetTableName(const tables_t::iterator& table)
{
    const IDatabaseAPI::table_ptr_t reference = table->second.m_table;
    return m_database.GetNameOfTable(*reference);
}

void CmServerClient::PostFailure(uint32_t eventId, const std::string& text, const std::string& tableName,
                                 const NmError::CmError& error)
{
    // The event is posted before the bank check, so the failure is in the queue ahead of whatever
    // the check itself may post.
    m_eventSink.PostEvent(
        SmEvent(eventId, EventSeverityError, text + error.GetDescription(), tableName, {}, {}, {}, {}));
    m_database.CheckBanks();
}

void CmServerClient::RaiseTableFailure(tables_t::iterator table, uint32_t eventId, const std::string& text,
                                       const NmError::CmError& error)
{
    // Unlike PostFailure, this hands the open table to the database and asks for no bank check.
    m_database.RaiseEvent(*table->second.m_table, eventId, EventSeverityError, text + error.GetDescription());
}

void CmServerClient::PostServerFailure(uint32_t eventId, const std::string& text, const NmError::CmError& error,
                                       const std::string& path, const std::string& name)
{
    // Does not check the banks; a caller that wants this calls CheckBanks afterwards.
    m_eventSink.PostEvent(SmEvent(eventId, EventSeverityError, text + error.GetDescription(), path, name, {}, {}, {}));
}

void CmServerClient::CheckBanks()
{
    m_database.CheckBanks();
}

void CmServerClient::LogFailure(const std::string& text, const NmError::CmError& error)
{
    // Writes through LogError without an event id, path or name.
    m_eventSink.LogError(text + error.GetDescription());
}

void CmServerClient::ReportTableFailure(std::optional<tables_t::iterator> table, uint32_t eventId,
                                        const NmError::CmError& error)
{
    // The table is empty when the handle lookup itself failed, so there is no entry to ask for a
    // name.
    const std::string name = table ? GetTableName(*table) : "Unknown";
    PostFailure(eventId, GetTableEventText(eventId, name), name, error);
}

void CmServerClient::ReportTableFailureAt(std::optional<tables_t::iterator> table, const NmTimeStamp::CmTimeStamp& time,
                                          uint32_t eventId, const NmError::CmError& error)
{
    const std::string name = table ? GetTableName(*table) : "Unknown";
    // The time goes only into the text; the event's own fields carry nothing but the table name.
    PostFailure(eventId, GetTableEventText(eventId, name, time.GetAsRFC3339String(true)), name, error);
}

void CmServerClient::ReportNamedTableFailure(const std::string& tableName, uint32_t eventId,
                                             const NmError::CmError& error)
{
    PostFailure(eventId, GetTableEventText(eventId, tableName), tableName, error);
}

void CmServerClient::ReportFailure(uint32_t eventId, const NmError::CmError& error)
{
    // No table is involved, so the event's path stays empty.
    PostFailure(eventId, GetEventText(eventId), {}, error);
}
} // namespace NmDatabase
