#pragma once

#include "Database/Core/EventHandler.h"
#include "Database/Records/IDatabaseFacade.h"
#include "Database/Server/DirectRequestHandler.h"

#include "Primitives/Common/CiString.h"
#include "Primitives/Common/Error.h"
#include "Primitives/Common/Location.h"
#include "Primitives/File/Directory.h"
#include "Primitives/Thread/CriticalSection.h"
#include "Primitives/TimeStamp/TimeStamp.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

// The place and the trace name of one server-client operation, for CmServerClient::Run.
#define QM_SERVER_OPERATION(name) QM_PLACE, "NmDatabase::CmServerClient::" #name

namespace NmDatabase
{
class CmEventQueue;
class ImEventSink;
class ImServer;

// What one connection has open in the database, known to its client only by handles, and the
// frame every operation runs in: trace, refusal while the server stops, handle lookup, the
// database call, and on failure a failure event and a client error. One thread at a time; the
// table lock of an entry is shared by every handle of that database table in this client.
class CmServerClient : public ImDirectRequestHandler
{
public:
    using table_lock_t = std::shared_ptr<NmThread::CmCriticalSection>;

    struct SmTableEntry
    {
        IDatabaseAPI::table_ptr_t m_table;
        table_lock_t m_lock;
    };
    using tables_t = std::map<int32_t, SmTableEntry>;

    struct SmCursorEntry
    {
        IDatabaseAPI::read_cursor_ptr_t m_readCursor; // empty for a write cursor
        IDatabaseAPI::write_cursor_t m_writeCursor = nullptr;
        tables_t::iterator m_table;
        std::map<NmCommon::cistring_t, uint32_t> m_columnIds;
        std::map<uint32_t, NmCommon::cistring_t> m_columnNames;
    };
    using cursors_t = std::map<int32_t, SmCursorEntry>;

    struct SmDumpEntry
    {
        std::string m_tableName;
        uint64_t m_dumpId = 0;
    };
    using dumps_t = std::map<NmCommon::cistring_t, SmDumpEntry>;

    // The trace context of one call: table handle, a further number and cursor handle (-1
    // unused), up to three texts (the first the table name) and a directory.
    struct SmFunctionContext
    {
        std::array<int32_t, 3> m_ids = {-1, -1, -1};
        std::array<std::optional<std::string>, 3> m_texts;
        std::optional<NmFile::CmDirectory> m_directory;

        // The context of an operation on a table named by its name.
        static SmFunctionContext ForTable(const std::string& tableName)
        {
            SmFunctionContext context;
            context.m_texts[0] = tableName;
            return context;
        }
    };

    CmServerClient(CmEventQueue& eventQueue, IDatabaseFacade& database, ImServer& server);
    ~CmServerClient() override;
    CmServerClient(const CmServerClient&) = delete;
    CmServerClient& operator=(const CmServerClient&) = delete;

    std::unique_ptr<ImDirectRequestHandler> Clone() override;
    void ServerStopping() override;
    void StartListeningForEvents(uint32_t eventMask, const std::set<int32_t>& eventFilter) override;
    void StopListeningForEvents() override;
    SmEvent GetEvent(uint32_t timeoutMilliseconds) override;
    // Outside the frame: it answers while the server stops.
    virtual bool IsServerStopping();

#define QM_DIRECT_OVERRIDE(Result, Name, Parameters, Arguments) Result Name Parameters override;
    QM_DIRECT_OPERATIONS(QM_DIRECT_OVERRIDE)
#undef QM_DIRECT_OVERRIDE

    // The bookkeeping the table, cursor and dump operations keep. A new table entry shares the
    // lock of an entry of the same database table; the smallest free handle is given out.
    int32_t AddTable(IDatabaseAPI::table_ptr_t table);
    // Drops the entry; its lock goes with the last entry that shares it.
    void RemoveTable(tables_t::iterator table);
    int32_t AddCursor(SmCursorEntry cursor);
    // Closes the database's read or write cursor of the entry; the entry stays.
    void CloseDatabaseCursor(SmCursorEntry& entry);
    void AddDumpReader(const std::string& tableName, uint64_t dumpId);
    void AddDumpWriter(const std::string& tableName, uint64_t dumpId);

    // Lookups; what is not open: integrity error code 1 "Request error: ...".
    tables_t::iterator FindTable(int32_t tableHandle);
    cursors_t::iterator FindCursor(int32_t cursorHandle);
    cursors_t::iterator FindTableReadCursor(int32_t cursorHandle);
    dumps_t::iterator FindDumpReader(const std::string& tableName, uint64_t dumpId);
    dumps_t::iterator FindDumpWriter(const std::string& tableName, uint64_t dumpId);

    // Failure events (severity 2, the table name as path), each followed by the database's
    // bank check. A table not found is named "Unknown".
    void ReportTableFailure(std::optional<tables_t::iterator> table, uint32_t eventId, const NmError::CmError& error);
    void ReportTableFailureAt(std::optional<tables_t::iterator> table, const NmTimeStamp::CmTimeStamp& time,
                              uint32_t eventId, const NmError::CmError& error);
    void ReportNamedTableFailure(const std::string& tableName, uint32_t eventId, const NmError::CmError& error);
    void ReportFailure(uint32_t eventId, const NmError::CmError& error);

    // The smallest non-negative key not in the map.
    template <class Map> static int32_t AllocateHandle(const Map& map)
    {
        int32_t handle = 0;
        for (const auto& entry : map)
        {
            if (static_cast<int64_t>(entry.first) != handle)
                break;
            ++handle;
        }
        return handle;
    }

    const tables_t& GetTables() const
    {
        return m_tables;
    }

protected:
    // Trace event 200, then the refusal while the server stops (CmRequestError kind 1).
    void FunctionEntry(const char* operation, const SmFunctionContext& context);
    // Trace event 201.
    void FunctionExit(const char* operation, const SmFunctionContext& context);

    // The frame of one operation: entry (its refusal passes untouched), the body, exit. A
    // NmError::CmError of the body goes to `failure` with the operation's location text; failure
    // reports it and throws the client error, or returns and the error passes on unchanged.
    template <class Body, class Failure>
    auto Run(const NmError::SmSourcePlace& place, const char* operation, const SmFunctionContext& context, Body body,
             Failure failure) -> decltype(body())
    {
        FunctionEntry(operation, context);
        try
        {
            if constexpr (std::is_void_v<decltype(body())>)
            {
                body();
                FunctionExit(operation, context);
            }
            else
            {
                auto result = body();
                FunctionExit(operation, context);
                return result;
            }
        }
        catch (const NmError::CmError& error)
        {
            failure(error, NmError::MakeLocation(place));
            throw;
        }
    }

    // Failure reports with the caught error's description after the text: through the database
    // for an open table, or as an event to the server; then, where asked, the bank check.
    void RaiseTableFailure(tables_t::iterator table, uint32_t eventId, const std::string& text,
                           const NmError::CmError& error);
    void PostServerFailure(uint32_t eventId, const std::string& text, const NmError::CmError& error,
                           const std::string& path = {}, const std::string& name = {});
    void CheckBanks();
    // For the table when its handle was found (the text made from its name), else to the server.
    template <class TableText>
    void ReportForTable(const std::optional<tables_t::iterator>& table, uint32_t eventId, TableText tableText,
                        const std::string& serverText, const NmError::CmError& error)
    {
        if (table)
            RaiseTableFailure(*table, eventId, tableText(GetTableName(*table)), error);
        else
            PostServerFailure(eventId, serverText, error);
    }
    void ReportForCursor(const std::optional<cursors_t::iterator>& cursor, uint32_t tableEventId,
                         uint32_t serverEventId, const std::string& before, const std::string& after,
                         const std::string& serverText, const NmError::CmError& error);
    struct SmTableFailure;
    // The frame of an operation on the table this client opened under the context's handle:
    // the body gets the table; a failure is reported and thrown as `failure` says.
    template <class Body>
    auto RunOnTable(const NmError::SmSourcePlace& place, const char* operation, const SmFunctionContext& context,
                    const SmTableFailure& failure, Body body);
    // The frame of an operation on a table read cursor this client opened: the body gets the
    // cursor; a failure is reported with `eventId` and the text `text()` makes, for the cursor's
    // table when it was found, else to the server, and passes on unchanged.
    template <class Text, class Body>
    auto RunOnReadCursor(const NmError::SmSourcePlace& place, const char* operation, const SmFunctionContext& context,
                         int32_t cursorHandle, uint32_t eventId, Text text, Body body);
    struct SmMoveTexts;
    template <class Move, class Prepare = void (*)()>
    bool RunMove(
        const NmError::SmSourcePlace& place, const char* operation, int32_t cursorHandle, uint32_t columnId,
        const SmMoveTexts& texts, Move move, Prepare prepare = [] {});
    void LogFailure(const std::string& text, const NmError::CmError& error);

private:
    std::string GetTableName(const tables_t::iterator& table);
    void PostFailure(uint32_t eventId, const std::string& text, const std::string& tableName,
                     const NmError::CmError& error);

    ImEventSink& m_eventSink;
    CmEventQueue& m_eventQueue;
    CmEventHandler m_eventHandler;
    IDatabaseFacade& m_database;
    ImServer& m_server;
    dumps_t m_dumpReaders;
    dumps_t m_dumpWriters;
    tables_t m_tables;
    cursors_t m_cursors;
};
} // namespace NmDatabase
