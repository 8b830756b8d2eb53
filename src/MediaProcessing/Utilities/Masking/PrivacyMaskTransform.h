#pragma once

#include "MediaProcessing/Image/BaseImageTransformation.h"
#include "MediaProcessing/Image/Image.h"
#include "MediaProcessing/Utilities/Masking/PrivacyMaskSettings.h"

#include <cstdint>
#include <vector>

namespace NmMediaProcessing
{
// Applies a privacy mask to a picture in system memory, in place: first the cells of the blurry
// methods are blurred, then those of the solid methods filled with their colour. Cells map onto
// the picture as it is shown (its orientation attribute), scaled to each plane, so that the
// rectangles of neighbouring cells meet without gap or overlap. Only plane 0 is blurred (the
// luma of YCbCr pictures); fills reach every plane in that plane's own layout.
//
// A failure on a picture may leave it partly masked (a blur done before the fill failed); the
// transform stays usable. One thread at a time; Clone for another.
class CmPrivacyMaskTransform : public CmBaseImageTransformation<ImImageTransformation>
{
public:
    // Copies the grid and its rectangles; with removable masks lifted the cells of removable
    // methods are left as they are.
    CmPrivacyMaskTransform(const SmPrivacyMaskSettings& settings, bool removableMasksLifted);
    ~CmPrivacyMaskTransform() override;

    void SetRemovableMasksLifted(bool lifted) { m_removableMasksLifted = lifted; }

    using CmBaseImageTransformation::Execute;
    // A picture without data throws the integrity error code 1 "No valid source image data",
    // even with an empty mask; an empty mask leaves any other picture as it is.
    void Execute(CmImage& image) override;
    CmPrivacyMaskTransform* Clone() const override;

private:
    using MethodPtr = SmPrivacyMaskSettings::MethodPtr;

    // A solid method's colour: given as RGB24, and converted into the format of the pictures
    // filled last.
    struct SmColorEntry
    {
        uint32_t selector;
        CmImage rgbColor;
        CmImage convertedColor;
    };

    void ApplyBlurryMethods(CmImage& image, const std::vector<MethodPtr>& methods);
    void ApplySolidMethods(CmImage& image, const std::vector<MethodPtr>& methods);
    void RefreshColorCache(const CmImage& image);

    SmPrivacyMaskSettings m_settings;
    bool m_removableMasksLifted;
    uint32_t m_cachedColorFormat = RGB24;
    std::vector<SmColorEntry> m_colorCache;
};
} // namespace NmMediaProcessing
