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
