#pragma once

#include "MediaProcessing/Image/BaseImageTransformation.h"
#include "MediaProcessing/Image/Image.h"

namespace NmMediaProcessing
{
// Turns an image a quarter turn clockwise: source pixel (x, y) lands at (height - 1 - y, x).
// The orientation gains a quarter turn and the first pixel aspect factor is inverted. A 4:2:2
// picture, whose chroma would turn into half height, and a 4:2:0 picture of odd size are turned
// as 4:4:4, and the result stays 4:4:4. Pictures with fields cannot be turned.
class CmImageRotate90Right : public CmBaseImageTransformation<ImImageTransformation>
{
public:
    CmImageRotate90Right() = default;
    ~CmImageRotate90Right() override;

    using CmBaseImageTransformation::Execute;
    void Execute(const CmImage& source, CmImage& destination) override;
    CmImageRotate90Right* Clone() const override;

private:
    CmImageRotate90Right(const CmImageRotate90Right& other) = default;
};
} // namespace NmMediaProcessing
