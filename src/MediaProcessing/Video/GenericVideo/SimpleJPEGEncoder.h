#pragma once

#include <cstdint>

namespace NmMediaProcessing
{
class CmImage;

// Turns one image at a time into a baseline JPEG file in memory. One thread at a time.
class ImSimpleJPEGEncoder
{
public:
    virtual ~ImSimpleJPEGEncoder() = default;
    // On true `data` and `size` give the JPEG, which lives in the encoder until its next Encode
    // or its destruction. Quality 0 is taken as 1; above 100 is NmError::CmIntegrityError code
    // 2. With `writeAspect` the JFIF densities carry the image's pixel aspect, else 1:1.
    virtual bool Encode(const CmImage& image, uint64_t quality, uint8_t*& data, uint64_t& size, bool writeAspect) = 0;
    // Forgets the last JPEG.
    virtual void Reset() = 0;
};

// The encoder of the JPEG codec; the caller owns it.
ImSimpleJPEGEncoder* CreateSimpleJPEGEncoder();
} // namespace NmMediaProcessing
