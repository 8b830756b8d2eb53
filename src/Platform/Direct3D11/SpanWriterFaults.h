#pragma once

// The test seam of the pixel shaders' whole-span forms: draws can be made to run every pixel
// shader pixel by pixel, so that tests compare the two forms byte for byte. With nothing
// injected a draw costs one atomic load.
namespace NmPlatform
{
class CmSpanWriterFaults
{
public:
    // Draws ignore the whole-span forms of pixel shaders.
    static void InjectPerPixelOnly();
    // Back to the default: a shader's whole-span form runs where it can.
    static void Clear();

    static bool PerPixelOnly();
};

// Clears the seam when a test scope begins and ends, so no fault leaks into the next test.
class CmSpanWriterFaultScope
{
public:
    CmSpanWriterFaultScope() { CmSpanWriterFaults::Clear(); }
    ~CmSpanWriterFaultScope() { CmSpanWriterFaults::Clear(); }
    CmSpanWriterFaultScope(const CmSpanWriterFaultScope&) = delete;
    CmSpanWriterFaultScope& operator=(const CmSpanWriterFaultScope&) = delete;
};
} // namespace NmPlatform
