#include "Toolkits/Framework/PlaybackCache/ImageAdapter.h"

#include "MediaProcessing/Image/StaticImageAllocator.h"
#include "Primitives/Common/Error.h"
#include "Toolkits/Framework/DataItems/ImageData.h"

#include <vector>

namespace NmToolkit
{
namespace
{
using NmMediaProcessing::CmImage;
using NmMediaProcessing::CmStaticImageAllocator;

// The planes of the formats the adapter presents; NV12 and unknown formats have none here.
uint32_t PlaneCount(uint32_t format)
{
    if (format <= NmMediaProcessing::BGR32 || format == NmMediaProcessing::RGBA || format == NmMediaProcessing::BGRA)
        return 1;
    if (format <= NmMediaProcessing::YCbCr444_Planar)
        return 3;
    return 0;
}

// A picture over the image's own planes, or null when the image library cannot take them.
std::unique_ptr<CmImage> PictureOver(const ImImage& image)
{
    try
    {
        const uint32_t format = image.GetColorFormat();
        const uint32_t planeCount = PlaneCount(format);
        if (planeCount == 0)
            return nullptr;
        std::vector<CmStaticImageAllocator::SmPlaneBuffer> planes;
        for (uint32_t plane = 0; plane < planeCount; ++plane)
            // The picture is handed out read-only; the allocator's type merely has no const form.
            planes.push_back({image.GetPlaneStride(plane), const_cast<uint8_t*>(image.GetPlaneData(plane))});
        auto picture = std::make_unique<CmImage>(std::make_unique<CmStaticImageAllocator>(
            image.GetWidth(), image.GetHeight(),
            static_cast<NmMediaProcessing::color_format_t>(ConvertColorFormat(static_cast<int32_t>(format))), planes));
        NmMediaProcessing::CmStandardImageAttributes& attributes = picture->GetAttributes();
        attributes.m_pixelAspectFactor1 = image.GetPixelAspectRatio();
        attributes.m_subColorFormat = static_cast<NmMediaProcessing::color_subformat_t>(
            ConvertColorSpaceDetail(static_cast<int32_t>(image.GetColorSpaceDetail())));
        attributes.m_timeStamp = NmTimeStamp::CmTimeStamp(image.GetBeginTimeStamp());
        return picture;
    }
    catch (const NmError::CmError&)
    {
        return nullptr;
    }
}
} // namespace

CmImageAdapter::CmImageAdapter(const ImData& data)
{
    if (const auto* imageData = dynamic_cast<const CmImageData*>(&data))
    {
        m_image = &imageData->GetImage();
        return;
    }
    if (const auto* image = dynamic_cast<const ImImage*>(&data))
        m_ownedImage = PictureOver(*image);
    if (m_ownedImage == nullptr)
        m_ownedImage = std::make_unique<CmImage>();
    m_image = m_ownedImage.get();
}
} // namespace NmToolkit
