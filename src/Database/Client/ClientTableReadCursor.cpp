#include "Database/Client/ClientTableReadCursor.h"

#include "Database/Client/ClientErrorTranslation.h"
#include "Database/Client/ClientTransport.h"
#include "Database/Records/Record.h"
#include "Database/ClientErrors/ClientError.h"

#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"

namespace NmDatabase
{
namespace
{
using CmIntegrityError = NmError::CmGenericError<NmError::CmIntegrityErrorCode, NmError::CmError>;

// The operation's own error around any failure of the database's family.
} // namespace

CmClientTableReadCursor::CmClientTableReadCursor(ImClientTransport& transport, uint32_t tableHandle, bool archive)
    : m_transport(&transport)
    , m_archive(archive)
    , m_tableHandle(tableHandle)
{
}

CmClientTableReadCursor::CmClientTableReadCursor(const CmClientTableReadCursor& other)
    : ImClientTableReadCursor()
    , m_transport(other.m_transport)
    , m_archive(other.m_archive)
    , m_tableHandle(other.m_tableHandle)
{
}

CmClientTableReadCursor::~CmClientTableReadCursor()
{
    Close();
}

void CmClientTableReadCursor::RequireOpen() const
{
    if (!m_open)
        throw NmError::CmError(QM_LOCATION, "Table read cursor must be opened before it can be used!");
}

void CmClientTableReadCursor::Open()
{
    TranslateClientError<CmClientTableReadCursorError>(
        QM_PLACE, "Error opening table read cursor!", 0,
        [&]
        {
            if (m_open)
                throw NmError::CmError(QM_LOCATION, "Table read cursor has already been opened!");
            m_cursorHandle =
                static_cast<uint32_t>(m_transport->OpenCursor(m_archive ? 3 : 2, static_cast<int32_t>(m_tableHandle)));
            m_open = true;
        });
}

void CmClientTableReadCursor::Close()
{
    if (!m_open)
        return;
    try
    {
        m_transport->CloseCursor(static_cast<int32_t>(m_cursorHandle));
        m_open = false;
    }
    catch (const NmError::CmError&)
    {
        // Closing reports nothing; the cursor counts as open.
    }
}

NmTimeStamp::CmTimeStamp CmClientTableReadCursor::GetCurrentTimeStamp()
{
    return TranslateClientError<CmClientTableReadCursorError>(
        QM_PLACE, "Error getting current time stamp of table read cursor!", 1,
        [&]
        {
            RequireOpen();
            return m_transport->GetCurrentTimeStampOfTableReadCursor(static_cast<int32_t>(m_cursorHandle));
        });
}

uint32_t CmClientTableReadCursor::GetColumnId(const NmCommon::cistring_t& columnName)
{
    return TranslateClientError<CmClientTableReadCursorError>(
        QM_PLACE, "Error getting column id of table read cursor!", 2,
        [&]
        {
            RequireOpen();
            return static_cast<uint32_t>(
                m_transport->GetColumnIdOfTableReadCursor(static_cast<int32_t>(m_cursorHandle), columnName));
        });
}

bool CmClientTableReadCursor::MoveFirst(uint32_t columnId)
{
    return TranslateClientError<CmClientTableReadCursorError>(
        QM_PLACE, "Error moving table read cursor to first record!", 3,
        [&]
        {
            RequireOpen();
            return m_transport->MoveFirst(static_cast<int32_t>(m_cursorHandle), columnId);
        });
}

bool CmClientTableReadCursor::MoveLast(uint32_t columnId)
{
    return TranslateClientError<CmClientTableReadCursorError>(
        QM_PLACE, "Error moving table read cursor to last record!", 4,
        [&]
        {
            RequireOpen();
            return m_transport->MoveLast(static_cast<int32_t>(m_cursorHandle), columnId);
        });
}

bool CmClientTableReadCursor::MovePrevious(uint32_t columnId)
{
    return TranslateClientError<CmClientTableReadCursorError>(
        QM_PLACE, "Error moving table read cursor to previous record!", 5,
        [&]
        {
            RequireOpen();
            return m_transport->MovePrevious(static_cast<int32_t>(m_cursorHandle), columnId);
        });
}

bool CmClientTableReadCursor::MoveNext(uint32_t columnId)
{
    return TranslateClientError<CmClientTableReadCursorError>(
        QM_PLACE, "Error moving table read cursor to next record!", 6,
        [&]
        {
            RequireOpen();
            return m_transport->MoveNext(static_cast<int32_t>(m_cursorHandle), columnId);
        });
}

bool CmClientTableReadCursor::MoveTo(uint32_t columnId, const NmTimeStamp::CmTimeStamp& time, uint32_t mode)
{
    return TranslateClientError<CmClientTableReadCursorError>(
        QM_PLACE, "Error moving table read cursor to time stamp!", 7,
        [&]
        {
            RequireOpen();
            return m_transport->MoveTo(static_cast<int32_t>(m_cursorHandle), columnId, time, mode);
        });
}

NmTimeStamp::CmTimeSlice CmClientTableReadCursor::GetTimeSlice(uint32_t columnId)
{
    return TranslateClientError<CmClientTableReadCursorError>(
        QM_PLACE, "Error getting time slice of table read cursor!", 8,
        [&]
        {
            RequireOpen();
            NmTimeStamp::CmTimeSlice slice;
            m_transport->GetTimeSliceOfCursor(static_cast<int32_t>(m_cursorHandle), columnId, slice);
            return slice;
        });
}

uint64_t CmClientTableReadCursor::GetNumberOfSubRecords(uint32_t columnId)
{
    return TranslateClientError<CmClientTableReadCursorError>(
        QM_PLACE, "Error getting number of sub records of record at table read cursor!", 9,
        [&]
        {
            RequireOpen();
            return m_transport->GetNumberOfSubRecordsOfCursor(static_cast<int32_t>(m_cursorHandle), columnId);
        });
}

void CmClientTableReadCursor::GetRecords(const std::vector<uint32_t>& columnIds, std::vector<SmRecordRequest>& requests)
{
    TranslateClientError<CmClientTableReadCursorError>(
        QM_PLACE, "Error getting records of table read cursor!", 10,
        [&]
        {
            RequireOpen();
            if (columnIds.size() != requests.size())
                throw CmIntegrityError(QM_LOCATION,
                                       "Size of column identification array and record pointer array must match!", 1);
            for (auto& request : requests)
            {
                delete request.m_record;
                request.m_record = nullptr;
            }
            m_transport->GetRecords(static_cast<int32_t>(m_cursorHandle), columnIds, requests);
        });
}

uint32_t CmClientTableReadCursor::GetColumnType(uint32_t columnId)
{
    return TranslateClientError<CmClientTableReadCursorError>(
        QM_PLACE, "Error getting column type of table read cursor!", 11,
        [&]
        {
            RequireOpen();
            return static_cast<uint32_t>(
                m_transport->GetColumnTypeByIdOfTableReadCursor(static_cast<int32_t>(m_cursorHandle), columnId));
        });
}

void CmClientTableReadCursor::GetColumnNamesOfType(uint32_t columnType, std::list<std::string>& names)
{
    TranslateClientError<CmClientTableReadCursorError>(QM_PLACE, "Error getting column names of table read cursor!", 11,
                                                       [&]
                                                       {
                                                           RequireOpen();
                                                           names =
                                                               m_transport->GetColumnNamesByTypeOfTheTableReadCursor(
                                                                   static_cast<int32_t>(m_cursorHandle), columnType);
                                                       });
}
} // namespace NmDatabase
