/*
 * Answers property lookups from an optional owned set, throws for data block requests, and clones
 * by cloning the set.
 */
#include "Toolkits/Framework/DataItems/ToolkitExportData.h"

#include "Toolkits/Framework/Core/ToolkitErrors.h"

namespace NmToolkit
{
CmToolkitExportData::CmToolkitExportData(ImPropertySet* properties)
    : m_properties(properties)
{
}

uint64_t CmToolkitExportData::GetDataSize() const
{
    throw CmNotSupportedError<0>("GetDataSize");
}

const uint8_t* CmToolkitExportData::GetDataPointer() const
{
    throw CmNotSupportedError<0>("GetDataPointer");
}

ImProperty* CmToolkitExportData::GetProperty(const std::string& name) const
{
    return m_properties ? m_properties->GetProperty(name) : nullptr;
}

ImData* CmToolkitExportData::Clone() const
{
    // The new item owns the cloned set; an item without a set gives a clone without one.
    return new CmToolkitExportData(m_properties ? m_properties->Clone() : nullptr);
}
} // namespace NmToolkit
