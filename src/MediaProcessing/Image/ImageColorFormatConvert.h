#pragma once

#include "MediaProcessing/Image/BaseImageTransformation.h"
#include "MediaProcessing/Image/Image.h"

#include <cstdint>

namespace NmMediaProcessing
{
// Brings an image into a colour format, sub-colour format and row alignment: within the RGB
// formats, within the YCbCr formats and gray (layout, chroma subsampling, range), between the two
// families for every size, and from NV12 to 4:2:0. Interleaved fields are resampled field by
// field where chroma rows change. The destination is allocated with rows rounded up to the row
// alignment (0: the allocator's default). Failures throw the integrity error with code 0 and
// leave the source unchanged; a failing in-place conversion leaves the image unchanged.
class CmImageColorFormatConvert : public CmBaseImageTransformation<ImImageTransformation>
{
public:
    // A YCbCr or gray target with sub-colour format 0 gets BT601 (not given: sources keep their
    // own within the YCbCr formats); any other target gets 0. The format is not checked here.
    CmImageColorFormatConvert(uint32_t colorFormat, uint32_t subColorFormat, uint64_t rowAlignment);
    // As above with sub-colour format 0.
    CmImageColorFormatConvert(uint32_t colorFormat, uint64_t rowAlignment);
    ~CmImageColorFormatConvert() override;

    void Execute(CmImage& image) override;
    void Execute(const CmImage& source, CmImage& destination) override;
    CmImageColorFormatConvert* Clone() const override;

private:
    CmImageColorFormatConvert(const CmImageColorFormatConvert& other) = default;

    void PerformConversionRGB(const CmImage& source, CmImage& destination);
    void PerformConversionYCbCr(const CmImage& source, CmImage& destination);
    void PerformConversionRGBToYCbCr(const CmImage& source, CmImage& destination);
    void PerformConversionYCbCrToRGB(const CmImage& source, CmImage& destination);

    void ConvertNV12(const CmImage& source, CmImage& destination);
    void ConvertSubColorFormat(CmImage& image);
    // Whether going from `current` to the target's sub-colour format is a change of range alone.
    bool IsRangeStep(uint32_t current) const;
    // The range change of `source` into `destination`, which may be `source` itself.
    void ChangeRange(const CmImage& source, CmImage& destination);
    // 4:2:0 and 4:2:2 both ways, field-aware for interleaved fields, rows of 4k + 3 padded.
    void ConvertChromaRows(const CmImage& source, CmImage& destination);
    void ConvertChromaRowsOnce(const CmImage& source, CmImage& destination);
    void ResampleChroma(const CmImage& source, CmImage& destination);
    // Through a temporary made by a converter to `format`, then this converter from it.
    void Via(uint32_t format, uint32_t subColorFormat, uint64_t rowAlignment, const CmImage& source,
             CmImage& destination);

    bool HasAlignedRows(const CmImage& image) const;
    uint8_t* Work(uint64_t size) { return GetWorkBuffer(size); }

    uint32_t m_colorFormat;
    uint32_t m_subColorFormat;
    uint64_t m_rowAlignment;
    bool m_subColorFormatGiven;
};
} // namespace NmMediaProcessing
