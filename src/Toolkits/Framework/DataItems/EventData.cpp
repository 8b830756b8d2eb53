#include "Toolkits/Framework/DataItems/EventData.h"

#include "Primitives/Thread/CriticalSectionScope.h"

#include <new>

namespace NmToolkit
{
namespace
{
// Kind 4 of a metadata stream packet: the payload is event text.
constexpr uint32_t EventTextKind = 4;

ImPropertySet* CloneOf(const std::unique_ptr<ImPropertySet>& properties)
{
    return properties ? properties->Clone() : nullptr;
}
} // namespace

CmEventData::CmEventData(const NmGenericByteData::CmGenericMetaDataStreamPacket& packet, ImPropertySet* properties)
    : m_properties(properties)
    , m_textValid(false)
    , m_packet(packet)
    , m_packetValid(true)
    , m_time(m_packet.GetTimeStamp())
{
}

CmEventData::CmEventData(std::string text, const NmTimeStamp::CmTimeStamp& time, ImPropertySet* properties)
    : m_properties(properties)
    , m_text(std::move(text))
    , m_textValid(true)
    , m_packetValid(false)
    , m_time(time)
{
}

uint64_t CmEventData::GetDataSize() const
{
    return EnsurePacket() ? m_packet.GetSize() : 0;
}

const uint8_t* CmEventData::GetDataPointer() const
{
    return EnsurePacket() ? m_packet.GetBuffer() : nullptr;
}

ImProperty* CmEventData::GetProperty(const std::string& name) const
{
    return m_properties ? m_properties->GetProperty(name) : nullptr;
}

ImData* CmEventData::Clone() const
{
    if (m_packetValid.load(std::memory_order_acquire))
        return new CmEventData(m_packet, CloneOf(m_properties));
    return new CmEventData(m_text, m_time, CloneOf(m_properties));
}

std::string CmEventData::GetEventText() const
{
    EnsureText();
    return m_text;
}

bool CmEventData::EnsurePacket() const
{
    if (m_packetValid.load(std::memory_order_acquire))
        return true;
    const NmThread::CmCriticalSectionScope scope(m_lock, true);
    if (m_packetValid.load(std::memory_order_relaxed))
        return true;
    // A packet cannot hold an empty payload: such an event has no block.
    if (m_text.empty())
        return false;
    if (!m_packet.Allocate(m_text.size()))
        throw std::bad_alloc();
    m_packet.SetReleaseOnDestroy(true);
    // A time the header cannot hold (before 1970) leaves no packet; the next call tries again.
    if (!m_packet.SetPayload(m_text.data(), m_text.size()) || !m_packet.SetMetaDataKind(EventTextKind) ||
        !m_packet.SetSequenceNumber(0) || !m_packet.SetTimeStamp(m_time))
    {
        m_packet.Clear();
        return false;
    }
    m_packetValid.store(true, std::memory_order_release);
    return true;
}

void CmEventData::EnsureText() const
{
    if (m_textValid.load(std::memory_order_acquire))
        return;
    const NmThread::CmCriticalSectionScope scope(m_lock, true);
    if (m_textValid.load(std::memory_order_relaxed))
        return;
    const uint8_t* payload = m_packet.GetPayload();
    m_text.assign(reinterpret_cast<const char*>(payload), payload != nullptr ? m_packet.GetPayloadSize() : 0);
    m_textValid.store(true, std::memory_order_release);
}
} // namespace NmToolkit
