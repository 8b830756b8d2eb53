#include "Database/Protocol/ElementListResponse.h"

#include "Database/Protocol/BlockingStreams.h"
#include "Database/Protocol/GrowingRead.h"
#include "Database/Protocol/NetworkOrder.h"
#include "Database/Protocol/ResponseError.h"

#include "Primitives/Common/Location.h"

namespace NmDatabase
{
CmResponseListBase::CmResponseListBase(uint16_t type, std::vector<std::unique_ptr<CmResponse>> elements,
                                       const SmTexts& texts)
    : CmResponse(type)
    , m_elements(std::move(elements))
    , m_texts(texts)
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
        if (!WritePart(output, m_fixed.data(), m_progress, 0, m_fixed.size()))
            return false;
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
        throw CmResponseError(QM_LOCATION, m_texts.m_sending, CmResponseError::SendKind, error);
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
            CheckResponseLimit(count, m_texts.m_maximumElements, m_texts.m_limit);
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
                    throw CmResponseError(QM_LOCATION, m_texts.m_unexpected, CmResponseError::ContentKind);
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
        throw CmResponseError(QM_LOCATION, m_texts.m_receiving, CmResponseError::ReceiveKind, error);
    }
}
} // namespace NmDatabase
