#pragma once

#include "Platform/Ipp/IppTypes.h"

// Linear mapping of whole value ranges between one-channel regions of 8-bit unsigned and 16-bit
// signed values (the audio resampler passes one row of samples). Steps are in bytes.

// -32768..32767 onto 0..255: (value + 32768) / 257, to the nearest integer.
IppStatus ippiScale_16s8u_C1R(const Ipp16s* src, int srcStep, Ipp8u* dst, int dstStep, IppiSize size,
                              IppHintAlgorithm hint);
// 0..255 onto -32768..32767: value x 257 - 32768.
IppStatus ippiScale_8u16s_C1R(const Ipp8u* src, int srcStep, Ipp16s* dst, int dstStep, IppiSize size);
