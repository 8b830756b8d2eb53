#include "Database/Core/IServerTableReadCursor.h"
#include "Database/ClientErrors/ClientError.h"
#include "Database/Server/ServerClient.h"

#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"
#include "Primitives/Thread/CriticalSectionScope.h"

// The cursors of the tables this client opened: read cursors are the database's and number their
// own columns; write cursors get the client's numbers for their columns here.
namespace NmDatabase
{
namespace
{
using CmIntegrityError = NmError::CmGenericError<NmError::CmIntegrityErrorCode, NmError::CmError>;
using cursor_iterator_t = std::optional<CmServerClient::cursors_t::iterator>;

CmServerClient::SmFunctionContext CursorContext(int32_t cursorHandle, int32_t columnId = -1)
{
    CmServerClient::SmFunctionContext context;
    context.m_ids[1] = columnId;
    context.m_ids[2] = cursorHandle;
    return context;
}

std::string Handle(int32_t handle)
{
    return "(" + std::to_string(handle) + ")";
}
} // namespace

void CmServerClient::ReportForCursor(const std::optional<cursors_t::iterator>& cursor, uint32_t tableEventId,
                                     uint32_t serverEventId, const std::string& before, const std::string& after,
                                     const std::string& serverText, const NmError::CmError& error)
{
    if (cursor)
        RaiseTableFailure((*cursor)->second.m_table, tableEventId,
                          before + (after.empty() ? "" : GetTableName((*cursor)->second.m_table) + after), error);
    else
        PostServerFailure(serverEventId, serverText, error);
    CheckBanks();
}

int32_t CmServerClient::OpenCursor(uint32_t accessMode, int32_t tableHandle)
{
    SmFunctionContext context;
    context.m_ids[0] = tableHandle;
    const int32_t handle = AllocateHandle(m_cursors);
    std::optional<tables_t::iterator> found;
    return Run(
        QM_SERVER_OPERATION(OpenCursor), context,
        [&]
        {
            auto& entry = m_cursors[handle];
            if (accessMode < 2 || accessMode > 5)
                throw CmIntegrityError(QM_LOCATION, "Request error: access mode invalid!", 1);
            found = FindTable(tableHandle);
            entry.m_table = *found;
            auto& table = *entry.m_table->second.m_table;
            switch (accessMode)
            {
            case 2: entry.m_readCursor = m_database.OpenTableReadCursor(table); break;
            case 3: entry.m_readCursor = m_database.OpenArchiveReadCursor(table); break;
            case 4: entry.m_writeCursor = m_database.OpenTableWriteCursor(table); break;
            default: entry.m_writeCursor = m_database.OpenWriteCursorOfTable(table); break;
            }
            return handle;
        },
        [&](const NmError::CmError& error, const std::string&)
        {
            m_cursors.erase(handle);
            const char* kind = accessMode == 2   ? "table read cursor"
                               : accessMode == 3 ? "archive table read cursor"
                               : accessMode == 4 ? "table write cursor"
                                                 : nullptr;
            if (kind == nullptr)
                return;
            const std::string text = std::string("Opening ") + kind + " " + Handle(handle) + " failed!\n\n";
            const uint32_t eventId = accessMode == 4 ? 5035 : 5034;
            if (found)
                RaiseTableFailure(*found, eventId, text, error);
            else
                PostServerFailure(eventId, text, error);
            CheckBanks();
        });
}

void CmServerClient::CloseDatabaseCursor(SmCursorEntry& entry)
{
    auto& table = *entry.m_table->second.m_table;
    if (entry.m_readCursor)
        m_database.CloseTableReadCursor(table, entry.m_readCursor);
    if (entry.m_writeCursor != nullptr)
        m_database.CloseTableWriteCursor(table, entry.m_writeCursor, true);
}

void CmServerClient::CloseCursor(int32_t cursorHandle)
{
    cursor_iterator_t found;
    Run(
        QM_SERVER_OPERATION(CloseCursor), CursorContext(cursorHandle),
        [&]
        {
            found = FindCursor(cursorHandle);
            CloseDatabaseCursor((*found)->second);
            m_cursors.erase(*found);
        },
        [&](const NmError::CmError& error, const std::string&)
        {
            ReportForCursor(found, 5038, 5036,
                            "Closing table read / write cursor " + Handle(cursorHandle) + " failed!\n\n", {},
                            "Closing cursor " + Handle(cursorHandle) + " failed!\n\n", error);
        });
}

template <class Text, class Body>
auto CmServerClient::RunOnReadCursor(const NmError::SmSourcePlace& place, const char* operation,
                                     const SmFunctionContext& context, int32_t cursorHandle, uint32_t eventId,
                                     Text text, Body body)
{
    cursor_iterator_t found;
    return Run(
        place, operation, context,
        [&]
        {
            found = FindTableReadCursor(cursorHandle);
            return body(*(*found)->second.m_readCursor);
        },
        [&](const NmError::CmError& error, const std::string&)
        {
            const std::string message = text();
            ReportForCursor(found, eventId, eventId, message, {}, message, error);
        });
}

NmTimeStamp::CmTimeStamp CmServerClient::GetCurrentTimeStampOfTableReadCursor(int32_t cursorHandle)
{
    return RunOnReadCursor(
        QM_SERVER_OPERATION(GetCurrentTimeStampOfTableReadCursor), CursorContext(cursorHandle), cursorHandle, 5039,
        [&] { return "Getting current time stamp of table read cursor " + Handle(cursorHandle) + " failed!\n\n"; },
        [&](NmInterface::ImTableReadCursor& cursor) { return cursor.GetCurrentTimeStamp(); });
}

int32_t CmServerClient::GetColumnIdOfTableReadCursor(int32_t cursorHandle, const NmCommon::cistring_t& columnName)
{
    SmFunctionContext context = CursorContext(cursorHandle);
    context.m_texts[1] = columnName.c_str();
    return RunOnReadCursor(
        QM_SERVER_OPERATION(GetColumnIdOfTableReadCursor), context, cursorHandle, 5040,
        [&]
        {
            return "Getting column id of table read cursor " + Handle(cursorHandle) + " for column '" +
                   columnName.c_str() + "' failed!\n\n";
        },
        [&](NmInterface::ImTableReadCursor& cursor)
        {
            const auto id = static_cast<int32_t>(cursor.GetColumnId(columnName));
            context.m_ids[1] = id;
            return id;
        });
}

int32_t CmServerClient::GetColumnTypeByIdOfTableReadCursor(int32_t cursorHandle, uint32_t columnId)
{
    return RunOnReadCursor(
        QM_SERVER_OPERATION(GetColumnTypeByIdOfTableReadCursor),
        CursorContext(cursorHandle, static_cast<int32_t>(columnId)), cursorHandle, 5040,
        [&] { return "Getting column id of table read cursor " + Handle(cursorHandle) + " failed!\n\n"; },
        [&](NmInterface::ImTableReadCursor& cursor) { return static_cast<int32_t>(cursor.GetColumnType(columnId)); });
}

client_texts_t CmServerClient::GetColumnNamesByTypeOfTheTableReadCursor(int32_t cursorHandle, uint32_t columnType)
{
    return RunOnReadCursor(
        QM_SERVER_OPERATION(GetColumnNamesByTypeOfTheTableReadCursor), CursorContext(cursorHandle), cursorHandle, 5040,
        [&] { return "Getting column id of table read cursor " + Handle(cursorHandle) + " failed!\n\n"; },
        [&](NmInterface::ImTableReadCursor& cursor)
        {
            client_texts_t names;
            cursor.GetColumnNamesOfType(columnType, names);
            return names;
        });
}

int32_t CmServerClient::GetColumnIdOfTableWriteCursor(int32_t cursorHandle, const NmCommon::cistring_t& columnName)
{
    SmFunctionContext context = CursorContext(cursorHandle);
    context.m_texts[1] = columnName.c_str();
    cursor_iterator_t found;
    return Run(
        QM_SERVER_OPERATION(GetColumnIdOfTableWriteCursor), context,
        [&]
        {
            const auto cursor = FindCursor(cursorHandle);
            auto& entry = cursor->second;
            if (entry.m_writeCursor == nullptr)
                throw CmIntegrityError(QM_LOCATION, "Request error: mismatched cursor id specified!", 1);
            found = cursor;
            const auto known = entry.m_columnIds.find(columnName);
            if (known != entry.m_columnIds.end())
                return static_cast<int32_t>(known->second);
            const auto id = static_cast<uint32_t>(AllocateHandle(entry.m_columnNames));
            NmCommon::cistring_t internal = m_database.GetColumnIdOfTableWriteCursor(*entry.m_table->second.m_table,
                                                                                     entry.m_writeCursor, columnName);
            entry.m_columnIds.emplace(columnName, id);
            entry.m_columnNames.emplace(id, std::move(internal));
            context.m_ids[1] = static_cast<int32_t>(id);
            return static_cast<int32_t>(id);
        },
        [&](const NmError::CmError& error, const std::string&)
        {
            const std::string text = "Getting column id of table write cursor " + Handle(cursorHandle) +
                                     " for column '" + columnName.c_str() + "' failed!\n\n";
            ReportForCursor(found, 5041, 5041, text, {}, text, error);
        });
}

struct CmServerClient::SmMoveTexts
{
    uint32_t m_tableEvent;
    uint32_t m_serverEvent;
    const char* m_tableWhat; // after "Moving table read cursor (h) "
    bool m_withTable;
    const char* m_serverWhat; // after "Moving cursor (h) "
    uint32_t m_code;
    const char* m_message;
};

template <class Move, class Prepare>
bool CmServerClient::RunMove(const NmError::SmSourcePlace& place, const char* operation, int32_t cursorHandle,
                             uint32_t columnId, const SmMoveTexts& texts, Move move, Prepare prepare)
{
    cursor_iterator_t found;
    return Run(
        place, operation, CursorContext(cursorHandle, static_cast<int32_t>(columnId)),
        [&]
        {
            found = FindTableReadCursor(cursorHandle);
            return move(*(*found)->second.m_readCursor);
        },
        [&](const NmError::CmError& error, const std::string& location)
        {
            prepare();
            const std::string handle = Handle(cursorHandle);
            const std::string what = texts.m_tableWhat;
            ReportForCursor(found, texts.m_tableEvent, texts.m_serverEvent,
                            "Moving table read cursor " + handle + " " + what +
                                (texts.m_withTable ? "" : " failed!\n\n"),
                            texts.m_withTable ? "' failed!\n\n" : "",
                            "Moving cursor " + handle + " " + texts.m_serverWhat + " failed!\n\n", error);
            throw CmClientTableReadCursorError(location, texts.m_message, texts.m_code, error);
        });
}

bool CmServerClient::MoveFirst(int32_t cursorHandle, uint32_t columnId)
{
    static const SmMoveTexts texts{
        5044, 5042, "to first record", false, "to first record", 3, "Error moving to first record of column!"};
    return RunMove(QM_SERVER_OPERATION(MoveFirst), cursorHandle, columnId, texts,
                   [&](NmInterface::ImTableReadCursor& cursor) { return cursor.MoveFirst(columnId); });
}

bool CmServerClient::MoveLast(int32_t cursorHandle, uint32_t columnId)
{
    static const SmMoveTexts texts{
        5047, 5045, "to last record of table '", true, "to last record", 4, "Error moving to last record of column!"};
    return RunMove(QM_SERVER_OPERATION(MoveLast), cursorHandle, columnId, texts,
                   [&](NmInterface::ImTableReadCursor& cursor) { return cursor.MoveLast(columnId); });
}

bool CmServerClient::MovePrevious(int32_t cursorHandle, uint32_t columnId)
{
    static const SmMoveTexts texts{5050,
                                   5048,
                                   "to previous record of table '",
                                   true,
                                   "to previous record",
                                   5,
                                   "Error moving to previous record of column!"};
    return RunMove(QM_SERVER_OPERATION(MovePrevious), cursorHandle, columnId, texts,
                   [&](NmInterface::ImTableReadCursor& cursor) { return cursor.MovePrevious(columnId); });
}

bool CmServerClient::MoveNext(int32_t cursorHandle, uint32_t columnId)
{
    static const SmMoveTexts texts{
        5053, 5051, "to next record of table '", true, "to next record", 6, "Error moving to next record of column!"};
    return RunMove(QM_SERVER_OPERATION(MoveNext), cursorHandle, columnId, texts,
                   [&](NmInterface::ImTableReadCursor& cursor) { return cursor.MoveNext(columnId); });
}

bool CmServerClient::MoveTo(int32_t cursorHandle, uint32_t columnId, NmTimeStamp::CmTimeStamp time, uint32_t seekMode)
{
    // The time as local text only for the failure's event.
    std::string tableWhat;
    std::string serverWhat;
    SmMoveTexts texts{5056, 5054, nullptr, true, nullptr, 7, "Error moving to to record of column!"};
    return RunMove(
        QM_SERVER_OPERATION(MoveTo), cursorHandle, columnId, texts,
        [&](NmInterface::ImTableReadCursor& cursor) { return cursor.MoveTo(columnId, time, seekMode); },
        [&]
        {
            std::string local;
            try
            {
                local = time.GetAsString();
            }
            catch (const NmError::CmError&)
            {
                local = time.GetAsRFC3339String(true);
            }
            tableWhat = "to time stamp " + local + " of table '";
            serverWhat = "to time stamp " + local;
            texts.m_tableWhat = tableWhat.c_str();
            texts.m_serverWhat = serverWhat.c_str();
        });
}

void CmServerClient::GetTimeSliceOfCursor(int32_t cursorHandle, uint32_t columnId, NmTimeStamp::CmTimeSlice& slice)
{
    cursor_iterator_t found;
    Run(
        QM_SERVER_OPERATION(GetTimeSliceOfCursor), CursorContext(cursorHandle, static_cast<int32_t>(columnId)),
        [&]
        {
            found = FindTableReadCursor(cursorHandle);
            slice = (*found)->second.m_readCursor->GetTimeSlice(columnId);
        },
        [&](const NmError::CmError& error, const std::string& location)
        {
            const std::string handle = Handle(cursorHandle);
            ReportForCursor(found, 5059, 5057, "Getting time slice of table read cursor " + handle + " of table '",
                            "' failed!\n\n", "Getting time slice of read cursor " + handle + " failed!\n\n", error);
            throw CmClientTableReadCursorError(location, "Error getting time slice!", 13, error);
        });
}

uint64_t CmServerClient::GetNumberOfSubRecordsOfCursor(int32_t cursorHandle, uint32_t columnId)
{
    cursor_iterator_t found;
    return Run(
        QM_SERVER_OPERATION(GetNumberOfSubRecordsOfCursor), CursorContext(cursorHandle, static_cast<int32_t>(columnId)),
        [&]
        {
            found = FindTableReadCursor(cursorHandle);
            return (*found)->second.m_readCursor->GetNumberOfSubRecords(columnId);
        },
        [&](const NmError::CmError& error, const std::string&)
        {
            const std::string handle = Handle(cursorHandle);
            ReportForCursor(
                found, 5062, 5061, "Getting number of sub records of table read cursor " + handle + " of table '",
                "' failed!\n\n", "Getting number of sub records of read cursor " + handle + " failed!\n\n", error);
        });
}

void CmServerClient::GetRecords(int32_t cursorHandle, const std::vector<uint32_t>& columnIds,
                                std::vector<SmRecordRequest>& records)
{
    cursor_iterator_t found;
    Run(
        QM_SERVER_OPERATION(GetRecords), CursorContext(cursorHandle),
        [&]
        {
            const auto cursor = FindTableReadCursor(cursorHandle);
            found = cursor;
            if (columnIds.size() != records.size())
                throw CmIntegrityError(QM_LOCATION, "Request error: column ids and record array sizes must match!", 1);
            // Reads of the cursors of one table, through any of its handles, take turns.
            NmThread::CmCriticalSectionScope scope(*cursor->second.m_table->second.m_lock, true);
            cursor->second.m_readCursor->GetRecords(columnIds, records);
        },
        [&](const NmError::CmError& error, const std::string& location)
        {
            const std::string handle = Handle(cursorHandle);
            ReportForCursor(found, 5064, 5064, "Getting records of table read cursor " + handle + " of table '",
                            "' failed!\n\n", "Getting records of table read cursor " + handle + " failed!\n\n", error);
            throw CmClientTableReadCursorError(location, "Error getting records!", 10, error);
        });
}

void CmServerClient::AddRecords(int32_t cursorHandle, const std::vector<SmRecordToAdd>& records,
                                const std::vector<uint32_t>& columnIds)
{
    cursor_iterator_t found;
    Run(
        QM_SERVER_OPERATION(AddRecords), CursorContext(cursorHandle),
        [&]
        {
            const auto cursor = FindCursor(cursorHandle);
            auto& entry = cursor->second;
            if (entry.m_writeCursor == nullptr)
                throw CmIntegrityError(QM_LOCATION, "Request error: did not get a table write cursor as expected!", 1);
            found = cursor;
            std::vector<NmCommon::cistring_t> internal;
            internal.reserve(columnIds.size());
            for (const uint32_t id : columnIds)
            {
                const auto name = entry.m_columnNames.find(id);
                if (name == entry.m_columnNames.end())
                    throw CmIntegrityError(QM_LOCATION,
                                           "Request error: column id of table write cursor does not exist!", 1);
                internal.push_back(name->second);
            }
            m_database.AddRecords(*entry.m_table->second.m_table, entry.m_writeCursor, records, internal);
        },
        [&](const NmError::CmError& error, const std::string& location)
        {
            const std::string handle = Handle(cursorHandle);
            ReportForCursor(found, 5067, 5067, "Adding record to table write cursor " + handle + " of table '",
                            "' failed!\n\n", "Adding record to table write cursor " + handle + " failed!\n\n", error);
            throw CmClientTableWriteCursorError(location, "Error adding records to table write cursor!", 2, error);
        });
}
} // namespace NmDatabase
