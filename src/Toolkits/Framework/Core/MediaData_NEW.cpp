/*
 * Answers size, pointer and property queries from a packet and a property set held by counted
 * pointers, so objects over the same packet share its bytes instead of copying them.
 */
#include "Toolkits/Framework/Core/MediaData_NEW.h"

#include <utility>

namespace NmToolkit
{
CmMediaData_NEW::CmMediaData_NEW(byte_data_ptr_t byteData, const uint8_t* body, uint64_t bodySize,
                                 property_set_ptr_t properties, const NmTimeStamp::CmTimeStamp& begin,
                                 const NmTimeStamp::CmTimeStamp& end)
    : m_properties(std::move(properties))
    , m_byteData(std::move(byteData))
    , m_mediaBody(body)
    , m_mediaBodySize(bodySize)
    , m_begin(begin)
    , m_end(end)
{
}

CmMediaData_NEW::CmMediaData_NEW(const property_set_ptr_t& properties)
    : m_properties(properties)
    , m_byteData(new NmGenericByteData::CmGenericByteData)
    , m_mediaBody(nullptr)
    , m_mediaBodySize(0)
{
}

uint64_t CmMediaData_NEW::GetDataSize() const
{
    // A null packet reads as no data, while the body pointer and size stay whatever the
    // constructor was given.
    return m_byteData ? m_byteData->GetSize() : 0;
}

const uint8_t* CmMediaData_NEW::GetDataPointer() const
{
    return m_byteData ? m_byteData->GetBuffer() : nullptr;
}

ImProperty* CmMediaData_NEW::GetProperty(const std::string& name) const
{
    return m_properties ? m_properties->GetProperty(name) : nullptr;
}

ImData* CmMediaData_NEW::Clone() const
{
    // The copied body pointer stays valid because the clone holds the same packet too.
    return new CmMediaData_NEW(*this);
}
} // namespace NmToolkit
