#pragma once

#include "Platform/Seam/SeamScope.h"

#include <cstdint>

// The test seam of the drawing stand-in: the display's depth, planes and raster capabilities
// can be changed, the creating calls made to fail, and the live objects counted (handles made
// by the calls and not yet deleted; stock objects are not counted). Safe from any thread.
namespace NmPlatform
{
enum class EmGdiCall : uint32_t
{
    CreateICA,
    CreateCompatibleDC,
    CreateDIBSection,
    CreateBitmap,
    CreateSolidBrush,
    CreateFontA,
    CreatePalette,
    SelectObject,
    FillRect,
    GetDIBits,
};

class CmGdiFaults
{
public:
    // What GetDeviceCaps reports for BITSPIXEL, PLANES and RASTERCAPS.
    static void InjectDisplay(int bitsPerPixel, int planes, int rasterCaps);
    // After `skip` calls that go ahead, the next `count` calls fail.
    static void InjectFailure(EmGdiCall call, uint32_t count = 1, uint32_t skip = 0);
    // A 32-bit display with RC_BITBLT | RC_BITMAP64 | RC_DI_BITMAP and no failures.
    static void Clear();
    static int64_t LiveObjectCount();

    // Used by the stand-in.
    static bool Fails(EmGdiCall call);
    static int DeviceCaps(int index);
};

using CmGdiFaultScope = CmSeamScope<CmGdiFaults>;
} // namespace NmPlatform
