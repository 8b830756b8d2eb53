#pragma once

#include "Platform/Ipp/IppTypes.h"

// Conversions between packed RGB and planar YCbCr (or gray) for three matrices:
// - BT.601 (no suffix): video range, Y 16..235 and Cb, Cr 16..240,
//   Y = 16 + (65.481R + 128.553G + 24.966B)/255, Cb = 128 + (-37.797R - 74.203G + 112B)/255,
//   Cr = 128 + (112R - 93.786G - 18.214B)/255;
// - JPEG (_JPEG): the JFIF full-range matrix, Y = 0.299R + 0.587G + 0.114B,
//   Cb = 128 - 0.168736R - 0.331264G + 0.5B, Cr = 128 + 0.5R - 0.418688G - 0.081312B;
// - YUV (YUV): Y = 0.299R + 0.587G + 0.114B, U = 0.492(B - Y) + 128, V = 0.877(R - Y) + 128.
// Gray is the full-range luma 0.299R + 0.587G + 0.114B. Each way back is the exact inverse.
//
// Rounding, the same for every form of a matrix: towards YCbCr each result is the sum with
// coefficients of 15 fractional bits, rounded once, half up; back to RGB the terms are summed in
// steps of 1/64 and the sum rounded half up; results saturate to 0..255. A result differs from
// the exactly rounded one only when the exact value lies within 1/20 of a half. White gives the
// top luma and every grey chroma 128 exactly.
//
// Subsampling: 420 forms give one chroma sample per 2x2 block, 422 forms one per 2x1 block, both
// computed from the block's mean colour; back to RGB a chroma sample serves every pixel of its
// block (replication). Odd widths (and for 420 odd heights) convert the largest region of whole
// blocks and return the warning ippStsDoubleSize; a region smaller than one block is an
// ippStsSizeErr.
//
// Layouts: C3 three bytes a pixel; AC4 four bytes, the fourth ignored (read) or left as it is
// (written); C4 four bytes, the fourth written as `aval` when writing. RGB forms have red first,
// BGR forms blue first. P3 are three planes: R, G, B or Y, Cb, Cr; the 444 forms (no number)
// share one step between their planes, the 420 and 422 forms take a step per plane. P3R forms
// convert planes to planes; a packed pixel may be given as three planes one byte apart.

// --- BT.601 ---
IppStatus ippiRGBToYCbCr_8u_P3R(const Ipp8u* const pSrc[3], int srcStep, Ipp8u* const pDst[3], int dstStep,
                                IppiSize roiSize);
IppStatus ippiYCbCrToRGB_8u_P3R(const Ipp8u* const pSrc[3], int srcStep, Ipp8u* const pDst[3], int dstStep,
                                IppiSize roiSize);
IppStatus ippiRGBToYCbCr_8u_C3P3R(const Ipp8u* pSrc, int srcStep, Ipp8u* const pDst[3], int dstStep, IppiSize roiSize);
IppStatus ippiRGBToYCbCr_8u_AC4P3R(const Ipp8u* pSrc, int srcStep, Ipp8u* const pDst[3], int dstStep, IppiSize roiSize);
IppStatus ippiRGBToYCbCr420_8u_C3P3R(const Ipp8u* pSrc, int srcStep, Ipp8u* const pDst[3], const int dstStep[3],
                                     IppiSize roiSize);
IppStatus ippiBGRToYCbCr420_8u_C3P3R(const Ipp8u* pSrc, int srcStep, Ipp8u* const pDst[3], const int dstStep[3],
                                     IppiSize roiSize);
IppStatus ippiBGRToYCbCr420_8u_AC4P3R(const Ipp8u* pSrc, int srcStep, Ipp8u* const pDst[3], const int dstStep[3],
                                      IppiSize roiSize);
IppStatus ippiRGBToYCbCr422_8u_C3P3R(const Ipp8u* pSrc, int srcStep, Ipp8u* const pDst[3], const int dstStep[3],
                                     IppiSize roiSize);
IppStatus ippiBGRToYCbCr422_8u_C3P3R(const Ipp8u* pSrc, int srcStep, Ipp8u* const pDst[3], const int dstStep[3],
                                     IppiSize roiSize);
IppStatus ippiBGRToYCbCr422_8u_AC4P3R(const Ipp8u* pSrc, int srcStep, Ipp8u* const pDst[3], const int dstStep[3],
                                      IppiSize roiSize);
IppStatus ippiYCbCrToBGR_8u_P3C3R(const Ipp8u* const pSrc[3], int srcStep, Ipp8u* pDst, int dstStep, IppiSize roiSize);
IppStatus ippiYCbCrToRGB_8u_P3C4R(const Ipp8u* const pSrc[3], int srcStep, Ipp8u* pDst, int dstStep, IppiSize roiSize,
                                  Ipp8u aval);
IppStatus ippiYCbCrToBGR_8u_P3C4R(const Ipp8u* const pSrc[3], int srcStep, Ipp8u* pDst, int dstStep, IppiSize roiSize,
                                  Ipp8u aval);
IppStatus ippiYCbCr420ToRGB_8u_P3C3R(const Ipp8u* const pSrc[3], const int srcStep[3], Ipp8u* pDst, int dstStep,
                                     IppiSize roiSize);
IppStatus ippiYCbCr420ToBGR_8u_P3C3R(const Ipp8u* const pSrc[3], const int srcStep[3], Ipp8u* pDst, int dstStep,
                                     IppiSize roiSize);
IppStatus ippiYCbCr420ToBGR_8u_P3C4R(const Ipp8u* const pSrc[3], const int srcStep[3], Ipp8u* pDst, int dstStep,
                                     IppiSize roiSize, Ipp8u aval);
// The planes in the order Y, Cr, Cb.
IppStatus ippiYCrCb420ToRGB_8u_P3C4R(const Ipp8u* const pSrc[3], const int srcStep[3], Ipp8u* pDst, int dstStep,
                                     IppiSize roiSize, Ipp8u aval);
IppStatus ippiYCbCr422ToRGB_8u_P3C3R(const Ipp8u* const pSrc[3], const int srcStep[3], Ipp8u* pDst, int dstStep,
                                     IppiSize roiSize);

// --- JPEG ---
IppStatus ippiRGBToYCbCr_JPEG_8u_P3R(const Ipp8u* const pSrc[3], int srcStep, Ipp8u* const pDst[3], int dstStep,
                                     IppiSize roiSize);
IppStatus ippiYCbCrToRGB_JPEG_8u_P3R(const Ipp8u* const pSrc[3], int srcStep, Ipp8u* const pDst[3], int dstStep,
                                     IppiSize roiSize);
IppStatus ippiRGBToYCbCr_JPEG_8u_C3P3R(const Ipp8u* pSrc, int srcStep, Ipp8u* const pDst[3], int dstStep,
                                       IppiSize roiSize);
IppStatus ippiBGRToYCbCr_JPEG_8u_C3P3R(const Ipp8u* pSrc, int srcStep, Ipp8u* const pDst[3], int dstStep,
                                       IppiSize roiSize);
IppStatus ippiRGBToYCbCr_JPEG_8u_C4P3R(const Ipp8u* pSrc, int srcStep, Ipp8u* const pDst[3], int dstStep,
                                       IppiSize roiSize);
IppStatus ippiBGRToYCbCr_JPEG_8u_C4P3R(const Ipp8u* pSrc, int srcStep, Ipp8u* const pDst[3], int dstStep,
                                       IppiSize roiSize);
IppStatus ippiRGBToYCbCr420_JPEG_8u_C3P3R(const Ipp8u* pSrc, int srcStep, Ipp8u* const pDst[3], const int dstStep[3],
                                          IppiSize roiSize);
IppStatus ippiBGRToYCbCr420_JPEG_8u_C3P3R(const Ipp8u* pSrc, int srcStep, Ipp8u* const pDst[3], const int dstStep[3],
                                          IppiSize roiSize);
IppStatus ippiRGBToYCbCr420_JPEG_8u_C4P3R(const Ipp8u* pSrc, int srcStep, Ipp8u* const pDst[3], const int dstStep[3],
                                          IppiSize roiSize);
IppStatus ippiRGBToYCbCr422_JPEG_8u_C3P3R(const Ipp8u* pSrc, int srcStep, Ipp8u* const pDst[3], const int dstStep[3],
                                          IppiSize roiSize);
IppStatus ippiBGRToYCbCr422_JPEG_8u_C3P3R(const Ipp8u* pSrc, int srcStep, Ipp8u* const pDst[3], const int dstStep[3],
                                          IppiSize roiSize);
IppStatus ippiRGBToYCbCr422_JPEG_8u_C4P3R(const Ipp8u* pSrc, int srcStep, Ipp8u* const pDst[3], const int dstStep[3],
                                          IppiSize roiSize);
IppStatus ippiBGRToYCbCr422_JPEG_8u_C4P3R(const Ipp8u* pSrc, int srcStep, Ipp8u* const pDst[3], const int dstStep[3],
                                          IppiSize roiSize);
IppStatus ippiRGBToY_JPEG_8u_C3C1R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roiSize);
IppStatus ippiBGRToY_JPEG_8u_C3C1R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roiSize);
IppStatus ippiYCbCrToRGB_JPEG_8u_P3C3R(const Ipp8u* const pSrc[3], int srcStep, Ipp8u* pDst, int dstStep,
                                       IppiSize roiSize);
IppStatus ippiYCbCrToBGR_JPEG_8u_P3C3R(const Ipp8u* const pSrc[3], int srcStep, Ipp8u* pDst, int dstStep,
                                       IppiSize roiSize);
IppStatus ippiYCbCrToRGB_JPEG_8u_P3C4R(const Ipp8u* const pSrc[3], int srcStep, Ipp8u* pDst, int dstStep,
                                       IppiSize roiSize, Ipp8u aval);
IppStatus ippiYCbCrToBGR_JPEG_8u_P3C4R(const Ipp8u* const pSrc[3], int srcStep, Ipp8u* pDst, int dstStep,
                                       IppiSize roiSize, Ipp8u aval);
IppStatus ippiYCbCr420ToRGB_JPEG_8u_P3C3R(const Ipp8u* const pSrc[3], const int srcStep[3], Ipp8u* pDst, int dstStep,
                                          IppiSize roiSize);
IppStatus ippiYCbCr420ToBGR_JPEG_8u_P3C3R(const Ipp8u* const pSrc[3], const int srcStep[3], Ipp8u* pDst, int dstStep,
                                          IppiSize roiSize);
IppStatus ippiYCbCr422ToRGB_JPEG_8u_P3C3R(const Ipp8u* const pSrc[3], const int srcStep[3], Ipp8u* pDst, int dstStep,
                                          IppiSize roiSize);
IppStatus ippiYCbCr422ToBGR_JPEG_8u_P3C3R(const Ipp8u* const pSrc[3], const int srcStep[3], Ipp8u* pDst, int dstStep,
                                          IppiSize roiSize);

// --- YUV ---
IppStatus ippiRGBToYUV_8u_P3R(const Ipp8u* const pSrc[3], int srcStep, Ipp8u* const pDst[3], int dstStep,
                              IppiSize roiSize);
IppStatus ippiYUVToRGB_8u_P3R(const Ipp8u* const pSrc[3], int srcStep, Ipp8u* const pDst[3], int dstStep,
                              IppiSize roiSize);
IppStatus ippiRGBToYUV_8u_C3P3R(const Ipp8u* pSrc, int srcStep, Ipp8u* const pDst[3], int dstStep, IppiSize roiSize);
IppStatus ippiRGBToYUV420_8u_C3P3R(const Ipp8u* pSrc, int srcStep, Ipp8u* const pDst[3], const int dstStep[3],
                                   IppiSize roiSize);
IppStatus ippiRGBToYUV422_8u_C3P3R(const Ipp8u* pSrc, int srcStep, Ipp8u* const pDst[3], const int dstStep[3],
                                   IppiSize roiSize);
IppStatus ippiYUVToRGB_8u_P3C3R(const Ipp8u* const pSrc[3], int srcStep, Ipp8u* pDst, int dstStep, IppiSize roiSize);
IppStatus ippiYUV420ToRGB_8u_P3C3R(const Ipp8u* const pSrc[3], const int srcStep[3], Ipp8u* pDst, int dstStep,
                                   IppiSize roiSize);
IppStatus ippiYUV422ToRGB_8u_P3C3R(const Ipp8u* const pSrc[3], const int srcStep[3], Ipp8u* pDst, int dstStep,
                                   IppiSize roiSize);
IppStatus ippiYUV422ToRGB_8u_P3C4R(const Ipp8u* const pSrc[3], const int srcStep[3], Ipp8u* pDst, int dstStep,
                                   IppiSize roiSize, Ipp8u aval);

// --- gray ---
IppStatus ippiRGBToGray_8u_C3C1R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roiSize);
IppStatus ippiRGBToGray_8u_AC4C1R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roiSize);
