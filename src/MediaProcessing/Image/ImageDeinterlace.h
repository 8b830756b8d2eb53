#pragma once

#include "MediaProcessing/Image/BaseImageTransformation.h"
#include "MediaProcessing/Image/Image.h"

namespace NmMediaProcessing
{
// Makes a picture progressive. Interleaved fields are only relabelled (a 4:2:0 picture becomes
// 4:2:2, whose chroma rows do not mix the fields; other pictures keep their pixels, shared with
// the source); fields stored one above the other are woven row by row; a picture of one field
// is brought to frame height by scaling its pixels to double height, or, with field scaling by
// aspect, by halving its first pixel aspect factor so that a later aspect correction doubles it.
class CmImageDeinterlace : public CmBaseImageTransformation<ImImageTransformation>
{
public:
    explicit CmImageDeinterlace(bool fieldScalingByAspect);
    ~CmImageDeinterlace() override;

    // Both throw "Unknown interlacing format" for interlacing values above 6.
    void Execute(CmImage& image) override;
    void Execute(const CmImage& source, CmImage& destination) override;
    CmImageDeinterlace* Clone() const override;

private:
    CmImageDeinterlace(const CmImageDeinterlace& other) = default;

    void Weave(const CmImage& source, CmImage& destination);

    bool m_fieldScalingByAspect;
};
} // namespace NmMediaProcessing
