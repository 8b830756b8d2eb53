#include "MediaProcessing/Image/ColorFormatGroups.h"
#include "MediaProcessing/Image/ImageBufferHelpersDetail.h"
#include "MediaProcessing/Image/StaticImageAllocator.h"
#include "MediaProcessing/Video/DxSurface/DxSurface.h"
#include "Platform/Ipp/IppColorRoundTrip.h"

namespace NmMediaProcessing
{
using NmPlatform::CmComPtr;

CmImage CmDxSurface::CopyThroughImage(const CmImage& image)
{
    const uint64_t width = m_description->Width;
    const uint64_t height = m_description->Height;
    // In one pass only where the two calls would convert straight between the picture and the
    // texture's rows with the BT.601 4:2:0 primitives over whole blocks: no shadow to resize
    // through, no field-wise detour, no odd edge. The pass never reads the packed pixels back,
    // so the texture need not hold them: writing 4 bytes a pixel costs more than both
    // conversions.
    const bool onePass = image.IsValid() && image.GetColorFormat() == YCbCr420_Planar &&
                         image.GetAttributes().m_subColorFormat == BT601 &&
                         !NmColorFormatGroups::IsInterleaved(image.GetAttributes().m_interlacing) &&
                         image.GetWidth() == width && image.GetHeight() == height && width % 2 == 0 &&
                         height % 2 == 0 && !m_imageShadow.IsValid() && m_texture != nullptr && !IsMapped() &&
                         DXGIFormat() == DXGI_FORMAT_B8G8R8A8_UNORM;
    CmComPtr<ImDirectUpload> direct;
    if (!onePass || FAILED(m_device->m_context.As(direct)))
    {
        CopyFromImage(image);
        return CopyToImage(true);
    }
    CmImage result;
    // Under the texture's locks, as the two calls would read and write it.
    const auto through = [&](uint8_t* rows, UINT rowPitch)
    {
        result.Allocate(width, height, YCbCr420_Planar, 0);
        const ImImageMemoryAllocation& from = image.Allocator();
        ImImageMemoryAllocation& to = result.Allocator();
        const Ipp8u* src[3];
        int srcSteps[3];
        Ipp8u* dst[3];
        int dstSteps[3];
        for (uint64_t i = 0; i < 3; ++i)
        {
            src[i] = from.GetPlane(i).GetData();
            srcSteps[i] = NmHelperDetail::Step(from.GetPlane(i));
            dst[i] = to.GetWriteablePlane(i).GetData();
            dstSteps[i] = NmHelperDetail::Step(to.GetWriteablePlane(i));
        }
        NmHelperDetail::Check(NmPlatform::ConvertYCbCr420ThroughBgra(
            src, srcSteps, nullptr, 0, dst, dstSteps,
            IppiSize{NmHelperDetail::ToIppInt(width), NmHelperDetail::ToIppInt(height)}));
        // The attributes the conversion into the texture gives, then those of the read-back.
        CmImage target(std::make_unique<CmStaticImageAllocator>(width, height, BGRA, rowPitch, rows));
        target.CopyAttributes(image);
        target.GetAttributes().m_subColorFormat = NotApplicable;
        TakeAttributes(target);
        CmImage mapped(std::make_unique<CmStaticImageAllocator>(width, height, BGR32, rowPitch, rows));
        DescribeReadBack(mapped, BGR32);
        result.CopyAttributes(mapped);
        result.GetAttributes().m_subColorFormat = BT601;
    };
    if (SUCCEEDED(direct->WriteInPlace(m_texture.get(), 0, through)))
        return result;
    CopyFromImage(image);
    return CopyToImage(true);
}
} // namespace NmMediaProcessing
