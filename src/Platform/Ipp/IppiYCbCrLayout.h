#pragma once

#include "Platform/Ipp/IppTypes.h"

// Changes between the planar YCbCr layouts. Planes: [0] luma, [1] Cb, [2] Cr; the region is the
// luma size. Luma rows are copied unchanged; the rules below apply to each chroma plane, row by
// row, over half the region width.

// 4:2:2 to 4:2:0: chroma row i is source row 2i. 4:2:0 to 4:2:2: source row i becomes rows 2i
// and 2i + 1. Both convert the largest even region (at least 2 x 2) and return ippStsDoubleSize
// when a side is odd.
IppStatus ippiYCbCr422ToYCbCr420_8u_P3R(const Ipp8u* const pSrc[3], const int srcStep[3], Ipp8u* const pDst[3],
                                        const int dstStep[3], IppiSize roiSize);
IppStatus ippiYCbCr420ToYCbCr422_8u_P3R(const Ipp8u* const pSrc[3], const int srcStep[3], Ipp8u* const pDst[3],
                                        const int dstStep[3], IppiSize roiSize);

// The same for interleaved fields, each field filtered by itself. Down, with s0..s3 the source
// rows 4k..4k+3: row 2k = (3 s0 + s2 + 2) >> 2, row 2k+1 = (s1 + 3 s3 + 2) >> 2. Up, over a
// region of H rows: rows 0, 1 and H-2, H-1 copy source rows 0, 1 and H/2-2, H/2-1; in between,
// with a, b, c, d the source rows 2k..2k+3, rows 4k+2..4k+5 are (5a + 3c + 4) >> 3,
// (7b + d + 4) >> 3, (a + 7c + 4) >> 3 and (3b + 5d + 4) >> 3. The region is at least 2 wide and
// 4 high; its largest part of even width and a multiple of four rows is converted, and
// ippStsDoubleSize reports any rest.
IppStatus ippiYCbCr422To420_Interlace_8u_P3R(const Ipp8u* const pSrc[3], const int srcStep[3], Ipp8u* const pDst[3],
                                             const int dstStep[3], IppiSize roiSize);
IppStatus ippiYCbCr420To422_Interlace_8u_P3R(const Ipp8u* const pSrc[3], const int srcStep[3], Ipp8u* const pDst[3],
                                             const int dstStep[3], IppiSize roiSize);

// NV12 to 4:2:0 planes: luma copied, the interleaved plane split (even bytes to Cb, odd bytes to
// Cr). Every sample is written, odd sizes included: the chroma planes get (w+1)/2 x (h+1)/2
// samples, read from a CbCr plane of that many pairs.
IppStatus ippiYCbCr420_8u_P2P3R(const Ipp8u* pSrcY, int srcYStep, const Ipp8u* pSrcCbCr, int srcCbCrStep,
                                Ipp8u* const pDst[3], const int dstStep[3], IppiSize roiSize);
