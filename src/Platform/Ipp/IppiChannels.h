#pragma once

#include "Platform/Ipp/IppTypes.h"

// Reordering and duplication of channels. dstOrder[i] names the source channel that destination
// channel i takes. C3R may work in place (same pointer and step); C4IR always does. AC4R
// reorders the first three channels and leaves the fourth byte of the destination as it is.
// C3C4R: an order entry of 3 sets the channel to `value`, one above 3 leaves it as it is. An
// order entry that names no channel gives ippStsChannelOrderErr.

IppStatus ippiSwapChannels_8u_C3R(const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep, IppiSize size,
                                  const int dstOrder[3]);
IppStatus ippiSwapChannels_8u_AC4R(const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep, IppiSize size,
                                   const int dstOrder[3]);
IppStatus ippiSwapChannels_8u_C4IR(Ipp8u* srcDst, int srcDstStep, IppiSize size, const int dstOrder[4]);
IppStatus ippiSwapChannels_8u_C3C4R(const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep, IppiSize size,
                                    const int dstOrder[4], Ipp8u value);
IppStatus ippiSwapChannels_8u_C4C3R(const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep, IppiSize size,
                                    const int dstOrder[3]);

// Copies a one-channel region into all three channels of the destination.
IppStatus ippiDup_8u_C1C3R(const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep, IppiSize size);
