#include "Toolkits/Framework/DataItems/ImageData.h"

#include "Primitives/Common/Error.h"
#include "Toolkits/Framework/Core/ToolkitErrors.h"

namespace NmToolkit
{
namespace
{
using CmPlane = NmMediaProcessing::ImImageMemoryAllocation::CmPlane;

// The plane's value, or `none` when the image has no such plane.
template <class T>
T FromPlane(const NmMediaProcessing::CmImage& image, uint32_t index, T (CmPlane::*read)() const, T none)
{
    try
    {
        return (image.Allocator().GetPlane(index).*read)();
    }
    catch (const NmError::CmError&)
    {
        return none;
    }
}
} // namespace

CmImageData::CmImageData(const NmMediaProcessing::CmImage& image, const CmPropertySet& properties)
    : m_image(image)
    , m_properties(properties)
{
}

int64_t CmImageData::GetBeginTimeStamp() const
{
    return m_image.GetAttributes().m_timeStamp.GetMilliseconds();
}

int64_t CmImageData::GetEndTimeStamp() const
{
    return GetBeginTimeStamp();
}

ImData* CmImageData::Clone() const
{
    return new CmImageData(m_image, m_properties);
}

uint32_t CmImageData::GetColorFormat() const
{
    return ConvertColorFormat(static_cast<int32_t>(m_image.GetColorFormat()));
}

uint32_t CmImageData::GetColorSpaceDetail() const
{
    return ConvertColorSpaceDetail(static_cast<int32_t>(m_image.GetAttributes().m_subColorFormat));
}

double CmImageData::GetPixelAspectRatio() const
{
    return m_image.GetAttributes().m_pixelAspectFactor1;
}

uint64_t CmImageData::GetPlaneWidth(uint32_t plane) const
{
    return FromPlane(m_image, plane, &CmPlane::GetWidth, uint64_t{0});
}

uint64_t CmImageData::GetPlaneHeight(uint32_t plane) const
{
    return FromPlane(m_image, plane, &CmPlane::GetHeight, uint64_t{0});
}

uint64_t CmImageData::GetPlaneStride(uint32_t plane) const
{
    return FromPlane(m_image, plane, &CmPlane::GetRowStride, uint64_t{0});
}

const uint8_t* CmImageData::GetPlaneData(uint32_t plane) const
{
    return FromPlane(m_image, plane, &CmPlane::GetData, static_cast<const uint8_t*>(nullptr));
}

uint32_t ConvertColorFormat(int32_t format)
{
    if (format < 0 || format > static_cast<int32_t>(NmMediaProcessing::NV12))
        throw CmInvalidArgumentError<1>("color format", std::to_string(format));
    return static_cast<uint32_t>(format);
}

uint32_t ConvertColorSpaceDetail(int32_t detail)
{
    if (detail < 0 || detail > static_cast<int32_t>(NmMediaProcessing::FullRange))
        throw CmInvalidArgumentError<1>("color space detail", std::to_string(detail));
    return static_cast<uint32_t>(detail);
}
} // namespace NmToolkit
