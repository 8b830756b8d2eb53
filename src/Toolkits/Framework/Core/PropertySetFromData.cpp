/*
 * Keeps two stores behind one look-up: the held item, asked first, and the base class's map, the
 * only place the inherited SetProperty writes to.
 */
#include "Toolkits/Framework/Core/PropertySetFromData.h"

namespace NmToolkit
{
CmPropertySetFromData::CmPropertySetFromData(ImData* data)
    : m_data(data)
{
}

CmPropertySetFromData::CmPropertySetFromData(const CmPropertySetFromData& other)
    : CmPropertySet(other)
    , m_data(other.m_data ? other.m_data->Clone() : nullptr)
{
}

bool CmPropertySetFromData::HasProperty(const std::string& name) const
{
    // Asking for the pointer, as GetProperty does, keeps the two answers in agreement for each
    // name.
    return (m_data && m_data->GetProperty(name) != nullptr) || CmPropertySet::HasProperty(name);
}

ImProperty* CmPropertySetFromData::GetProperty(const std::string& name) const
{
    if (m_data)
    {
        if (ImProperty* property = m_data->GetProperty(name))
            return property;
    }
    return CmPropertySet::GetProperty(name);
}

ImPropertySet* CmPropertySetFromData::Clone() const
{
    return new CmPropertySetFromData(*this);
}
} // namespace NmToolkit
