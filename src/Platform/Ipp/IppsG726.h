#pragma once

#include "Platform/Ipp/IppTypes.h"

// G.726 ADPCM at 16, 24, 32 and 40 kbit/s (2 to 5 bits per code word) between 14-bit linear
// samples and code words, one code word per byte in its low bits. A state holds the adaptive
// predictor and quantiser of one direction; it starts as the standard's reset state. Null
// pointers give ippStsNullPtrErr, lengths below 1 ippStsSizeErr.
struct IppsG726State;

// A new state for `bitRate` (16000, 24000, 32000 or 40000; others give ippStsBadArgErr).
IppStatus ippsG726StateCreate(int bitRate, IppsG726State** state);
void ippsG726StateFree(IppsG726State* state);

// `length` code words to 14-bit linear samples.
IppStatus ippsG726Decode_8u16s(IppsG726State* state, const Ipp8u* codes, Ipp16s* samples, int length);
// `length` 14-bit linear samples to code words.
IppStatus ippsG726Encode_16s8u(IppsG726State* state, const Ipp16s* samples, Ipp8u* codes, int length);
