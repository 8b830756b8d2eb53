#pragma once

#include "MediaProcessing/Image/BaseImageTransformation.h"
#include "MediaProcessing/Image/Image.h"

#include <cstdint>

namespace NmMediaProcessing
{
// Scales an image to a fixed size, plane by plane. The flags choose the interpolation: prefer
// speed takes the nearest pixel; prefer quality averages the covered area when both sides
// shrink and interpolates with Lanczos otherwise, and resamples 4:2:0 and 4:2:2 pictures of odd
// size at full chroma (the result is then 4:4:4); neither flag interpolates linearly. Pictures
// with interleaved fields may only change their width.
class CmImageResize : public CmBaseImageTransformation<ImImageTransformation>
{
public:
    // Width and height 1 to 32767. keepPixelAspectRatio false corrects the pixel aspect ratio of
    // the result so that the picture keeps its displayed shape; allowEnlargement false leaves
    // pictures whose area is smaller than the target's at their size.
    CmImageResize(uint64_t width, uint64_t height, bool keepPixelAspectRatio, bool allowEnlargement);
    ~CmImageResize() override;

    // Nothing when the image already has the target size.
    void Execute(CmImage& image) override;
    void Execute(const CmImage& source, CmImage& destination) override;
    CmImageResize* Clone() const override;

private:
    CmImageResize(const CmImageResize& other) = default;

    int Interpolation(uint64_t width, uint64_t height, const CmImage& source) const;

    uint64_t m_width;
    uint64_t m_height;
    bool m_keepPixelAspectRatio;
    bool m_allowEnlargement;
};
} // namespace NmMediaProcessing
