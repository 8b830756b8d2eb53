/*
 * Weaves the two fields of a picture into a frame with CmImageDeinterlace and runs an IPP
 * deinterlacing filter over the planes one by one; pictures without two fields go to
 * CmImageDeinterlace alone. The woven frame stays unchanged through the plane loop, since it is
 * both the filter's input and the fallback. The only settings are the two constructor arguments,
 * so a clone is a plain member copy.
 */
#include "MediaProcessing/Image/ImageDeinterlaceCAVT.h"

#include "MediaProcessing/Image/ImageBufferHelpersDetail.h"
#include "MediaProcessing/Image/ImageColorFormatConvert.h"
#include "MediaProcessing/Image/ImageDeinterlace.h"
#include "Platform/Ipp/IppiDeinterlace.h"

namespace NmMediaProcessing
{
namespace
{
bool HasTwoFields(interlacing_t interlacing)
{
    // Relies on the enumerators of the two-field layouts lying next to each other; a new value
    // between them would count as two fields.
    return interlacing >= TwoFieldsInterleavedTopFirst && interlacing <= TwoFieldsSeparateBottomFirst;
}
} // namespace

CmImageDeinterlaceCAVT::CmImageDeinterlaceCAVT(bool fieldScalingByAspect, uint32_t threshold)
    : m_fieldScalingByAspect(fieldScalingByAspect)
    , m_threshold(threshold)
{
}

CmImageDeinterlaceCAVT::~CmImageDeinterlaceCAVT() = default;

CmImageDeinterlaceCAVT* CmImageDeinterlaceCAVT::Clone() const
{
    return ReleaseClone(std::unique_ptr<CmImageDeinterlaceCAVT>(new CmImageDeinterlaceCAVT(*this)));
}

void CmImageDeinterlaceCAVT::Execute(CmImage& image)
{
    if (HasTwoFields(image.GetAttributes().m_interlacing))
        CmBaseImageTransformation::Execute(image);
    else
        CmImageDeinterlace(m_fieldScalingByAspect).Execute(image);
}

void CmImageDeinterlaceCAVT::Execute(const CmImage& source, CmImage& destination)
{
    if (&source == &destination)
    {
        Execute(destination);
        return;
    }
    if (!HasTwoFields(source.GetAttributes().m_interlacing))
    {
        CmImageDeinterlace(m_fieldScalingByAspect).Execute(source, destination);
        return;
    }
    CmImage woven;
    CmImageDeinterlace(m_fieldScalingByAspect).Execute(source, woven);
    const color_format_t format = woven.GetColorFormat();
    if (format != Gray && format != YCbCr422_Planar && format != YCbCr444_Planar)
        CmImageColorFormatConvert(YCbCr422_Planar, woven.GetAttributes().m_subColorFormat, 0).Execute(woven);
    destination.AllocateWithDefaultAlignment(woven.GetWidth(), woven.GetHeight(), woven.GetColorFormat());
    const Ipp16u threshold = static_cast<Ipp16u>(m_threshold & 0xFFFF);
    for (uint64_t i = 0; i < woven.Allocator().GetNumberOfPlanes(); ++i)
    {
        const auto& from = woven.Allocator().GetPlane(i);
        // Fetched anew for each plane, because the fallback below may have replaced the
        // destination's picture.
        const auto& to = destination.Allocator().GetWriteablePlane(i);
        const IppStatus status =
            ippiDeinterlaceFilterCAVT_8u_C1R(from.GetData(), NmHelperDetail::Step(from), to.GetData(),
                                             NmHelperDetail::Step(to), threshold, NmHelperDetail::PixelSize(from));
        // Not an error: the woven picture stands in, and later planes are filtered into it.
        if (status != ippStsNoErr)
            destination = woven;
    }
    // The woven attributes already say Progressive; those of the source would label the frame as
    // interlaced again.
    destination.CopyAttributes(woven);
}
} // namespace NmMediaProcessing
