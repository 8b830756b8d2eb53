#include "Database/Protocol/CompositeResponses.h"

#include "Database/Protocol/BlockingStreams.h"
#include "Database/Protocol/NetworkOrder.h"
#include "Database/Protocol/ResponseError.h"

#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"

namespace NmDatabase
{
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
        if (!m_headerSent)
        {
            if (!CmResponse::SendResponse(output))
                return false;
            m_headerSent = true;
        }
        for (; m_part < m_parts.size(); ++m_part)
            if (!m_parts[m_part]->SendResponse(output))
                return false;
        m_part = 0;
        m_headerSent = false;
        return true;
    }
    catch (const NmError::CmError& error)
    {
        throw CmResponseError(QM_LOCATION, m_sendMessage, CmResponseError::SendKind, error);
    }
}

bool CmCompositeResponse::ReceiveResponse(ImBlockingInputStream& input)
{
    try
    {
        for (; m_part < m_parts.size(); ++m_part)
        {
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

CmResponseFilesystemDiskUsage::CmResponseFilesystemDiskUsage(const SmFilesystemDiskUsage& usage)
    : CmCompositeResponse(17, {&m_figures[0], &m_figures[1], &m_figures[2], &m_path},
                          "Error sending filesystem disk usage response!",
                          "Error receiving filesystem disk usage response!")
    , m_figures{CmResponseInteger(usage.m_bankUsedBytes, usage.m_availableBytes),
                CmResponseInteger(usage.m_tableBytes, 0), CmResponseInteger(usage.m_usedBytes, usage.m_totalBytes)}
    , m_path(std::vector<std::string>{usage.m_root.GetPath()})
{
}

CmResponseListBase::CmResponseListBase(uint16_t type, std::vector<std::unique_ptr<CmResponse>> elements)
    : CmResponse(type)
    , m_elements(std::move(elements))
{
    StoreNet32(&m_fixed[0], static_cast<uint32_t>(m_elements.size()));
}

bool CmResponseListBase::SendResponse(ImBlockingOutputStream& output)
{
    try
    {
        if (!m_headerSent)
        {
            if (!CmResponse::SendResponse(output))
                return false;
            m_headerSent = true;
        }
        if (m_progress < m_fixed.size())
        {
            m_progress += output.Write(m_fixed.data() + m_progress, m_fixed.size() - m_progress, 0);
            if (m_progress < m_fixed.size())
                return false;
        }
        for (; m_index < m_elements.size(); ++m_index)
        {
            CmResponse& element = m_elements[m_index] ? *m_elements[m_index] : m_emptyMarker;
            if (!element.SendResponse(output))
                return false;
        }
        m_progress = 0;
        m_index = 0;
        m_headerSent = false;
        return true;
    }
    catch (const NmError::CmError& error)
    {
        throw CmResponseError(QM_LOCATION, "Error sending list response!", CmResponseError::SendKind, error);
    }
}

bool CmResponseListBase::ReceiveResponse(ImBlockingInputStream& input)
{
    try
    {
        const uint64_t fixed = m_fixed.size();
        if (m_progress < fixed)
        {
            m_progress += input.Read(m_fixed.data() + m_progress, fixed - m_progress, 0);
            if (m_progress < fixed)
                return false;
        }
        const uint64_t count = LoadNet32(&m_fixed[0]);
        if (m_progress == fixed)
        {
            CheckResponseLimit(count, MaximumElements,
                               " list elements are allowed to be packed within a single request / response!");
            m_elements.clear();
            m_index = 0;
            m_elementHeaderRead = false;
            ++m_progress;
        }
        for (; m_index < count; ++m_index)
        {
            if (!m_elementHeaderRead)
            {
                m_headerReader.ReceiveResponse(input);
                auto element = MakeElement();
                const uint16_t type = m_headerReader.GetType();
                if (type != 0 && type != element->GetType())
                    throw CmResponseError(QM_LOCATION,
                                          "Expected to receive an empty or non-empty list response, but something "
                                          "else arrived!",
                                          CmResponseError::ContentKind);
                m_elements.push_back(type == 0 ? nullptr : std::move(element));
                m_elementHeaderRead = true;
            }
            if (m_elements.back() && !m_elements.back()->ReceiveResponse(input))
                return false;
            m_elementHeaderRead = false;
        }
        m_progress = 0;
        m_index = 0;
        return true;
    }
    catch (const NmError::CmError& error)
    {
        throw CmResponseError(QM_LOCATION, "Error receiving list response!", CmResponseError::ReceiveKind, error);
    }
}
} // namespace NmDatabase
