#pragma once

#include <cstddef>

namespace NmMediaProcessing
{
// The HLSL texts of every shader of the system, each ending with its terminating zero. The
// vertex-shader text is compiled with "vs_5_0", the pixel-shader text with "ps_5_0".
struct SmShaderResource
{
    static const char* VertexShaderText();
    static size_t VertexShaderTextSize(); // with the terminating zero
    static const char* PixelShaderText();
    static size_t PixelShaderTextSize();
};
} // namespace NmMediaProcessing
