#pragma once

#include "MediaProcessing/Image/BaseImageTransformation.h"
#include "MediaProcessing/Image/Image.h"
#include "MediaProcessing/Image/ImageResize.h"

#include <cstdint>
#include <memory>

namespace NmMediaProcessing
{
// Scales an image to the largest size that fits a bounding rectangle (or the smallest that
// covers it) while the picture keeps its displayed shape, measured in pixels of a target pixel
// aspect ratio. The inner resize for the last computed size is kept, so a stream of equally
// sized frames allocates nothing after the first.
class CmImageBoundingRectangleResize : public CmBaseImageTransformation<ImImageTransformation>
{
public:
    // Bounds 0 to 32767, 0 meaning no bound, not both 0. Fit mode 0 fits inside the rectangle,
    // 1 fits inside without growing beyond the source, 2 and above covers the rectangle.
    CmImageBoundingRectangleResize(uint64_t width, uint64_t height, uint32_t fitMode, double targetPixelAspectRatio);
    ~CmImageBoundingRectangleResize() override;

    using CmBaseImageTransformation::Execute;
    void Execute(const CmImage& source, CmImage& destination) override;
    CmImageBoundingRectangleResize* Clone() const override;

    uint32_t GetFitMode() const { return m_fitMode; }

private:
    CmImageBoundingRectangleResize(const CmImageBoundingRectangleResize& other);

    void FitSize(const CmImage& source, uint64_t& width, uint64_t& height) const;

    uint64_t m_width;
    uint64_t m_height;
    double m_targetPixelAspectRatio;
    uint32_t m_fitMode;
    uint64_t m_lastWidth = 0;
    uint64_t m_lastHeight = 0;
    std::unique_ptr<CmImageResize> m_resize;
};
} // namespace NmMediaProcessing
