/*
 * Owns its text, byte block and property set, and copies them deeply when cloned.
 */
#include "Toolkits/Framework/DataItems/SearchData.h"

namespace NmToolkit
{
// The unique pointers take data and properties over, so both must come from new and the caller
// must not delete them.
CmSearchData::CmSearchData(const NmTimeStamp::CmTimeStamp& begin, const NmTimeStamp::CmTimeStamp& end, std::string text,
                           std::vector<uint8_t>* data, CmPropertySet* properties)
    : m_begin(begin)
    , m_end(end)
    , m_text(std::move(text))
    , m_data(data)
    , m_properties(properties)
{
}

// Written out because a unique_ptr cannot be copied: a null block or set stays null, and otherwise
// the copy gets an object of its own to free.
CmSearchData::CmSearchData(const CmSearchData& other)
    : ImSearchData(other)
    , m_begin(other.m_begin)
    , m_end(other.m_end)
    , m_text(other.m_text)
    , m_data(other.m_data ? std::make_unique<std::vector<uint8_t>>(*other.m_data) : nullptr)
    , m_properties(other.m_properties ? std::make_unique<CmPropertySet>(*other.m_properties) : nullptr)
{
}

uint64_t CmSearchData::GetDataSize() const
{
    return m_data ? m_data->size() : 0;
}

const uint8_t* CmSearchData::GetDataPointer() const
{
    return m_data ? m_data->data() : nullptr;
}

ImProperty* CmSearchData::GetProperty(const std::string& name) const
{
    return m_properties ? m_properties->GetProperty(name) : nullptr;
}

ImData* CmSearchData::Clone() const
{
    return new CmSearchData(*this);
}
} // namespace NmToolkit
