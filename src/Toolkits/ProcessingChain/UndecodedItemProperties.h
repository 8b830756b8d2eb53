#pragma once

#include "Toolkits/Framework/Core/Data.h"
#include "Toolkits/Framework/Core/PropertySet.h"
#include "Toolkits/Framework/Core/StringProperty.h"

#include <memory>
#include <string>

namespace NmToolkit
{
// The properties of an item that went on undecoded: "Decoder_Implementation" is "none", whatever
// the item says, and every other name is answered by the item. The item is shared, not copied:
// an item does not change once made. Read-only, like the item.
class CmUndecodedItemProperties final : public ImPropertySet
{
public:
    // `item` must not be null.
    explicit CmUndecodedItemProperties(std::shared_ptr<const ImData> item);

    bool HasProperty(const std::string& name) const override;
    ImProperty* GetProperty(const std::string& name) const override;
    // Shares the item.
    ImPropertySet* Clone() const override;

private:
    std::shared_ptr<const ImData> m_item;
    // Handed out as ImProperty*, which the interface does not make const; no one changes it.
    mutable CmStringProperty m_implementation{"none"};
};
} // namespace NmToolkit
