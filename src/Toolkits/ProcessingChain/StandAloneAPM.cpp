/*
 * Caches one privacy-mask transformation together with the identifier of the mask it was built
 * from. Update compares the identifier of each incoming mask with the stored one and rebuilds only
 * on a difference, carrying the lifted state over into the new transformation.
 */
#include "Toolkits/ProcessingChain/StandAloneAPM.h"

#include "MediaProcessing/Utilities/Masking/PrivacyMaskSettings.h"
#include "Toolkits/Framework/Core/PrivacyMask.h"

namespace NmToolkit
{
CmStandAloneAPM::CmStandAloneAPM(bool enabled)
    : m_enabled(enabled)
{
}

CmStandAloneAPM::~CmStandAloneAPM() = default;

void CmStandAloneAPM::Update(const ImPrivacyMaskProperty* property)
{
    if (property == nullptr)
    {
        if (m_transformation)
            SetTransformation(nullptr);
        return;
    }
    const uint64_t identifier = property->GetMaskIdentifier();
    // Masks without an identifier cannot be told apart, so they are rebuilt at each call.
    if (identifier == m_maskIdentifier && identifier != CmPrivacyMaskProperty::NoIdentifier)
        return;
    const auto grid = GetPrivacyMaskGridDefinition(property);
    auto transformation = std::make_unique<NmMediaProcessing::CmPrivacyMaskTransform>(
        NmMediaProcessing::SmPrivacyMaskSettings(*grid), m_removableMasksLifted);
    // Both members change only once the construction has succeeded, so transformation and
    // identifier keep matching if it throws.
    m_transformation = std::move(transformation);
    m_maskIdentifier = identifier;
}

void CmStandAloneAPM::Update(const ImData& item)
{
    Update(GetPrivacyMaskProperty(item));
}

void CmStandAloneAPM::SetRemovableMasksLifted(bool lifted)
{
    m_removableMasksLifted = lifted;
    if (m_transformation)
        m_transformation->SetRemovableMasksLifted(lifted);
}

void CmStandAloneAPM::SetTransformation(std::unique_ptr<NmMediaProcessing::CmPrivacyMaskTransform> transformation)
{
    m_transformation = std::move(transformation);
    m_maskIdentifier = CmPrivacyMaskProperty::NoIdentifier;
}
} // namespace NmToolkit
