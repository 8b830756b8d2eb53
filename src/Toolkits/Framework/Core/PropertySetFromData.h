#pragma once

#include "Toolkits/Framework/Core/Data.h"
#include "Toolkits/Framework/Core/PropertySet.h"

#include <memory>

namespace NmToolkit
{
// The properties of a data item, with entries of its own behind them: a lookup asks the item
// first and falls back to the set's own entries, so the item wins when both hold a name.
// Without an item it is a plain set.
class CmPropertySetFromData : public CmPropertySet
{
public:
    // Takes `data` over; may be null.
    explicit CmPropertySetFromData(ImData* data);
    CmPropertySetFromData& operator=(const CmPropertySetFromData&) = delete;

    bool HasProperty(const std::string& name) const override;
    ImProperty* GetProperty(const std::string& name) const override;
    // A clone of the item and of the set's own entries: properties added to the set (the
    // unsplit block kept for signing among them) survive the clones that chain steps make.
    ImPropertySet* Clone() const override;

private:
    CmPropertySetFromData(const CmPropertySetFromData& other);

    std::unique_ptr<ImData> m_data;
};
} // namespace NmToolkit
