#pragma once

#include "Toolkits/Framework/Core/PropertySet.h"

namespace NmToolkit
{
// An owning set that can tell whether anything was added to it.
class CmExtendedPropertySet : public CmPropertySet
{
public:
    CmExtendedPropertySet() = default;

    // A plain CmPropertySet copy.
    ImPropertySet* Clone() const override { return new CmPropertySet(*this); }
    // Whether the set holds no entry.
    virtual bool IsEmpty() const { return HoldsNoEntries(); }
};
} // namespace NmToolkit
