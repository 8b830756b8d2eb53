#pragma once

#include "Platform/Ipp/IppTypes.h"

// Search for a byte sequence in a byte vector. The start-code searches of the video parsers use
// it to jump to the next pair of zero bytes.

// Sets *index to the position of the first occurrence of the `lenFind` bytes at `find` within the
// `len` bytes at `src`, or to -1 when they do not occur (also when `lenFind` exceeds `len`).
// Null pointers give ippStsNullPtrErr; a negative `len` or a `lenFind` below 1 ippStsSizeErr,
// and *index is then left as it was.
IppStatus ippsFind_8u(const Ipp8u* src, int len, const Ipp8u* find, int lenFind, int* index);
