/*
 * Scales a picture with m_fit until it fits the rectangle, then lays it on a black canvas of the
 * exact size. The canvas is made in the fitted picture's format after that has been normalised and
 * brought to full chroma resolution, so that plane i of one matches plane i of the other. A fit
 * that already fills the rectangle, and an empty picture, skip the canvas.
 */
#include "MediaProcessing/Image/ImageFilledRectangleResize.h"

#include "MediaProcessing/Image/ImageBufferHelpers.h"
#include "MediaProcessing/Image/ImageColorFormatConvert.h"
#include "MediaProcessing/Image/ImageResize.h"
#include "MediaProcessing/Image/NormalizeImage.h"
#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"

#include <algorithm>

namespace NmMediaProcessing
{
using NmError::CmIntegrityError;

CmImageFilledRectangleResize::CmImageFilledRectangleResize(uint64_t width, uint64_t height, double pixelAspectRatio,
                                                           bool allowEnlargement)
    : m_width(width)
    , m_height(height)
    , m_pixelAspectRatio(pixelAspectRatio)
    , m_fit(std::make_unique<CmImageBoundingRectangleResize>(width, height, allowEnlargement ? 0 : 1, pixelAspectRatio))
{
    if (width == 0)
        throw CmIntegrityError(QM_LOCATION, "Bounding rectangle width out of range", 2);
    if (height == 0)
        throw CmIntegrityError(QM_LOCATION, "Bounding rectangle height out of range", 2);
}

// m_fit cannot be copied as a pointer, so it is built again from the settings; fit mode 0 stands
// for allowed enlargement.
CmImageFilledRectangleResize::CmImageFilledRectangleResize(const CmImageFilledRectangleResize& other)
    : CmImageFilledRectangleResize(other.m_width, other.m_height, other.m_pixelAspectRatio,
                                   other.m_fit->GetFitMode() == 0)
{
}

CmImageFilledRectangleResize::~CmImageFilledRectangleResize() = default;

CmImageFilledRectangleResize* CmImageFilledRectangleResize::Clone() const
{
    return ReleaseClone(std::unique_ptr<CmImageFilledRectangleResize>(new CmImageFilledRectangleResize(*this)));
}

void CmImageFilledRectangleResize::Execute(const CmImage& source, CmImage& destination)
{
    CmImage fitted;
    m_fit->Execute(source, fitted);
    // This way out also skips the normalising and the 4:4:4 conversion below.
    if (!fitted.IsValid() || (fitted.GetWidth() == m_width && fitted.GetHeight() == m_height))
    {
        destination = fitted;
        destination.GetAttributes().m_pixelAspectFactor1 = m_pixelAspectRatio;
        return;
    }
    // No aspect correction here: it would change the size that m_fit has just chosen.
    CmNormalizeImage(false, SmImageOrientation()).Execute(fitted);

    // Every plane at full resolution, so that one offset places them all.
    color_subformat_t fillSubFormat = fitted.GetAttributes().m_subColorFormat;
    const color_format_t format = fitted.GetColorFormat();
    if (format == YCbCr420_Planar || format == YCbCr422_Planar)
    {
        const color_subformat_t own = source.GetAttributes().m_subColorFormat;
        fillSubFormat = own == NotApplicable ? BT601 : own;
        CmImageColorFormatConvert(YCbCr444_Planar, fillSubFormat, 0).Execute(fitted);
    }
    const color_format_t fillFormat = fitted.GetColorFormat();

    // Black of the fill format: one gray pixel of black in its range, converted and spread.
    destination.AllocateWithDefaultAlignment(1, 1, Gray);
    // A fill without a subformat, such as RGB, gets a gray pixel labelled BT601 with the value 0,
    // which is below that range's black of 16 and so cannot come out brighter than black.
    destination.GetAttributes().m_subColorFormat = fillSubFormat == NotApplicable ? BT601 : fillSubFormat;
    destination.Allocator().GetWriteablePlane(0).GetData()[0] = fillSubFormat == BT601 ? 16 : 0;
    CmImageColorFormatConvert(fillFormat, fillSubFormat, 0).Execute(destination);
    destination.CopyAttributes(fitted);
    // Stretching one pixel gives every plane an even colour without knowing the format's layout.
    CmImageResize(m_width, m_height, true, true).Execute(destination);

    // Centred. A picture that normalising made larger than the rectangle (turned, or a single
    // field doubled) is cut to it: the canvas is never written outside its planes.
    const uint64_t width = std::min(fitted.GetWidth(), m_width);
    const uint64_t height = std::min(fitted.GetHeight(), m_height);
    const uint64_t x0 = (m_width - width) / 2;
    // An odd rest goes below and to the right: 56 rows in 75 leave 19, 9 above and 10 below.
    const uint64_t y0 = (m_height - height) / 2;
    for (uint64_t i = 0; i < fitted.Allocator().GetNumberOfPlanes(); ++i)
    {
        const auto& plane = fitted.Allocator().GetPlane(i);
        const auto& canvas = destination.Allocator().GetWriteablePlane(i);
        // A picture that is too large keeps its top left part.
        CmImageBufferHelpers::CopyPlaneContents(
            CmImageBufferHelpers::GetCroppedPlane(plane,
                                                  IppiRect{0, 0, static_cast<int>(width), static_cast<int>(height)}),
            CmImageBufferHelpers::GetCroppedPlane(canvas, IppiRect{static_cast<int>(x0), static_cast<int>(y0),
                                                                   static_cast<int>(width), static_cast<int>(height)}));
    }
    // Set last, since the attributes copied from the fitted picture brought their own factor.
    destination.GetAttributes().m_pixelAspectFactor1 = m_pixelAspectRatio;
}
} // namespace NmMediaProcessing
