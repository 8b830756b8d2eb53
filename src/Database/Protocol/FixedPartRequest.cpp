#include "Database/Protocol/FixedPartRequest.h"

#include "Database/Protocol/BlockingStreams.h"
#include "Database/Protocol/GrowingRead.h"
#include "Database/Protocol/NetworkOrder.h"
#include "Database/Protocol/RequestLimit.h"
#include "Database/Protocol/WireTime.h"
#include "Database/ClientErrors/RequestError.h"

#include "Primitives/Common/Location.h"

#include <algorithm>

namespace NmDatabase
{
CmFixedPartRequest::CmFixedPartRequest(uint16_t id, size_t fixedSize, std::initializer_list<SmVariablePart> parts,
                                       const char* sendMessage, const char* receiveMessage)
    : CmRequest(id)
    , m_fixedSize(fixedSize)
    , m_layout(parts)
    , m_parts(parts.size())
    , m_sendMessage(sendMessage)
    , m_receiveMessage(receiveMessage)
{
}

uint16_t CmFixedPartRequest::GetNet16(size_t offset) const
{
    return LoadNet16(m_fixed.data() + offset);
}

uint32_t CmFixedPartRequest::GetNet32(size_t offset) const
{
    return LoadNet32(m_fixed.data() + offset);
}

uint64_t CmFixedPartRequest::GetNet64(size_t offset) const
{
    return LoadNet64(m_fixed.data() + offset);
}

NmTimeStamp::CmTimeStamp CmFixedPartRequest::GetTimeStamp(size_t offset) const
{
    return TimeStampFromWire(GetNet64(offset));
}

void CmFixedPartRequest::SetNet16(size_t offset, uint16_t value)
{
    StoreNet16(m_fixed.data() + offset, value);
}

void CmFixedPartRequest::SetNet32(size_t offset, uint32_t value)
{
    StoreNet32(m_fixed.data() + offset, value);
}

void CmFixedPartRequest::SetNet64(size_t offset, uint64_t value)
{
    StoreNet64(m_fixed.data() + offset, value);
}

void CmFixedPartRequest::SetTimeStamp(size_t offset, const NmTimeStamp::CmTimeStamp& stamp)
{
    SetNet64(offset, TimeStampToWire(stamp));
}

void CmFixedPartRequest::SetPart(size_t index, std::string bytes)
{
    const SmVariablePart& layout = m_layout.at(index);
    const uint64_t count = bytes.size() / layout.unit;
    const uint64_t widest = layout.width == 2 ? 0xFFFF : 0xFFFFFFFF;
    if (bytes.size() % layout.unit != 0 || count > widest)
        throw CmRequestError(QM_LOCATION, "The part does not fit its count field!", CmRequestError::MalformedKind);
    if (layout.width == 2)
        SetNet16(layout.offset, static_cast<uint16_t>(count));
    else
        SetNet32(layout.offset, static_cast<uint32_t>(count));
    m_parts[index] = std::move(bytes);
}

uint64_t CmFixedPartRequest::AnnouncedSize(size_t index) const
{
    const SmVariablePart& layout = m_layout[index];
    const uint64_t count = layout.width == 2 ? GetNet16(layout.offset) : GetNet32(layout.offset);
    return count * layout.unit;
}

bool CmFixedPartRequest::SendRequest(ImBlockingOutputStream& output)
{
    if (!m_headerSent)
    {
        if (!CmRequest::SendRequest(output))
            return false;
        m_headerSent = true;
    }
    try
    {
        uint64_t end = m_fixedSize;
        if (!WritePart(output, m_fixed.data(), m_progress, 0, end))
            return false;
        for (const std::string& part : m_parts)
        {
            const uint64_t begin = end;
            end += part.size();
            if (!WritePart(output, part.data(), m_progress, begin, end))
                return false;
        }
        m_progress = 0;
        m_headerSent = false;
        return true;
    }
    catch (const NmError::CmError& error)
    {
        throw CmRequestError(QM_LOCATION, m_sendMessage, CmRequestError::SendKind, error);
    }
}

bool CmFixedPartRequest::ReceiveRequest(ImBlockingInputStream& input)
{
    try
    {
        if (m_progress == 0)
            for (std::string& part : m_parts)
                part.clear();
        uint64_t end = m_fixedSize;
        if (m_progress < end)
        {
            m_progress += input.Read(m_fixed.data() + m_progress, end - m_progress, 0);
            if (m_progress < end)
                return false;
        }
        for (size_t i = 0; i < m_parts.size(); ++i)
        {
            const SmVariablePart& layout = m_layout[i];
            const uint64_t begin = end;
            const uint64_t size = AnnouncedSize(i);
            if (m_progress == begin)
                CheckRequestLimit(size / layout.unit, layout.limit, layout.limitText);
            end += size;
            if (!ReadGrowing(input, m_parts[i], m_progress, begin, end))
                return false;
        }
        m_progress = 0;
        return true;
    }
    catch (const NmError::CmError& error)
    {
        m_progress = 0;
        throw CmRequestError(QM_LOCATION, m_receiveMessage, CmRequestError::ReceiveKind, error);
    }
}
} // namespace NmDatabase
