#pragma once

#include "Platform/Ipp/IppTypes.h"

// Content-adaptive deinterlacing of one woven frame (both fields interleaved, the top field on
// the even rows). The top field's rows are kept. A sample of the bottom field is kept where it
// lies within `threshold` of the mean of the samples above and below it (rounded half up; the
// last row of an even height has only the one above), and is replaced by that mean where it does
// not: still areas keep their full vertical detail, while the combing of moving edges, where the
// two fields disagree, is filled in from the top field. Source and destination must not overlap.
IppStatus ippiDeinterlaceFilterCAVT_8u_C1R(const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep, Ipp16u threshold,
                                           IppiSize roiSize);
