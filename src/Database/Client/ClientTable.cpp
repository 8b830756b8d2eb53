#include "Database/Client/ClientTable.h"

#include "Database/Client/ClientErrorTranslation.h"
#include "Database/Client/ClientTransport.h"
#include "Database/ClientErrors/ClientError.h"

#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"

namespace NmDatabase
{
namespace
{
using CmIntegrityError = NmError::CmGenericError<NmError::CmIntegrityErrorCode, NmError::CmError>;

// The flag belongs to the last range only.
template <class Ranges> void SetLastFlag(Ranges& ranges, bool flag)
{
    if (!ranges.empty())
        ranges.back().m_flag = flag;
}
} // namespace

CmClientTable::CmClientTable(ImClientTransport& transport)
    : m_transport(&transport)
{
}

CmClientTable::CmClientTable(const CmClientTable& other)
    : ImClientTable()
    , m_transport(other.m_transport)
{
}

CmClientTable::~CmClientTable()
{
    Close();
}

void CmClientTable::RequireOpen() const
{
    if (!m_open)
        throw NmError::CmError(QM_LOCATION, "Table must be opened before it can be used!");
}

void CmClientTable::Open(const std::string& tableName, uint32_t createMode, const NmFile::CmDirectory& bank,
                         const std::string& description, const std::string& group, uint32_t columnMask,
                         const std::string& deviceType)
{
    TranslateClientError<CmClientTableError>(
        QM_PLACE, "Error opening table '" + tableName + "'!", 0,
        [&]
        {
            if (m_open)
                throw NmError::CmError(QM_LOCATION, "Table has already been opened!");
            m_tableHandle = static_cast<uint32_t>(
                m_transport->OpenTable(createMode, tableName, bank, description, group, columnMask, deviceType));
            m_open = true;
        });
}

void CmClientTable::Close()
{
    if (!m_open)
        return;
    try
    {
        while (!m_readCursors.empty())
        {
            m_readCursors.front().Close();
            if (m_readCursors.front().IsOpen())
                return;
            m_readCursors.pop_front();
        }
        if (m_writeCursor)
        {
            m_writeCursor->Close();
            m_writeCursor.reset();
        }
        m_transport->CloseTable(static_cast<int32_t>(m_tableHandle));
        m_open = false;
    }
    catch (const NmError::CmError&)
    {
        // Closing reports nothing; what is left stays open.
    }
}

uint32_t CmClientTable::GetColumnType(const NmCommon::cistring_t& columnName)
{
    return TranslateClientError<CmClientTableError>(
        QM_PLACE, "Error getting type of column!", 28,
        [&]
        {
            RequireOpen();
            return static_cast<uint32_t>(m_transport->GetTypeOfColumn(static_cast<int32_t>(m_tableHandle), columnName));
        });
}

std::set<SmExtendedColumnTimeRange> CmClientTable::GetColumnTimeRangesExt(const NmCommon::cistring_t& columnName)
{
    return TranslateClientError<CmClientTableError>(QM_PLACE, "Error getting time ranges of table column!", 19,
                                                    [&]
                                                    {
                                                        std::set<SmExtendedColumnTimeRange> ranges;
                                                        GetTimeRangesExt(columnName, ranges);
                                                        return ranges;
                                                    });
}

void CmClientTable::GetTimeRangesExt(const NmCommon::cistring_t& columnName,
                                     std::set<SmExtendedColumnTimeRange>& ranges)
{
    TranslateClientError<CmClientTableError>(
        QM_PLACE, "Error getting column time ranges!", 19,
        [&]
        {
            RequireOpen();
            client_time_slices_t slices;
            client_time_slices_t companions;
            bool flag = false;
            m_transport->GetTimeRangesOfColumnExt(static_cast<int32_t>(m_tableHandle), columnName, slices, companions,
                                                  flag);
            if (slices.size() != companions.size())
                throw CmIntegrityError(QM_LOCATION, "Response error: the two time slice lists do not have same size!",
                                       0);
            for (size_t i = 0; i < slices.size(); ++i)
                ranges.insert(
                    {slices[i], i + 1 == slices.size() && flag, companions[i].GetBegin(), companions[i].GetEnd()});
        });
}

std::list<SmColumnTimeRange> CmClientTable::GetTableTimeRangesOfCommittedRecords(const NmTimeStamp::CmTimeSlice& slice)
{
    return TranslateClientError<CmClientTableError>(QM_PLACE, "Error getting time ranges of table!", 18,
                                                    [&]
                                                    {
                                                        std::list<SmColumnTimeRange> ranges;
                                                        GetTimeRangesInTimeRange({}, false, slice, ranges);
                                                        return ranges;
                                                    });
}

void CmClientTable::GetTimeRangesInTimeRange(const NmCommon::cistring_t& columnName, bool fromTables,
                                             const NmTimeStamp::CmTimeSlice& slice,
                                             std::list<SmColumnTimeRange>& ranges)
{
    TranslateClientError<CmClientTableError>(QM_PLACE, "Error getting column time ranges!", 19,
                                             [&]
                                             {
                                                 RequireOpen();
                                                 client_time_slices_t slices;
                                                 bool found = false;
                                                 m_transport->GetTimeRangesOfColumnInTimeRange(
                                                     static_cast<int32_t>(m_tableHandle), columnName, fromTables, slice,
                                                     slices, found);
                                                 std::list<SmColumnTimeRange> added;
                                                 for (const auto& range : slices)
                                                     added.push_back({range, false});
                                                 SetLastFlag(added, found);
                                                 ranges.splice(ranges.end(), added);
                                             });
}

std::list<std::string> CmClientTable::ListColumnNames()
{
    return TranslateClientError<CmClientTableError>(QM_PLACE, "Error listing column names!", 30,
                                                    [&]
                                                    {
                                                        RequireOpen();
                                                        return m_transport->ListColumnNames(
                                                            static_cast<int32_t>(m_tableHandle));
                                                    });
}

void CmClientTable::SetMetaData(const std::string& key, const std::string& value)
{
    TranslateClientError<CmClientTableError>(QM_PLACE, "Error setting meta data of table!", 8,
                                             [&]
                                             {
                                                 RequireOpen();
                                                 m_transport->SetMetaDataOfTable(static_cast<int32_t>(m_tableHandle),
                                                                                 key, value);
                                             });
}

ImClientTableReadCursor* CmClientTable::OpenTableReadCursor(bool archive)
{
    m_readCursors.emplace_back(*m_transport, m_tableHandle, archive);
    try
    {
        TranslateClientError<CmClientTableReadCursorError>(QM_PLACE, "Error opening table read cursor!", 0,
                                                           [&]
                                                           {
                                                               RequireOpen();
                                                               m_readCursors.back().Open();
                                                           });
    }
    catch (...)
    {
        m_readCursors.pop_back();
        throw;
    }
    return &m_readCursors.back();
}

void CmClientTable::CloseTableReadCursor(ImClientTableReadCursor* cursor)
{
    CloseTableReadCursor(dynamic_cast<CmClientTableReadCursor*>(cursor));
}

void CmClientTable::CloseTableReadCursor(CmClientTableReadCursor* cursor)
{
    if (!m_open || cursor == nullptr)
        return;
    for (auto held = m_readCursors.begin(); held != m_readCursors.end(); ++held)
    {
        if (&*held == cursor)
        {
            held->Close();
            m_readCursors.erase(held);
            return;
        }
    }
}

CmClientTableWriteCursor* CmClientTable::OpenTableWriteCursor(bool alternateMode)
{
    if (m_writeCursor)
        throw CmClientTableWriteCursorError(QM_LOCATION, "Only one table write cursor can be open at any one time.", 0);
    if (!m_open)
        throw CmClientTableWriteCursorError(QM_LOCATION, "Table must be opened before it can be used!", 0);
    m_writeCursor = std::make_unique<CmClientTableWriteCursor>(*m_transport, m_tableHandle, alternateMode);
    try
    {
        m_writeCursor->Open();
    }
    catch (const NmError::CmError& error)
    {
        m_writeCursor.reset();
        throw CmClientTableWriteCursorError(QM_LOCATION, "Error opening table write cursor!", 0, error);
    }
    return m_writeCursor.get();
}

CmClientTableWriteCursor* CmClientTable::OpenTableWriteCursor()
{
    return OpenTableWriteCursor(true);
}

void CmClientTable::CloseTableWriteCursor(CmClientTableWriteCursor* cursor)
{
    if (!m_open || cursor == nullptr || cursor != m_writeCursor.get())
        return;
    try
    {
        m_writeCursor->Close();
        m_writeCursor.reset();
    }
    catch (const NmError::CmError&)
    {
        // Closing reports nothing.
    }
}
} // namespace NmDatabase
