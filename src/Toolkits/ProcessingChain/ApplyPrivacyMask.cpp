/*
 * Supplies an image transform with its mask, either one fixed by the settings or the one each item
 * carries. ReadSettings decides which and records it in m_fixedMask, and both Connect and
 * Transform branch on that flag.
 */
#include "Toolkits/ProcessingChain/ApplyPrivacyMask.h"

#include "MediaProcessing/Utilities/Masking/PrivacyMaskSettings.h"
#include "Toolkits/Framework/Core/PrivacyMaskGridText.h"
#include "Toolkits/Framework/Core/PropertyNames.h"

namespace NmToolkit
{
CmApplyPrivacyMask::CmApplyPrivacyMask(std::shared_ptr<NmXerces::CmXmlNodeWrapper> node)
    : CmImageTransform(std::move(node))
{
}

CmApplyPrivacyMask::~CmApplyPrivacyMask() = default;

void CmApplyPrivacyMask::ReadSettings()
{
    CmImageTransform::ReadSettings();
    std::string text;
    m_fixedMask = TryGetSetting("mask", text);
    if (!m_fixedMask)
        return;
    // A text that cannot be read throws here, so Connect fails before the input is asked for
    // anything.
    const NmMediaProcessing::CmPrivacyMaskGridDefinition grid = ParsePrivacyMaskGridConfiguration(text);
    m_applier.SetTransformation(std::make_unique<NmMediaProcessing::CmPrivacyMaskTransform>(
        NmMediaProcessing::SmPrivacyMaskSettings(grid), m_applier.AreRemovableMasksLifted()));
}

void CmApplyPrivacyMask::Transform(ImData* input, ImData*& output)
{
    // Comes before the base transform, so that a picture is masked with its own mask and not with
    // that of the picture before.
    if (!m_fixedMask && input != nullptr)
        m_applier.Update(*input);
    CmImageTransform::Transform(input, output);
}

NmMediaProcessing::ImImageTransformation* CmApplyPrivacyMask::GetTransformation()
{
    return m_applier.GetTransformation();
}

void CmApplyPrivacyMask::Connect(const property_names_t& requested, property_names_t& supported, int64_t timeout)
{
    // Read first, as the setting decides whether the input is asked for masks.
    ReadSettings();
    if (m_fixedMask)
    {
        CmImageTransform::Connect(requested, supported, timeout);
        return;
    }
    // The mask is consumed here: asked for whether or not the caller wants it, and never passed on.
    property_names_t withMask = requested;
    withMask.insert(NmPropertyName::PrivacyMask);
    CmImageTransform::Connect(withMask, supported, timeout);
    RemoveNegotiatedProperty(NmPropertyName::PrivacyMask);
    supported.erase(NmPropertyName::PrivacyMask);
}
} // namespace NmToolkit
