/*
 * Sends and receives responses that consist of several nested responses, each with its own header.
 * The base class walks a list of pointers to the parts, and the derived classes supply the type
 * number, the parts in wire order and the error messages. Progress is kept in members, so a call
 * that returned false can be repeated and goes on at the part where it stopped. The order of the
 * parts in each constructor is the wire format, so both constructors of a class must list them
 * alike.
 */
#include "Database/Protocol/CompositeResponses.h"

#include "Database/Protocol/BlockingStreams.h"
#include "Database/Protocol/NetworkOrder.h"
#include "Database/Protocol/ResponseError.h"

#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"

namespace NmDatabase
{
// The parts are not owned: the pointers refer to members of the derived object, which are not yet
// constructed at this point, so here they may only be stored and not used.
CmCompositeResponse::CmCompositeResponse(uint16_t type, std::vector<CmResponse*> parts, const char* sendMessage,
                                         const char* receiveMessage)
    : CmResponse(type)
    , m_parts(std::move(parts))
    , m_sendMessage(sendMessage)
    , m_receiveMessage(receiveMessage)
{
}

bool CmCompositeResponse::SendResponse(ImBlockingOutputStream& output)
{
    try
    {
        // Skipped on a repeated call, since a second header in the middle of the parts would shift
        // everything after it.
        if (!m_headerSent)
        {
            if (!CmResponse::SendResponse(output))
                return false;
            m_headerSent = true;
        }
        for (; m_part < m_parts.size(); ++m_part)
            if (!m_parts[m_part]->SendResponse(output))
                return false;
        // Both fields are reset only after the last part, so the same object can be sent again
        // from its header on.
        m_part = 0;
        m_headerSent = false;
        return true;
    }
    catch (const NmError::CmError& error)
    {
        throw CmResponseError(QM_LOCATION, m_sendMessage, CmResponseError::SendKind, error);
    }
}

// Reads only the headers of the parts; the composite's own header is not read here and must
// already have been taken from the stream.
bool CmCompositeResponse::ReceiveResponse(ImBlockingInputStream& input)
{
    try
    {
        for (; m_part < m_parts.size(); ++m_part)
        {
            // If a part returned false after its header was read, the next call must go straight
            // to its body, or body bytes would be taken for a header.
            if (!m_partHeaderRead)
            {
                m_headerReader.ReceiveResponse(input);
                if (m_headerReader.GetType() != m_parts[m_part]->GetType())
                    throw NmError::CmGenericError<NmError::CmIntegrityErrorCode, NmError::CmError>(
                        QM_LOCATION, "Response error: response type mismatch!", 0);
                m_partHeaderRead = true;
            }
            if (!m_parts[m_part]->ReceiveResponse(input))
                return false;
            m_partHeaderRead = false;
        }
        m_part = 0;
        return true;
    }
    catch (const NmError::CmError& error)
    {
        throw CmResponseError(QM_LOCATION, m_receiveMessage, CmResponseError::ReceiveKind, error);
    }
}

CmResponseBankInfo::CmResponseBankInfo()
    : CmCompositeResponse(15, {&m_diskUsage, &m_path}, "Error sending bankinfo response!",
                          "Error receiving bankinfo response!")
{
}

CmResponseBankInfo::CmResponseBankInfo(const SmTableDiskUsage& usage)
    : CmCompositeResponse(15, {&m_diskUsage, &m_path}, "Error sending bankinfo response!",
                          "Error receiving bankinfo response!")
    , m_diskUsage(usage.m_tableBytes, usage.m_freeBytes, usage.m_secondValue)
    , m_path(std::vector<std::string>{usage.m_bankPath})
{
}

CmResponseBankStatus::CmResponseBankStatus()
    : CmCompositeResponse(23, {&m_availability, &m_texts}, "Error sending bank status response!",
                          "Error receiving bank status response!")
{
}

// The path and the storage id share one list entry, parted by a newline: "/data/b" and "id7"
// travel as "/data/b\nid7".
CmResponseBankStatus::CmResponseBankStatus(const SmBankStatus& status)
    : CmCompositeResponse(23, {&m_availability, &m_texts}, "Error sending bank status response!",
                          "Error receiving bank status response!")
    , m_availability(status.m_available ? 4 : 0, 0)
    , m_texts(std::vector<std::string>{status.m_directoryPath + "\n" + status.m_storageId})
{
}

CmResponseFilesystemDiskUsage::CmResponseFilesystemDiskUsage()
    : CmCompositeResponse(17, {&m_figures[0], &m_figures[1], &m_figures[2], &m_path},
                          "Error sending filesystem disk usage response!",
                          "Error receiving filesystem disk usage response!")
{
}

// The receiver tells the figures apart by position alone: pair 0 is bank used and available, pair
// 1 table bytes and a zero, pair 2 used and total.
CmResponseFilesystemDiskUsage::CmResponseFilesystemDiskUsage(const SmFilesystemDiskUsage& usage)
    : CmCompositeResponse(17, {&m_figures[0], &m_figures[1], &m_figures[2], &m_path},
                          "Error sending filesystem disk usage response!",
                          "Error receiving filesystem disk usage response!")
    , m_figures{CmResponseInteger(usage.m_bankUsedBytes, usage.m_availableBytes),
                CmResponseInteger(usage.m_tableBytes, 0), CmResponseInteger(usage.m_usedBytes, usage.m_totalBytes)}
    , m_path(std::vector<std::string>{usage.m_root.GetPath()})
{
}

} // namespace NmDatabase
