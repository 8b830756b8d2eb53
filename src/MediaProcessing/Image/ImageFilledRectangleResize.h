#pragma once

#include "MediaProcessing/Image/BaseImageTransformation.h"
#include "MediaProcessing/Image/Image.h"
#include "MediaProcessing/Image/ImageBoundingRectangleResize.h"

#include <cstdint>
#include <memory>

namespace NmMediaProcessing
{
// Fits a picture into a rectangle of exactly the given size, keeping its displayed shape, and
// fills the rest with black around it, centred. The picture is first made upright and
// progressive; 4:2:0 and 4:2:2 pictures come out as 4:4:4.
class CmImageFilledRectangleResize : public CmBaseImageTransformation<ImImageTransformation>
{
public:
    // Width and height 1 to 32767; the result gets `pixelAspectRatio` as its pixel aspect.
    // Without enlargement the picture is never scaled beyond its own size.
    CmImageFilledRectangleResize(uint64_t width, uint64_t height, double pixelAspectRatio, bool allowEnlargement);
    ~CmImageFilledRectangleResize() override;

    using CmBaseImageTransformation::Execute;
    void Execute(const CmImage& source, CmImage& destination) override;
    CmImageFilledRectangleResize* Clone() const override;

private:
    CmImageFilledRectangleResize(const CmImageFilledRectangleResize& other);

    uint64_t m_width;
    uint64_t m_height;
    double m_pixelAspectRatio;
    // Its fit mode keeps the enlargement setting: 0 allowed, 1 not.
    std::unique_ptr<CmImageBoundingRectangleResize> m_fit;
};
} // namespace NmMediaProcessing
