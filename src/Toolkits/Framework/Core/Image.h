#pragma once

#include "Toolkits/Framework/Core/MediaData.h"

namespace NmToolkit
{
// A decoded picture. The colour format and its detail are numbered as
// NmMediaProcessing::color_format_t (0 to 10) and color_subformat_t (0 to 3).
class ImImage : public ImMediaData
{
public:
    virtual uint32_t GetColorFormat() const = 0;
    virtual uint32_t GetColorSpaceDetail() const = 0;
    virtual double GetPixelAspectRatio() const = 0;
    virtual uint64_t GetWidth() const = 0;
    virtual uint64_t GetHeight() const = 0;
    // Samples across a plane, rows down it, bytes from one row to the next, and its sample (0, 0).
    virtual uint64_t GetPlaneWidth(uint32_t plane) const = 0;
    virtual uint64_t GetPlaneHeight(uint32_t plane) const = 0;
    virtual uint64_t GetPlaneStride(uint32_t plane) const = 0;
    virtual const uint8_t* GetPlaneData(uint32_t plane) const = 0;
};
} // namespace NmToolkit
