#pragma once

#include "MediaProcessing/Image/BaseImageTransformation.h"
#include "MediaProcessing/Image/Image.h"

namespace NmMediaProcessing
{
// Turns the rows of an image upside down and records it in the orientation (Flip), so the
// orientation keeps telling how the stored pixels relate to the shown picture. A 4:2:0 picture
// of odd height has a last chroma row for one luma row, which would land on the wrong row: it is
// flipped as 4:2:2, and the result stays 4:2:2.
class CmImageFlipVertically : public CmBaseImageTransformation<ImImageTransformation>
{
public:
    CmImageFlipVertically() = default;
    ~CmImageFlipVertically() override;

    void Execute(CmImage& image) override;
    void Execute(const CmImage& source, CmImage& destination) override;
    CmImageFlipVertically* Clone() const override;

private:
    CmImageFlipVertically(const CmImageFlipVertically& other) = default;
};

// Reverses the pixels of each row and records it in the orientation (Mirror). A 4:2:0 or 4:2:2
// picture of odd width is mirrored as 4:4:4, and the result stays 4:4:4.
class CmImageFlipHorizontally : public CmBaseImageTransformation<ImImageTransformation>
{
public:
    CmImageFlipHorizontally() = default;
    ~CmImageFlipHorizontally() override;

    void Execute(CmImage& image) override;
    void Execute(const CmImage& source, CmImage& destination) override;
    CmImageFlipHorizontally* Clone() const override;

private:
    CmImageFlipHorizontally(const CmImageFlipHorizontally& other) = default;
};
} // namespace NmMediaProcessing
