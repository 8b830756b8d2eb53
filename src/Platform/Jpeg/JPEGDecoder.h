#pragma once

#include "Platform/Ipp/IppTypes.h"
#include "Platform/Jpeg/JpegTypes.h"
#include "Platform/Jpeg/MemBuffInput.h"

#include <cstdint>
#include <memory>

namespace UIC
{
// Decodes one baseline JPEG picture at a time from memory into caller planes: luma only into one
// plane, or YCbCr in its own sampling into three planes, at full size or 1/2, 1/4 or 1/8 (DCT
// scale 0 to 3) through the inverse DCT. Reset before each picture. One thread at a time.
class CJPEGDecoder
{
public:
    CJPEGDecoder();
    ~CJPEGDecoder();
    CJPEGDecoder(const CJPEGDecoder&) = delete;
    CJPEGDecoder& operator=(const CJPEGDecoder&) = delete;

    // Forgets the source, the header and the destination.
    JERRCODE Reset();
    // The input must stay open until the picture is read.
    JERRCODE SetSource(CMemBuffInput* input);
    // JPEG_ERR_ALLOC when memory ran out, another negative status for data that is no usable
    // JPEG (also sides above 32767).
    JERRCODE ReadHeader(int* width, int* height, int* channels, JCOLOR* color, JSS* sampling, int* precision);
    // One plane: gray (channels 1, colour JC_GRAY) of at least the scaled picture size.
    JERRCODE SetDestination(uint8_t* plane, int pitch, IppiSize size, int channels, JCOLOR color, JSS sampling,
                            int precision, int dctScale);
    // Three planes of YCbCr in the picture's own sampling (`sampling` must be it); `size` is that
    // of the first plane.
    JERRCODE SetDestination(uint8_t* const planes[4], const int pitches[4], IppiSize size, int planeCount, JCOLOR color,
                            JSS sampling, int precision, int dctScale);
    // JPEG_OK, or JPEG_ERR_BUFF when the input ended before the picture (the rows decoded so far
    // stay; the rest is mid-gray), JPEG_ERR_ALLOC, or another negative status.
    JERRCODE ReadData();
    // Horizontal over vertical JFIF density; 1.0 when the header gives none.
    double GetPixelAspectRatio() const;

private:
    struct SmState;
    JERRCODE ReadGray();
    JERRCODE ReadPlanar();

    std::unique_ptr<SmState> m_state;
};
} // namespace UIC
