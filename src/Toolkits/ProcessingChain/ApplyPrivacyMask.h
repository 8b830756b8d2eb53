#pragma once

#include "Toolkits/ProcessingChain/ImageTransform.h"
#include "Toolkits/ProcessingChain/StandAloneAPM.h"

namespace NmToolkit
{
// "apply_privacy_mask": blanks or blurs the masked cells of every picture that passes, with the
// mask each item carries or, given a "mask" setting ("columns x rows;row;row...", cells "0" or
// "1"), with that mask in solid black whatever the items carry. With the items' masks the
// element asks its input for "Privacy_Mask" and hides it from the elements and callers after it.
// The masks are followed even while "enable" is off, so that turning it on masks at once.
class CmApplyPrivacyMask : public CmImageTransform
{
public:
    explicit CmApplyPrivacyMask(std::shared_ptr<NmXerces::CmXmlNodeWrapper> node);
    ~CmApplyPrivacyMask() override;

    // Errors of the mask text and of building its transformation pass out.
    void ReadSettings() override;
    void Transform(ImData* input, ImData*& output) override;
    NmMediaProcessing::ImImageTransformation* GetTransformation() override;
    void Connect(const property_names_t& requested, property_names_t& supported, int64_t timeout) override;
    using CmImageTransform::Connect;

private:
    bool m_fixedMask = false;
    CmStandAloneAPM m_applier{true};
};
} // namespace NmToolkit
