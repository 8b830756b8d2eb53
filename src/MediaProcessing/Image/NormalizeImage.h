#pragma once

#include "MediaProcessing/Image/BaseImageTransformation.h"
#include "MediaProcessing/Image/Image.h"

#include <memory>

namespace NmMediaProcessing
{
// Brings a decoded picture into shape for showing, analysing or exporting: progressive (by its
// deinterlacer), in the target orientation (CmNormalizeImageOrientation) and, with aspect
// correction, resized so that its pixels are about square: a first pixel aspect factor f >= 1
// widens the picture by f, one below 1 makes it taller by 1 / f.
class CmNormalizeImage : public CmBaseImageTransformation<ImImageTransformation>
{
public:
    // Deinterlaces with a CmImageDeinterlace whose field scaling by aspect is correctPixelAspect.
    CmNormalizeImage(bool correctPixelAspect, const SmImageOrientation& targetOrientation);
    // Deinterlaces with a clone of `deinterlacer`.
    CmNormalizeImage(bool correctPixelAspect, const SmImageOrientation& targetOrientation,
                     const ImImageTransformation& deinterlacer);
    ~CmNormalizeImage() override;

    void Execute(CmImage& image) override;
    void Execute(const CmImage& source, CmImage& destination) override;
    CmNormalizeImage* Clone() const override;

private:
    CmNormalizeImage(const CmNormalizeImage& other);

    // The resize that corrects the aspect of `image`, or none.
    std::unique_ptr<ImImageTransformation> AspectCorrection(const CmImage& image) const;
    void CorrectAspect(CmImage& image) const;

    SmImageOrientation m_targetOrientation;
    bool m_correctPixelAspect;
    std::unique_ptr<ImImageTransformation> m_deinterlacer;
};
} // namespace NmMediaProcessing
