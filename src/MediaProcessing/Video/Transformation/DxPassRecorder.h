#pragma once

#include "Platform/Seam/SeamScope.h"

#include <string>

namespace NmMediaProcessing
{
// The test seam of the transformer bundle: while armed it notes each step the bundle takes, as
// the letters T and S (target size set to the bundle's target or to the surface's size) and B, D
// and F (the basic, deinterlacing and rotation pass). Safe from any thread; unarmed, a step costs
// one atomic load.
class CmDxPassRecorder
{
public:
    static void Inject();
    static void Clear();
    // The steps noted since Inject, and forgets them.
    static std::string Take();

    // Used by the bundle.
    static void Note(char step);
};

// Records for as long as the scope lasts.
using CmDxPassRecorderScope = NmPlatform::CmSeamScope<CmDxPassRecorder, NmPlatform::EmSeamStart::Inject>;
} // namespace NmMediaProcessing
