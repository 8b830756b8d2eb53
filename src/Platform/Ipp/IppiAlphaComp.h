#pragma once

#include "Platform/Ipp/IppTypes.h"

// Porter-Duff composition of four-byte pixels whose fourth byte is the alpha: with a and b the
// alphas of src1 (A) and src2 (B) over 0..255 and the factors fa, fb of the type (Over: 1 and
// 1-a; In: b and 0; Out: 1-b and 0; ATop: b and 1-a; Xor: 1-b and 1-a; Plus: 1 and 1),
// colour = A'·fa + B'·fb and alpha = a·fa + b·fb, where A', B' are the colours multiplied by
// their alpha (the Premul types take them as given). One rounding half up per result, which
// saturates to 0..255. dst may be one of the sources. An unknown type gives ippStsAlphaTypeErr.
IppStatus ippiAlphaComp_8u_AC4R(const Ipp8u* src1, int src1Step, const Ipp8u* src2, int src2Step, Ipp8u* dst,
                                int dstStep, IppiSize size, IppiAlphaType alphaType);
