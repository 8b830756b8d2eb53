#pragma once

#include "Platform/Ipp/IppTypes.h"

// dst(x, y) = src(y, x) over a source region of `size`; the destination is size.height pixels
// wide and size.width rows high. Negative steps (with the pointer on the last row) read or write
// a picture upside down, which turns the transposition into a quarter turn. Source and
// destination must not overlap.

IppStatus ippiTranspose_8u_C1R(const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep, IppiSize size);
IppStatus ippiTranspose_8u_C3R(const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep, IppiSize size);
IppStatus ippiTranspose_8u_C4R(const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep, IppiSize size);
