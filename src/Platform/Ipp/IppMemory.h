#pragma once

#include "Platform/Ipp/IppTypes.h"

// Memory of the primitives: 64-byte aligned blocks, null when the memory cannot be had (or when
// the test seam says so), freed only through the matching free.

void* ippMalloc(int length);
void ippFree(void* block);
Ipp8u* ippsMalloc_8u(int length);
void ippsFree(void* block);

IppStatus ippsCopy_8u(const Ipp8u* src, Ipp8u* dst, int length);
IppStatus ippsSet_8u(Ipp8u value, Ipp8u* dst, int length);

// The same for arrays of 16-bit samples; lengths count samples. ippsMalloc_16s fails with the
// other allocations of the seam; ippsCopy_16s allows overlapping arrays.
Ipp16s* ippsMalloc_16s(int length);
IppStatus ippsCopy_16s(const Ipp16s* src, Ipp16s* dst, int length);
IppStatus ippsZero_16s(Ipp16s* dst, int length);
