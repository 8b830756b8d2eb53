#pragma once

#include "Platform/Ipp/IppTypes.h"

// How many pixels of a one-channel region lie within lowerBound..upperBound, both included, into
// *counts. Bounds in the wrong order give ippStsRangeErr.

IppStatus ippiCountInRange_8u_C1R(const Ipp8u* src, int srcStep, IppiSize size, int* counts, Ipp8u lowerBound,
                                  Ipp8u upperBound);
