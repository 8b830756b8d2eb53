/*
 * Turns a picture plane by plane through the transpose helper and then adjusts the copied
 * attributes. Cases that cannot be turned directly are first brought into a suitable form and
 * passed to the in-place Execute.
 */
#include "MediaProcessing/Image/ImageRotate90Right.h"

#include "MediaProcessing/Image/ImageBufferHelpers.h"
#include "MediaProcessing/Image/ImageColorFormatConvert.h"
#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"

namespace NmMediaProcessing
{
CmImageRotate90Right::~CmImageRotate90Right() = default;

CmImageRotate90Right* CmImageRotate90Right::Clone() const
{
    return ReleaseClone(std::unique_ptr<CmImageRotate90Right>(new CmImageRotate90Right(*this)));
}

void CmImageRotate90Right::Execute(const CmImage& source, CmImage& destination)
{
    // Allocating the destination below would discard the source pixels if both were the same
    // image.
    if (&source == &destination)
    {
        Execute(destination);
        return;
    }
    const color_format_t format = source.GetColorFormat();
    if (format == YCbCr422_Planar ||
        (format == YCbCr420_Planar && (source.GetWidth() % 2 == 1 || source.GetHeight() % 2 == 1)))
    {
        // The destination holds the converted picture and is then turned in place. Being 4:4:4 by
        // then, it does not enter this branch again.
        CmImageColorFormatConvert(YCbCr444_Planar, source.GetAttributes().m_subColorFormat, 0)
            .Execute(source, destination);
        Execute(destination);
        return;
    }
    if (source.GetAttributes().m_interlacing != Progressive)
        throw NmError::CmIntegrityError(QM_LOCATION, "Cannot rotate interlaced images", 1);
    destination.AllocateWithDefaultAlignment(source.GetHeight(), source.GetWidth(), format);
    for (uint64_t i = 0; i < source.Allocator().GetNumberOfPlanes(); ++i)
        CmImageBufferHelpers::Transpose(source.Allocator().GetPlane(i), destination.Allocator().GetWriteablePlane(i),
                                        true, false);
    destination.CopyAttributes(source);
    // Adjusted only after the copy, which would otherwise overwrite the changes. An aspect factor
    // of 2.0 becomes 0.5.
    CmStandardImageAttributes& attributes = destination.GetAttributes();
    attributes.m_orientation.Rotate(1);
    attributes.m_pixelAspectFactor1 = 1.0 / attributes.m_pixelAspectFactor1;
}
} // namespace NmMediaProcessing
