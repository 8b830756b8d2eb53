#pragma once

#include "Platform/Ipp/IppTypes.h"

// Copies and fills of image regions. C1R functions work on bytes: a region of width w covers w
// bytes of each row. Masked copies take one mask byte per pixel and copy the pixels whose mask
// byte is not 0; AC4 forms copy three bytes of each four-byte pixel and leave the fourth of the
// destination as it is.

IppStatus ippiCopy_8u_C1R(const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep, IppiSize size);
IppStatus ippiCopy_8u_C1MR(const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep, IppiSize size, const Ipp8u* mask,
                           int maskStep);
IppStatus ippiCopy_8u_C3MR(const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep, IppiSize size, const Ipp8u* mask,
                           int maskStep);
IppStatus ippiCopy_8u_C4MR(const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep, IppiSize size, const Ipp8u* mask,
                           int maskStep);
IppStatus ippiCopy_8u_AC4MR(const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep, IppiSize size, const Ipp8u* mask,
                            int maskStep);

// Copies the source region into the destination at (leftBorderWidth, topBorderHeight) and fills
// the rest of the destination region by repeating the nearest source pixel outwards. The
// destination must hold the source with both borders; the two must not overlap.
IppStatus ippiCopyReplicateBorder_8u_C1R(const Ipp8u* src, int srcStep, IppiSize srcSize, Ipp8u* dst, int dstStep,
                                         IppiSize dstSize, int topBorderHeight, int leftBorderWidth);
IppStatus ippiCopyReplicateBorder_8u_C3R(const Ipp8u* src, int srcStep, IppiSize srcSize, Ipp8u* dst, int dstStep,
                                         IppiSize dstSize, int topBorderHeight, int leftBorderWidth);
IppStatus ippiCopyReplicateBorder_8u_AC4R(const Ipp8u* src, int srcStep, IppiSize srcSize, Ipp8u* dst, int dstStep,
                                          IppiSize dstSize, int topBorderHeight, int leftBorderWidth);
IppStatus ippiCopyReplicateBorder_8u_C4R(const Ipp8u* src, int srcStep, IppiSize srcSize, Ipp8u* dst, int dstStep,
                                         IppiSize dstSize, int topBorderHeight, int leftBorderWidth);

// Sets every byte of the region.
IppStatus ippiSet_8u_C1R(Ipp8u value, Ipp8u* dst, int dstStep, IppiSize size);
// Sets one channel of four-byte pixels: dst points to that channel of the first pixel.
IppStatus ippiSet_8u_C4CR(Ipp8u value, Ipp8u* dst, int dstStep, IppiSize size);
// Sets every three-byte pixel to value[0..2].
IppStatus ippiSet_8u_C3R(const Ipp8u value[3], Ipp8u* dst, int dstStep, IppiSize size);
// Sets the first three bytes of every four-byte pixel; the fourth stays as it is.
IppStatus ippiSet_8u_AC4R(const Ipp8u value[3], Ipp8u* dst, int dstStep, IppiSize size);
// Sets every 32-bit element; the step counts bytes.
IppStatus ippiSet_32s_C1R(Ipp32s value, Ipp32s* dst, int dstStep, IppiSize size);
