#pragma once

#include "MediaProcessing/Image/Image.h"
#include "MediaProcessing/Video/DxSurface/DxSurfacePool.h"
#include "MediaProcessing/Video/DxSurface/DxSurfaceTestSupport.h"

#include <cstdint>
#include <memory>
#include <vector>

// Pools and plane bytes for the JPEG and MxPEG decoder tests.
namespace NmMediaProcessing::NmJPEGTest
{
inline std::shared_ptr<CmDxSurfacePool> Pool()
{
    return CmDxSurfacePool::Create(std::make_shared<CmDxSurfaceFactory>(NmDxSurfaceTest::Device()));
}

// The samples of one plane, rows without padding.
inline std::vector<uint8_t> PlaneBytes(const CmImage& image, uint64_t index)
{
    const auto& plane = image.Allocator().GetPlane(index);
    std::vector<uint8_t> bytes;
    for (uint64_t y = 0; y < plane.GetHeight(); ++y)
        bytes.insert(bytes.end(), plane.GetData() + y * plane.GetRowStride(),
                     plane.GetData() + y * plane.GetRowStride() + plane.GetWidth() * plane.GetPixelStride());
    return bytes;
}

// The top-left width x height samples of a picture of `stride` samples a row.
inline std::vector<uint8_t> Region(const std::vector<uint8_t>& samples, uint64_t stride, uint64_t width,
                                   uint64_t height)
{
    std::vector<uint8_t> region;
    for (uint64_t y = 0; y < height; ++y)
        region.insert(region.end(), samples.begin() + static_cast<ptrdiff_t>(y * stride),
                      samples.begin() + static_cast<ptrdiff_t>(y * stride + width));
    return region;
}
} // namespace NmMediaProcessing::NmJPEGTest
