#pragma once

// The numbers the JPEG codec speaks in: statuses, colour kinds, samplings, modes and JFIF units.
namespace UIC
{
enum JERRCODE : int
{
    JPEG_OK = 0,
    JPEG_NOT_IMPLEMENTED = -1,
    JPEG_ERR_INTERNAL = -2,
    JPEG_ERR_PARAMS = -3,
    JPEG_ERR_BUFF = -4, // the input ended before the picture did
    JPEG_ERR_FILE = -5,
    JPEG_ERR_ALLOC = -6,
};

enum JCOLOR : int
{
    JC_UNKNOWN = 0,
    JC_GRAY = 1,
    JC_RGB = 2,
    JC_BGR = 3,
    JC_YCBCR = 4,
    JC_CMYK = 5,
    JC_YCCK = 6,
    JC_RGBA = 7, // four bytes a pixel, the fourth ignored
    JC_BGRA = 8,
};

// Chroma sampling relative to luma: 4:2:2 halves the width, 2:4:4 the height, 4:2:0 both.
enum JSS : int
{
    JS_444 = 0,
    JS_422 = 1,
    JS_244 = 2,
    JS_420 = 3,
    JS_411 = 4,
    JS_OTHER = 5,
};

enum JMODE : int
{
    JPEG_UNKNOWN = 0,
    JPEG_BASELINE = 1,
};

// JFIF density units: 0 gives only the pixel aspect ratio.
enum JRESUNITS : int
{
    JRU_NONE = 0,
    JRU_DPI = 1,
    JRU_DPCM = 2,
};
} // namespace UIC
