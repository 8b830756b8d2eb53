#pragma once

#include "MediaProcessing/Image/BaseImageTransformation.h"
#include "MediaProcessing/Image/Image.h"

namespace NmMediaProcessing
{
// Removes impulse noise with the median of each sample and its four direct neighbours; the
// outermost pixels keep their values. 4:2:0 and 4:2:2 pictures are filtered as 4:4:4, and the
// result stays 4:4:4. An image without pixels passes unchanged.
class CmMedianFilter : public CmBaseImageTransformation<ImImageTransformation>
{
public:
    CmMedianFilter() = default;
    ~CmMedianFilter() override;

    using CmBaseImageTransformation::Execute;
    void Execute(const CmImage& source, CmImage& destination) override;
    CmMedianFilter* Clone() const override;

private:
    CmMedianFilter(const CmMedianFilter& other) = default;
};

// Smooths noise adaptively over 3 x 3 neighbourhoods (flat areas more than edges); the outermost
// pixels keep their values. Gray and YCbCr pictures are filtered as RGB32, and the result stays
// RGB32. An image without pixels passes unchanged.
class CmWienerFilter : public CmBaseImageTransformation<ImImageTransformation>
{
public:
    CmWienerFilter() = default;
    ~CmWienerFilter() override;

    using CmBaseImageTransformation::Execute;
    void Execute(const CmImage& source, CmImage& destination) override;
    CmWienerFilter* Clone() const override;

private:
    CmWienerFilter(const CmWienerFilter& other) = default;
};
} // namespace NmMediaProcessing
