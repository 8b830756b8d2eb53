#pragma once

#include "Primitives/GenericByteData/GenericMetaDataStreamPacket.h"
#include "Primitives/Thread/CriticalSection.h"
#include "Primitives/TimeStamp/TimeStamp.h"
#include "Toolkits/Framework/Core/Data.h"
#include "Toolkits/Framework/Core/PropertySet.h"

#include <atomic>
#include <memory>
#include <string>

namespace NmToolkit
{
class ImEventData : public ImData
{
public:
    // The event's XML description.
    virtual std::string GetEventText() const = 0;
};

// An event, held as its text or as a metadata stream packet (kind 4, event text) and turned
// into the other form at the first call that needs it. Each form, once made, stays; the
// conversions are locked, so one event may be read from several threads. The data block is the
// packet; an empty text makes no packet, so such an event has no block.
class CmEventData : public ImEventData
{
public:
    // A copy of the packet; the time is the packet's header time.
    CmEventData(const NmGenericByteData::CmGenericMetaDataStreamPacket& packet, ImPropertySet* properties);
    CmEventData(std::string text, const NmTimeStamp::CmTimeStamp& time, ImPropertySet* properties);
    CmEventData(const CmEventData&) = delete;
    CmEventData& operator=(const CmEventData&) = delete;
    ~CmEventData() override = default;

    int64_t GetBeginTimeStamp() const override { return m_time.GetMilliseconds(); }
    int64_t GetEndTimeStamp() const override { return m_time.GetMilliseconds(); }
    // The packet, header included; 0 and null for an empty text and for a time before 1970,
    // which a packet header cannot hold.
    uint64_t GetDataSize() const override;
    const uint8_t* GetDataPointer() const override;
    ImProperty* GetProperty(const std::string& name) const override;
    // From a copy of the packet when there is one, else from the text; the set cloned.
    ImData* Clone() const override;
    std::string GetEventText() const override;

private:
    // Whether the packet form exists, after making it from the text when it did not.
    bool EnsurePacket() const;
    void EnsureText() const;

    std::unique_ptr<ImPropertySet> m_properties;
    mutable NmThread::CmCriticalSection m_lock;
    mutable std::string m_text;
    mutable std::atomic<bool> m_textValid;
    mutable NmGenericByteData::CmGenericMetaDataStreamPacket m_packet;
    mutable std::atomic<bool> m_packetValid;
    NmTimeStamp::CmTimeStamp m_time;
};
} // namespace NmToolkit
