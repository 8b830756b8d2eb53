#pragma once

#include "MediaProcessing/Image/Image.h"
#include "Primitives/Common/GenericError.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

// Images for the motion tests: a size, a colour format and sub-format, every plane filled with
// one byte, and rows aligned as asked so that pairs can differ in their row strides; and the
// errors the motion classes throw.
namespace NmMediaProcessing::NmMotionTest
{
inline CmImage MakeImage(uint64_t width, uint64_t height, color_format_t format, color_subformat_t subformat,
                         uint8_t fill = 0, uint64_t alignment = 0)
{
    CmImage image;
    image.Allocate(width, height, format, alignment);
    image.GetAttributes().m_subColorFormat = subformat;
    for (uint64_t p = 0; p < image.Allocator().GetNumberOfPlanes(); ++p)
    {
        const auto& plane = image.Allocator().GetWriteablePlane(p);
        for (uint64_t y = 0; y < plane.GetHeight(); ++y)
            for (uint64_t i = 0; i < plane.GetWidth() * plane.GetPixelStride(); ++i)
                plane.GetData()[y * plane.GetRowStride() + i] = fill;
    }
    return image;
}

// Sets the bytes of pixel `index` (row by row) of plane 0.
inline void SetPixel(CmImage& image, uint64_t index, const std::function<void(uint8_t*)>& set)
{
    const auto& plane = image.Allocator().GetWriteablePlane(0);
    set(plane.GetPixelAddress(index % plane.GetWidth(), index / plane.GetWidth()));
}

// The integrity error a call throws, as its code and message; code -1 when it throws none.
inline std::pair<int32_t, std::string> IntegrityErrorOf(const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const NmError::CmIntegrityError& error)
    {
        return {error.GetErrorCode(), error.GetMessage()};
    }
    return {-1, ""};
}
} // namespace NmMediaProcessing::NmMotionTest
