#pragma once

#include "Platform/Ipp/IppTypes.h"

// The histogram of a one-channel region over evenly spaced levels. levels receives nLevels
// values, levels[k] = lowerLevel + k * (upperLevel - lowerLevel) / (nLevels - 1) in integer
// arithmetic, and hist the nLevels - 1 counts, hist[k] being the number of pixels p with
// levels[k] <= p < levels[k + 1]; pixels outside every bin are not counted. Fewer than two
// levels give ippStsHistoNofLevelsErr, a lower level above the upper one ippStsRangeErr. Counts
// are 32-bit, as the caller's array.

IppStatus ippiHistogramEven_8u_C1R(const Ipp8u* src, int srcStep, IppiSize size, Ipp32s* hist, Ipp32s* levels,
                                   int nLevels, Ipp32s lowerLevel, Ipp32s upperLevel);
