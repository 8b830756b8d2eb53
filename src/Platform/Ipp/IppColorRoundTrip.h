#pragma once

#include "Platform/Ipp/IppTypes.h"

namespace NmPlatform
{
// A BT.601 4:2:0 picture converted to four-byte BGR pixels with alpha 255 and those pixels back
// to BT.601 4:2:0, byte for byte what ippiYCbCr420ToBGR_8u_P3C4R followed by
// ippiBGRToYCbCr420_8u_AC4P3R give, without reading the packed pixels back. `bgra` may be null:
// the packed pixels are then not written anywhere. Width and height even and at least 2
// (ippStsSizeErr otherwise); `dst` must not overlap `src`.
IppStatus ConvertYCbCr420ThroughBgra(const Ipp8u* const src[3], const int srcStep[3], Ipp8u* bgra, int bgraStep,
                                     Ipp8u* const dst[3], const int dstStep[3], IppiSize size);
} // namespace NmPlatform

namespace NmPlatform::NmIppDetail
{
// Rows of 2x2 blocks: y0/y1 the two luma rows, cb/cr their chroma row, d0/d1 the packed rows
// (both null or neither), oy0/oy1, ocb, ocr the output rows. Returns how many pixels it did: a
// multiple of 32, 0 on processors without AVX2.
int RoundTripRowsAvx2(const Ipp8u* y0, const Ipp8u* y1, const Ipp8u* cb, const Ipp8u* cr, Ipp8u* d0, Ipp8u* d1,
                      Ipp8u* oy0, Ipp8u* oy1, Ipp8u* ocb, Ipp8u* ocr, int width);
} // namespace NmPlatform::NmIppDetail
