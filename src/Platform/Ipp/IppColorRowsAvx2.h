#pragma once

#include "Platform/Ipp/IppColorMatrix.h"
#include "Platform/Ipp/IppTypes.h"

// Vector forms of the 4:2:0 and 4:2:2 rows of the colour kernel for processors with AVX2. They
// compute exactly what the generic rows compute (the same integer sums, shifts and saturation)
// and convert a leading part of the row: they return how many pixels they did, a multiple of
// the vector width, and 0 on processors without AVX2. Reads and writes stay within the pixels
// of the row (four-byte rows also hint the memory further on, which reads nothing). Packed
// pixels have green second and red (or, `blueFirst`, blue) first.
namespace NmPlatform::NmIppDetail
{
// Packed row(s) to luma and chroma; `s1`/`y1` are the second row of a 2x2 block (4:2:0), null
// for 2x1 blocks (4:2:2).
int ForwardRowsAvx2(int stride, bool blueFirst, const SmForwardMatrix& m, const Ipp8u* s0, const Ipp8u* s1, Ipp8u* y0,
                    Ipp8u* y1, Ipp8u* cb, Ipp8u* cr, int width);

// One row of luma with its chroma row (one chroma sample for two pixels) to packed pixels; four-
// byte pixels get `alpha` as their fourth byte.
int InverseRowAvx2(int stride, bool blueFirst, const SmInverseMatrix& m, const Ipp8u* y, const Ipp8u* cb,
                   const Ipp8u* cr, Ipp8u* d, int width, Ipp8u alpha);
} // namespace NmPlatform::NmIppDetail
