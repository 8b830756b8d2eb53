#include "Database/Client/ClientTableWriteCursor.h"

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

} // namespace

CmClientTableWriteCursor::CmClientTableWriteCursor(ImClientTransport& transport, uint32_t tableHandle,
                                                   bool alternateMode)
    : m_transport(&transport)
    , m_tableHandle(tableHandle)
    , m_alternateMode(alternateMode)
{
}

CmClientTableWriteCursor::~CmClientTableWriteCursor()
{
    try
    {
        Close();
    }
    catch (const NmError::CmError&)
    {
        // Destruction reports nothing.
    }
}

void CmClientTableWriteCursor::RequireOpen() const
{
    if (!m_open)
        throw NmError::CmError(QM_LOCATION, "Table write cursor must be opened before it can be used!");
}

void CmClientTableWriteCursor::Open()
{
    TranslateClientError<CmClientTableWriteCursorError>(
        QM_PLACE, "Error opening table write cursor!", 0,
        [&]
        {
            if (m_open)
                throw NmError::CmError(QM_LOCATION, "Table write cursor has already been opened!");
            m_cursorHandle = static_cast<uint32_t>(
                m_transport->OpenCursor(m_alternateMode ? 5 : 4, static_cast<int32_t>(m_tableHandle)));
            m_open = true;
        });
}

void CmClientTableWriteCursor::Close()
{
    if (!m_open)
        return;
    m_transport->CloseCursor(static_cast<int32_t>(m_cursorHandle));
    m_open = false;
}

uint32_t CmClientTableWriteCursor::GetColumnId(const NmCommon::cistring_t& columnName)
{
    return TranslateClientError<CmClientTableWriteCursorError>(
        QM_PLACE, "Error getting column id of table write cursor!", 1,
        [&]
        {
            RequireOpen();
            return static_cast<uint32_t>(
                m_transport->GetColumnIdOfTableWriteCursor(static_cast<int32_t>(m_cursorHandle), columnName));
        });
}

void CmClientTableWriteCursor::AddRecords(const std::vector<uint32_t>& columnIds,
                                          const std::vector<SmRecordToAdd>& records)
{
    TranslateClientError<CmClientTableWriteCursorError>(
        QM_PLACE, "Error adding records to table write cursor!", 2,
        [&]
        {
            RequireOpen();
            if (columnIds.size() != records.size())
                throw CmIntegrityError(QM_LOCATION,
                                       "Size of column identification array and record pointer array must match!", 1);
            m_transport->AddRecords(static_cast<int32_t>(m_cursorHandle), records, columnIds);
        });
}
} // namespace NmDatabase
