#pragma once

#include "MediaProcessing/Utilities/Masking/PrivacyMaskTransform.h"
#include "Toolkits/Framework/Core/Data.h"
#include "Toolkits/Framework/Core/PrivacyMaskProperty.h"

#include <cstdint>
#include <memory>

namespace NmToolkit
{
// Keeps a privacy-mask transformation in step with the mask the items of a stream carry: built
// at the first masked item, kept while the mask's identifier stays the same, rebuilt when another
// mask arrives and dropped at the first item without one. Chain elements that decode or change
// pictures hold one each; the owner alone reads the enabled flag. One thread at a time.
class CmStandAloneAPM
{
public:
    explicit CmStandAloneAPM(bool enabled);
    virtual ~CmStandAloneAPM();
    CmStandAloneAPM(const CmStandAloneAPM&) = delete;
    CmStandAloneAPM& operator=(const CmStandAloneAPM&) = delete;

    // A failure to build the new transformation passes out and keeps the previous one.
    void Update(const ImPrivacyMaskProperty* property);
    // The item's "Privacy_Mask" property, none when it has none.
    void Update(const ImData& item);

    void SetEnabled(bool enabled) { m_enabled = enabled; }
    bool IsEnabled() const { return m_enabled; }
    // Also for the current transformation, if any.
    void SetRemovableMasksLifted(bool lifted);
    bool AreRemovableMasksLifted() const { return m_removableMasksLifted; }

    // Null without a mask; the applier keeps ownership.
    NmMediaProcessing::CmPrivacyMaskTransform* GetTransformation() const { return m_transformation.get(); }
    // A transformation made by the owner (a fixed mask); the next masked item rebuilds.
    void SetTransformation(std::unique_ptr<NmMediaProcessing::CmPrivacyMaskTransform> transformation);

private:
    uint64_t m_maskIdentifier = CmPrivacyMaskProperty::NoIdentifier;
    std::unique_ptr<NmMediaProcessing::CmPrivacyMaskTransform> m_transformation;
    bool m_removableMasksLifted = false;
    bool m_enabled;
};
} // namespace NmToolkit
