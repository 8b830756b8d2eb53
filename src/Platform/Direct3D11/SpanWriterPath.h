#pragma once

#include "Platform/Seam/SeamScope.h"

// The test seam of the pixel shaders' whole-span forms: draws can be made to run every pixel
// shader pixel by pixel, so that tests compare the two forms byte for byte. With nothing
// injected a draw costs one atomic load.
namespace NmPlatform
{
class CmSpanWriterPath
{
public:
    // Draws ignore the whole-span forms of pixel shaders.
    static void InjectPerPixelOnly();
    // Back to the default: a shader's whole-span form runs where it can.
    static void Clear();

    static bool PerPixelOnly();
};

using CmSpanWriterPathScope = CmSeamScope<CmSpanWriterPath>;
} // namespace NmPlatform
