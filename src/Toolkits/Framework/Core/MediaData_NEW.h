#pragma once

#include "Primitives/Common/CountedPtr.h"
#include "Primitives/GenericByteData/GenericByteData.h"
#include "Primitives/TimeStamp/TimeStamp.h"
#include "Toolkits/Framework/Core/MediaData.h"
#include "Toolkits/Framework/Core/PropertySet.h"

namespace NmToolkit
{
// One generic byte data packet handed out as media data: the whole packet is the data block,
// its payload the media body. Packet and property set are held by thread-safe counted pointers,
// so the object and its clones may be read and deleted on different threads; the packet locks
// its own accessors. The property set is filled before the object is handed on and only read
// afterwards.
class CmMediaData_NEW : public ImMediaData
{
public:
    using byte_data_ptr_t = NmCountedPtr::CmCountedPtrTSFast<NmGenericByteData::CmGenericByteData>;
    using property_set_ptr_t = NmCountedPtr::CmCountedPtrTSFast<ImPropertySet>;

    // Shares the packet and the set (either may hold null). `body` must lie inside the packet,
    // which keeps it valid as long as any holder of the packet lives.
    CmMediaData_NEW(byte_data_ptr_t byteData, const uint8_t* body, uint64_t bodySize, property_set_ptr_t properties,
                    const NmTimeStamp::CmTimeStamp& begin, const NmTimeStamp::CmTimeStamp& end);
    // Media data without bytes: an empty packet, no body, both times at 1970.
    explicit CmMediaData_NEW(const property_set_ptr_t& properties);
    CmMediaData_NEW& operator=(const CmMediaData_NEW&) = delete;
    ~CmMediaData_NEW() override = default;

    int64_t GetBeginTimeStamp() const override { return m_begin.GetMilliseconds(); }
    int64_t GetEndTimeStamp() const override { return m_end.GetMilliseconds(); }
    uint64_t GetDataSize() const override;
    const uint8_t* GetDataPointer() const override;
    ImProperty* GetProperty(const std::string& name) const override;
    // Shares packet and property set with this object: a step that changes the properties of
    // one copy only wraps the set instead.
    ImData* Clone() const override;
    uint64_t GetMediaBodySize() const override { return m_mediaBodySize; }
    const uint8_t* GetMediaBodyPointer() const override { return m_mediaBody; }

private:
    CmMediaData_NEW(const CmMediaData_NEW& other) = default;

    property_set_ptr_t m_properties;
    byte_data_ptr_t m_byteData;
    const uint8_t* m_mediaBody;
    uint64_t m_mediaBodySize;
    NmTimeStamp::CmTimeStamp m_begin;
    NmTimeStamp::CmTimeStamp m_end;
};
} // namespace NmToolkit
