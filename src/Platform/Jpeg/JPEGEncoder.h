#pragma once

#include "Platform/Ipp/IppTypes.h"
#include "Platform/Jpeg/BaseStream.h"
#include "Platform/Jpeg/JpegTypes.h"

#include <cstdint>
#include <memory>
#include <string>

namespace UIC
{
// Encodes one picture at a time into a baseline JPEG file written through an output stream:
// from one plane of RGB or BGR, with or without a fourth byte (encoded as YCbCr 4:2:0), or from
// planes of gray or YCbCr 4:2:0
// taken as they are. Order per picture: sources, destination, parameters, comment and JFIF
// density, WriteHeader, WriteData. The tables are the standard ones scaled by the quality, as
// every libjpeg-based encoder makes them. One thread at a time.
class CJPEGEncoder
{
public:
    CJPEGEncoder();
    ~CJPEGEncoder();
    CJPEGEncoder(const CJPEGEncoder&) = delete;
    CJPEGEncoder& operator=(const CJPEGEncoder&) = delete;

    // One plane of 3 channels, colour JC_RGB or JC_BGR, or of 4 channels, colour JC_RGBA or
    // JC_BGRA (the fourth byte is ignored); sampling JS_444.
    JERRCODE SetSource(const uint8_t* plane, int pitch, IppiSize size, int channels, JCOLOR color, JSS sampling,
                       int precision);
    // Gray (1 plane, JS_444) or YCbCr 4:2:0 (3 planes, JS_420); `size` is that of the first plane.
    JERRCODE SetSource(const uint8_t* const planes[4], const int pitches[4], IppiSize size, int planeCount,
                       JCOLOR color, JSS sampling, int precision);
    JERRCODE SetDestination(BaseStreamOutput* output);
    // Baseline only; the JPEG's colour is JC_GRAY (JS_444) or JC_YCBCR (JS_420). Restart interval,
    // Huffman optimisation and threading must be 0; quality 1 to 100.
    JERRCODE SetParams(JMODE mode, JCOLOR color, JSS sampling, int restartInterval, int huffmanOptimization,
                       int quality, int threading);
    JERRCODE SetComment(int length, const char* text);
    JERRCODE SetJFIFApp0Resolution(JRESUNITS units, int xDensity, int yDensity);
    // SOI, JFIF and the comment; the tables and frame header go out with the first data.
    JERRCODE WriteHeader();
    JERRCODE WriteData();
    JERRCODE Reset();

    // The libjpeg state; public only for the library's callbacks.
    struct SmState;

private:
    JERRCODE StartCompress();
    JERRCODE WriteRows();
    JERRCODE WriteRawRows();

    std::unique_ptr<SmState> m_state;
};
} // namespace UIC
