#pragma once

#include "MediaProcessing/Utilities/Masking/PrivacyMaskGridDefinition.h"
#include "Toolkits/Framework/Core/Data.h"
#include "Toolkits/Framework/Core/PrivacyMaskProperty.h"

#include <memory>

// Reading the privacy mask of an item. A property of another type where a privacy mask is
// expected fails with CmInvalidArgumentError<0> ("Privacy mask must be of type
// ImPrivacyMaskProperty").
namespace NmToolkit
{
// The property as a privacy mask; null stays null.
const ImPrivacyMaskProperty* CastToPrivacyMaskProperty(const ImProperty* property);
// The item's "Privacy_Mask" property, or null when it has none.
const ImPrivacyMaskProperty* GetPrivacyMaskProperty(const ImData& data);
// The mask as a grid of its own: empty for a null property, a copy of the grid a
// CmPrivacyMaskProperty holds, otherwise one built by CreatePrivacyMaskGridDefinition.
std::shared_ptr<NmMediaProcessing::CmPrivacyMaskGridDefinition> GetPrivacyMaskGridDefinition(
    const ImProperty* property);
// Builds a square grid of the property's supported size through the interface alone, cell by
// cell, row by row. Each distinct cell description becomes one method, with selectors counted
// from 1 in the order of first appearance; a 256th description fails with the grid's own
// std::invalid_argument, an unknown cell type with std::logic_error. Null gives null.
std::unique_ptr<NmMediaProcessing::CmPrivacyMaskGridDefinition> CreatePrivacyMaskGridDefinition(
    const ImPrivacyMaskProperty* property);
} // namespace NmToolkit
