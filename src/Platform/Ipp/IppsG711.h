#pragma once

#include "Platform/Ipp/IppTypes.h"

// G.711 companding between 8-bit code words and 16-bit linear samples: µ-law and A-law by the
// standard's segment tables. Expansion gives the code's reconstruction level scaled to 16 bits;
// compression picks the level nearest the sample on a 14-bit grid. Null pointers give
// ippStsNullPtrErr, lengths below 1 ippStsSizeErr.
IppStatus ippsMuLawToLin_8u16s(const Ipp8u* src, Ipp16s* dst, int length);
IppStatus ippsALawToLin_8u16s(const Ipp8u* src, Ipp16s* dst, int length);
IppStatus ippsLinToMuLaw_16s8u(const Ipp16s* src, Ipp8u* dst, int length);
IppStatus ippsLinToALaw_16s8u(const Ipp16s* src, Ipp8u* dst, int length);
