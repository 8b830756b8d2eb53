#pragma once

#include "Platform/Ipp/IppTypes.h"

// Audio sample arrays: splitting interleaved channels into one array each and joining them again,
// and widening 3-byte samples for the conversion to 16 bits. Lengths count samples of one
// channel; null pointers give ippStsNullPtrErr, lengths or channel counts below 1 ippStsSizeErr.

// Channel k of the `channels` x `length` interleaved samples at `src` goes to dst[k].
IppStatus ippsDeinterleave_16s(const Ipp16s* src, int channels, int length, Ipp16s** dst);
// The inverse: src[k] gives channel k of the interleaved samples at `dst`.
IppStatus ippsInterleave_16s(const Ipp16s* const* src, int channels, int length, Ipp16s* dst);

// `length` packed little-endian signed 24-bit samples (3 bytes each) to 32-bit values in the
// 24-bit range.
IppStatus ippsConvert_24s32s(const Ipp8u* src, Ipp32s* dst, int length);
// 32-bit values divided by 2^scaleFactor (a negative factor multiplies), rounded half up and
// saturated to the 16-bit range.
IppStatus ippsConvert_32s16s_Sfs(const Ipp32s* src, Ipp16s* dst, int length, int scaleFactor);
