#include "MediaProcessing/Utilities/MotionDetection/DetectorHelpers.h"

#include "MediaProcessing/Image/Image.h"
#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"

#include <string>

namespace NmMediaProcessing
{
namespace
{
bool IsRgb(color_format_t format)
{
    return format == RGB24 || format == BGR24 || format == RGB32 || format == BGR32 || format == RGBA || format == BGRA;
}

bool HasLuma(color_format_t format)
{
    return format == Gray || format == YCbCr420_Planar || format == YCbCr422_Planar || format == YCbCr444_Planar;
}
} // namespace

void CmDetectorHelpers::ValidateImageCompatibility(const CmImage& previous, const CmImage& current)
{
    using NmError::CmIntegrityError;
    const color_format_t format = current.GetColorFormat();
    if (previous.GetColorFormat() != format)
        throw CmIntegrityError(QM_LOCATION, "Image color formats for motion detection must be identical", 3);
    const color_subformat_t subformat = current.GetAttributes().m_subColorFormat;
    if (previous.GetAttributes().m_subColorFormat != subformat)
        throw CmIntegrityError(QM_LOCATION, "Image color sub-formats for motion detection must be identical", 3);
    if (subformat == NotApplicable && !IsRgb(format))
        throw CmIntegrityError(QM_LOCATION, "Color sub-format not specified for greyscale motion detection", 1);
    if (subformat != NotApplicable && !HasLuma(format))
        throw CmIntegrityError(QM_LOCATION,
                               "Color sub-format " + std::to_string(static_cast<uint32_t>(subformat)) +
                                   " not supported for RGB motion detection",
                               1);
    if (previous.GetWidth() != current.GetWidth() || previous.GetHeight() != current.GetHeight())
        throw CmIntegrityError(QM_LOCATION, "Image dimensions for motion detection must be identical", 3);
    // Equality of orientations compares their normal forms.
    if (previous.GetAttributes().m_orientation != current.GetAttributes().m_orientation)
        throw CmIntegrityError(QM_LOCATION, "Image orientation for motion detection must be equivalent", 3);
}
} // namespace NmMediaProcessing
