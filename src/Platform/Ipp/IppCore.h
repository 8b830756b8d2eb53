#pragma once

#include "Platform/Ipp/IppTypes.h"

// Start-up and identification of the primitives. The code path is the set of kernels chosen for
// the processor; this layer has one generic path ("px"), and the test seam can make start-up
// report another one, or fail.

// Chooses the code path for this processor; ippStsNonIntelCpu is a warning, not a failure.
IppStatus ippInit();
// Forces the code path of the given processor type.
IppStatus ippInitCpu(IppCpuType cpu);
// Names the library; the code path in use is the tag in parentheses at the end of Name.
const IppLibraryVersion* ippsGetLibVersion();
// A short English text for any status; unknown values get a generic text.
const char* ippGetStatusString(IppStatus status);
