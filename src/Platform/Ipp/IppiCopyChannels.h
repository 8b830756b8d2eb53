#pragma once

#include "Platform/Ipp/IppTypes.h"

// Copies between three- and four-byte pixels, channel order kept. C3AC4R writes the three bytes
// of each pixel into the first three of a four-byte pixel and leaves the fourth as it is; AC4C3R
// drops the fourth byte; C4R copies all four.

IppStatus ippiCopy_8u_C3AC4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roiSize);
IppStatus ippiCopy_8u_AC4C3R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roiSize);
IppStatus ippiCopy_8u_C4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roiSize);
