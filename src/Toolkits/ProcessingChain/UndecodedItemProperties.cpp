/*
 * Puts one fixed property in front of a shared item's own: the decoder implementation is answered
 * from a member and other names by the item, with HasProperty asking GetProperty so that the two
 * agree.
 */
#include "Toolkits/ProcessingChain/UndecodedItemProperties.h"

#include "Toolkits/Framework/Core/PropertyNames.h"

#include <utility>

namespace NmToolkit
{
CmUndecodedItemProperties::CmUndecodedItemProperties(std::shared_ptr<const ImData> item)
    : m_item(std::move(item))
{
}

bool CmUndecodedItemProperties::HasProperty(const std::string& name) const
{
    return GetProperty(name) != nullptr;
}

ImProperty* CmUndecodedItemProperties::GetProperty(const std::string& name) const
{
    if (name == NmPropertyName::DecoderImplementation)
        return &m_implementation;
    return m_item->GetProperty(name);
}

ImPropertySet* CmUndecodedItemProperties::Clone() const
{
    return new CmUndecodedItemProperties(m_item);
}
} // namespace NmToolkit
