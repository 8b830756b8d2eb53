#pragma once

#include "MediaProcessing/Image/BaseImageTransformation.h"
#include "MediaProcessing/Image/Image.h"

#include <cstdint>

namespace NmMediaProcessing
{
// Deinterlacing that weaves two fields (CmImageDeinterlace) and then filters the combing out of
// the frame where the fields disagree by more than a threshold (ippiDeinterlaceFilterCAVT_8u_C1R).
// The filter works on whole-height chroma: woven pictures other than gray, 4:2:2 and 4:4:4 become
// 4:2:2. Where the filter reports anything but success, the woven picture is the result. Other
// pictures are handled as CmImageDeinterlace handles them.
class CmImageDeinterlaceCAVT : public CmBaseImageTransformation<ImImageTransformation>
{
public:
    // Only the low 16 bits of the threshold are used.
    CmImageDeinterlaceCAVT(bool fieldScalingByAspect, uint32_t threshold);
    ~CmImageDeinterlaceCAVT() override;

    void Execute(CmImage& image) override;
    void Execute(const CmImage& source, CmImage& destination) override;
    CmImageDeinterlaceCAVT* Clone() const override;

private:
    CmImageDeinterlaceCAVT(const CmImageDeinterlaceCAVT& other) = default;

    bool m_fieldScalingByAspect;
    uint32_t m_threshold;
};
} // namespace NmMediaProcessing
