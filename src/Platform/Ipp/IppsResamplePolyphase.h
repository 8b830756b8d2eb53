#pragma once

#include "Platform/Ipp/IppTypes.h"

// Sampling-rate conversion of 16-bit samples by a bank of fixed filters, one per phase of the
// reduced ratio of the two rates (at most 1024 phases; a ratio with more takes the nearest of
// 1024). Each filter is a Kaiser-windowed sinc spanning `len` input samples, cut off at `rollf`
// times the Nyquist frequency of the lower rate, and scaled so that a constant signal keeps its
// value. The caller keeps the filter history: positions are counted in input samples from the
// start of the array it passes, and the output at position t reads the samples from
// floor(t) - len / 2 + 1 to floor(t) + len / 2, plus one more to the right when a position that
// falls between two phases rounds up.
//
// The state is built in memory the caller allocates (ippsMalloc_8u) with the size GetSize gives;
// it holds no pointers and is freed with ippsFree.
struct IppsResamplingPolyphaseFixed_16s;

// The state's size in bytes for converting `inRate` to `outRate` with `len` taps. Rates must be
// positive, `len` even and at most 1024 (else ippStsSizeErr), and the input may advance at most
// len / 2 samples per output sample (else ippStsBadArgErr), so that one history of that length
// always holds the next position's left context.
IppStatus ippsResamplePolyphaseFixedGetSize_16s(int inRate, int outRate, int len, int* size, IppHintAlgorithm hint);

// Builds the filters; `rollf` must lie in (0, 1] and `alpha` (the Kaiser window's beta) be at
// least 0, else ippStsBadArgErr.
IppStatus ippsResamplePolyphaseFixedInit_16s(int inRate, int outRate, int len, Ipp32f rollf, Ipp32f alpha,
                                             IppsResamplingPolyphaseFixed_16s* state, IppHintAlgorithm hint);

// Computes the output samples at the positions t from *time on, stepping by inRate / outRate,
// whose integer parts lie in the `len` input samples from floor(*time), each multiplied by
// `norm`, rounded and saturated; stores their number in *outLength and sets *time to the
// position of the next output sample. The positions carry
// their fraction exactly as a multiple of 1 / (reduced output rate) from call to call. A `len`
// of 0 computes nothing; a negative one, or a time below 0, beyond 2^31 or not a number, is
// refused.
IppStatus ippsResamplePolyphaseFixed_16s(const Ipp16s* src, int len, Ipp16s* dst, Ipp32f norm, Ipp64f* time,
                                         int* outLength, const IppsResamplingPolyphaseFixed_16s* state);
