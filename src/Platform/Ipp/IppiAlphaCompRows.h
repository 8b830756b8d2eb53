#pragma once

#include "Platform/Ipp/IppTypes.h"

// The premultiplied over of one row of four-byte pixels, in each vector width the processor may
// offer; the composition picks the widest present at run time. Exposed so that tests check every
// width on any machine that has it. Every form computes, per byte, the same
// A + round(B * (255 - alpha of A) / 255), saturated to 255; d may be s1 or s2.
namespace NmPlatform::NmIppDetail
{
using OverPremultipliedRow = void (*)(const Ipp8u* s1, const Ipp8u* s2, Ipp8u* d, int width);

void OverPremultipliedGeneric(const Ipp8u* s1, const Ipp8u* s2, Ipp8u* d, int width);
void OverPremultipliedSsse3(const Ipp8u* s1, const Ipp8u* s2, Ipp8u* d, int width);
void OverPremultipliedAvx2(const Ipp8u* s1, const Ipp8u* s2, Ipp8u* d, int width);
} // namespace NmPlatform::NmIppDetail
