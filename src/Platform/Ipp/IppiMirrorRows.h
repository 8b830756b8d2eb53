#pragma once

#include "Platform/Ipp/IppTypes.h"

// The in-place row work of the one-byte mirror, in each vector width the processor may offer;
// the mirror picks the widest present at run time. Exposed so that tests check every width on
// any machine that has it.
namespace NmPlatform::NmIppDetail
{
// row[x] and row[n - 1 - x] exchanged for every x: the row reversed in place.
using ReverseBytesInPlaceRow = void (*)(Ipp8u* row, int n);
// a[x] and b[n - 1 - x] exchanged for every x: two rows that do not overlap, each replaced by
// the other reversed.
using ExchangeReversedBytesRow = void (*)(Ipp8u* a, Ipp8u* b, int n);

void ReverseBytesInPlaceGeneric(Ipp8u* row, int n);
void ReverseBytesInPlaceSsse3(Ipp8u* row, int n);
void ReverseBytesInPlaceAvx2(Ipp8u* row, int n);
void ExchangeReversedBytesGeneric(Ipp8u* a, Ipp8u* b, int n);
void ExchangeReversedBytesSsse3(Ipp8u* a, Ipp8u* b, int n);
void ExchangeReversedBytesAvx2(Ipp8u* a, Ipp8u* b, int n);
} // namespace NmPlatform::NmIppDetail
