#pragma once

#include "MediaProcessing/Image/BaseImageTransformation.h"
#include "MediaProcessing/Image/Image.h"

#include <cstdint>

namespace NmMediaProcessing
{
// Cuts a rectangle out of an image. Pictures held by reference-counting allocators share their
// pixels with the result; others are copied. A 4:2:2 picture cut at an odd left edge, or a 4:2:0
// one at an odd left or top edge, has no chroma sample at its new origin: it becomes 4:4:4
// first, and the result stays 4:4:4. A display size larger than the cut is clipped to it.
class CmImageCrop : public CmBaseImageTransformation<ImImageTransformation>
{
public:
    // Width and height 1 to 32767; the rectangle is checked against the planes when it is cut.
    CmImageCrop(uint64_t left, uint64_t top, uint64_t width, uint64_t height);
    ~CmImageCrop() override;

    void Execute(CmImage& image) override;
    void Execute(const CmImage& source, CmImage& destination) override;
    CmImageCrop* Clone() const override;

private:
    CmImageCrop(const CmImageCrop& other) = default;

    bool IsWhole(const CmImage& image) const;
    bool NeedsFullChroma(const CmImage& image) const;
    void ClipDisplaySize(CmImage& image) const;

    uint64_t m_left;
    uint64_t m_top;
    uint64_t m_width;
    uint64_t m_height;
};
} // namespace NmMediaProcessing
