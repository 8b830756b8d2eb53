#pragma once

#include "Database/Core/EventHandler.h"
#include "Database/Core/Records/DatabaseFacade.h"
#include "Database/Server/DirectRequestHandler.h"

#include "Primitives/Common/CiString.h"
#include "Primitives/Common/Error.h"
#include "Primitives/File/Directory.h"
#include "Primitives/Thread/CriticalSection.h"
#include "Primitives/TimeStamp/TimeStamp.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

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

    // The bookkeeping the table, cursor and dump operations keep. A new table entry shares the
    // lock of an entry of the same database table; the smallest free handle is given out.
    int32_t AddTable(IDatabaseAPI::table_ptr_t table);
    // Drops the entry; its lock goes with the last entry that shares it.
    void RemoveTable(tables_t::iterator table);
    int32_t AddCursor(SmCursorEntry cursor);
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
            if (entry.first != handle)
                break;
            ++handle;
        }
        return handle;
    }

    const tables_t& GetTables() const { return m_tables; }

protected:
    // Trace event 200, then the refusal while the server stops (CmRequestError kind 1).
    void FunctionEntry(const char* operation, const SmFunctionContext& context);
    // Trace event 201.
    void FunctionExit(const char* operation, const SmFunctionContext& context);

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
