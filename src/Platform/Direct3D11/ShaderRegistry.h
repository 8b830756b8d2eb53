#pragma once

#include "Platform/Com/Com.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// The shaders of the software device are C++ functions registered under their HLSL entry-point
// names. A vertex shader turns one vertex into a clip-space position and a texture coordinate; a
// pixel shader colours one span of a row, reading the resources bound to the context. Callers of
// D3DCompile register their entry points before compiling; registration is safe from any thread.
namespace NmPlatform
{
struct SmFloat4
{
    float x = 0.0f; // red
    float y = 0.0f; // green
    float z = 0.0f; // blue
    float w = 0.0f; // alpha
};

// floor and nearest for texel addressing, without the library call the baseline instruction set
// needs for std::floor; values stay far inside the range of int32_t.
inline int32_t FloorToInt(float value)
{
    const auto truncated = static_cast<int32_t>(value);
    return truncated - (value < float(truncated) ? 1 : 0);
}

// A colour channel clamped to 0..1; NaN gives 0. Written as selects so that loops vectorise.
inline float ClampToUnit(float value)
{
    value = value > 0.0f ? value : 0.0f;
    return value < 1.0f ? value : 1.0f;
}

// A channel within 0..1 as an 8-bit unorm, rounded to nearest.
inline int32_t UnitToUnorm(float value)
{
    return static_cast<int32_t>(value * 255.0f + 0.5f);
}

// A colour channel as an 8-bit unorm.
inline int32_t UnormOf(float value)
{
    return UnitToUnorm(ClampToUnit(value));
}

// Snapped to 1/256, as the hardware's fixed-point texel addressing.
inline float SnapToSubTexel(float value)
{
    return float(FloorToInt(value * 256.0f + 0.5f)) * (1.0f / 256.0f);
}

// How a view presents its texels.
enum class EmTexelLayout : uint32_t
{
    None,       // nothing bound: every read is zero
    R8,         // (r, 0, 0, 1)
    R8G8,       // (r, g, 0, 1)
    B8G8R8A8,   // bytes b, g, r, a
    R8G8B8A8,   // bytes r, g, b, a
    Nv12Colour, // luma and chroma planes converted to colour, video-range BT.601
};

// Bytes of one texel of a colour target of `layout`; 0 for the layouts no target has.
inline uint32_t BytesPerTexel(EmTexelLayout layout)
{
    switch (layout)
    {
    case EmTexelLayout::R8: return 1;
    case EmTexelLayout::R8G8: return 2;
    case EmTexelLayout::B8G8R8A8:
    case EmTexelLayout::R8G8B8A8: return 4;
    case EmTexelLayout::None:
    case EmTexelLayout::Nv12Colour: break;
    }
    return 0;
}

// A texture as a shader reads it through one view. Reads outside the texture take the nearest
// edge texel (clamped addressing).
struct SmShaderTexture
{
    static constexpr float Snap = 1.0f / 512.0f;

    EmTexelLayout m_layout = EmTexelLayout::None;
    int32_t m_width = 0;
    int32_t m_height = 0;
    const uint8_t* m_data = nullptr;
    uint32_t m_pitch = 0;
    const uint8_t* m_chroma = nullptr; // Nv12Colour: the chroma rows

    SmFloat4 Load(int32_t x, int32_t y) const
    {
        if (m_layout == EmTexelLayout::None)
            return {};
        x = std::clamp(x, 0, m_width - 1);
        y = std::clamp(y, 0, m_height - 1);
        const uint8_t* texel = m_data + size_t(y) * m_pitch;
        constexpr float Scale = 1.0f / 255.0f;
        switch (m_layout)
        {
        case EmTexelLayout::R8: return {texel[x] * Scale, 0.0f, 0.0f, 1.0f};
        case EmTexelLayout::R8G8: texel += 2 * x; return {texel[0] * Scale, texel[1] * Scale, 0.0f, 1.0f};
        case EmTexelLayout::B8G8R8A8:
            texel += 4 * x;
            return {texel[2] * Scale, texel[1] * Scale, texel[0] * Scale, texel[3] * Scale};
        case EmTexelLayout::R8G8B8A8:
            texel += 4 * x;
            return {texel[0] * Scale, texel[1] * Scale, texel[2] * Scale, texel[3] * Scale};
        case EmTexelLayout::Nv12Colour:
        {
            const uint8_t* chroma = m_chroma + size_t(y / 2) * m_pitch + 2 * (x / 2);
            return Nv12ToColour(texel[x] * Scale, chroma[0] * Scale, chroma[1] * Scale);
        }
        case EmTexelLayout::None: break;
        }
        return {};
    }

    // The nearest texel to (u, v).
    // Coordinates are snapped to 1/256 texel first, as the hardware's fixed-point addressing does,
    // so that a coordinate on a texel's edge reads the same texel whatever its rounding.
    SmFloat4 SamplePoint(float u, float v) const
    {
        return Load(FloorToInt(u * float(m_width) + Snap), FloorToInt(v * float(m_height) + Snap));
    }

    // The four texels around (u, v) weighted by distance.
    SmFloat4 SampleLinear(float u, float v) const
    {
        const float x = SnapToSubTexel(u * float(m_width) - 0.5f);
        const float y = SnapToSubTexel(v * float(m_height) - 0.5f);
        const int32_t ix = FloorToInt(x);
        const int32_t iy = FloorToInt(y);
        const float fx = x - float(ix);
        const float fy = y - float(iy);
        const SmFloat4 a = Load(ix, iy);
        const SmFloat4 b = Load(ix + 1, iy);
        const SmFloat4 c = Load(ix, iy + 1);
        const SmFloat4 d = Load(ix + 1, iy + 1);
        const auto mix = [fx, fy](float p, float q, float r, float s)
        { return (p + (q - p) * fx) + ((r + (s - r) * fx) - (p + (q - p) * fx)) * fy; };
        return {mix(a.x, b.x, c.x, d.x), mix(a.y, b.y, c.y, d.y), mix(a.z, b.z, c.z, d.z), mix(a.w, b.w, c.w, d.w)};
    }

    // Video-range BT.601 luma and chroma (0..1) to colour, clamped.
    static SmFloat4 Nv12ToColour(float y, float u, float v)
    {
        const SmFloat4 c = Nv12ToUnclampedColour(y, u, v);
        return {std::clamp(c.x, 0.0f, 1.0f), std::clamp(c.y, 0.0f, 1.0f), std::clamp(c.z, 0.0f, 1.0f), 1.0f};
    }
    static SmFloat4 Nv12ToUnclampedColour(float y, float u, float v)
    {
        const float luma = 1.164383f * (y - 0.062745f);
        const float cb = u - 0.501960f;
        const float cr = v - 0.501960f;
        return {luma + 1.596027f * cr, luma - 0.391762f * cb - 0.812968f * cr, luma + 2.017232f * cb, 1.0f};
    }
};

enum class EmShaderFilter : uint32_t
{
    Point,
    Linear,
};

// What a pixel shader sees of the context: the views, samplers and constant buffers bound.
struct SmShaderResources
{
    static constexpr uint32_t TextureSlots = 16;
    static constexpr uint32_t SamplerSlots = 16;
    static constexpr uint32_t ConstantSlots = 14;

    SmShaderTexture m_textures[TextureSlots];
    EmShaderFilter m_samplers[SamplerSlots] = {};
    const uint8_t* m_constants[ConstantSlots] = {};
    uint32_t m_constantSizes[ConstantSlots] = {};

    const SmShaderTexture& Texture(uint32_t slot) const { return m_textures[slot]; }
    SmFloat4 Sample(uint32_t texture, uint32_t sampler, float u, float v) const
    {
        return m_samplers[sampler] == EmShaderFilter::Linear ? m_textures[texture].SampleLinear(u, v)
                                                             : m_textures[texture].SamplePoint(u, v);
    }
    // The buffer at `slot` read as T; bytes beyond the buffer read zero.
    template <class T> T Constants(uint32_t slot) const
    {
        T value{};
        if (m_constants[slot] != nullptr)
            std::memcpy(&value, m_constants[slot], std::min<size_t>(sizeof(T), m_constantSizes[slot]));
        return value;
    }
};

// One run of pixels of a row that a pixel shader colours. The texture coordinate runs linearly
// along the span; a shader clears `m_keep[i]` to discard pixel i, which then writes nothing.
struct SmPixelSpan
{
    int32_t m_x = 0; // first pixel
    int32_t m_y = 0; // row
    uint32_t m_count = 0;
    float m_u = 0.0f; // at the centre of the first pixel
    float m_v = 0.0f;
    float m_du = 0.0f; // per pixel to the right
    float m_dv = 0.0f;
    SmFloat4* m_colour = nullptr;
    uint8_t* m_keep = nullptr;
};

struct SmVertexInput
{
    uint32_t m_vertexId = 0;
    SmFloat4 m_inputs[4]; // in the order of the shader's input semantics
};

struct SmVertexOutput
{
    SmFloat4 m_position;
    float m_u = 0.0f;
    float m_v = 0.0f;
};

using VertexShaderEntry = SmVertexOutput (*)(const SmVertexInput&);
using PixelShaderEntry = void (*)(const SmShaderResources&, SmPixelSpan&);
// The optional whole-span form of a pixel shader: colours every pixel of the span (no discards)
// straight into the target row, `row` pointing at the span's first pixel in a target of
// `layout`, with the very bytes the per-pixel form followed by the target's conversion gives.
// False, having written nothing that matters, when it cannot; the per-pixel form then runs.
using PixelSpanWriter = bool (*)(const SmShaderResources&, const SmPixelSpan&, EmTexelLayout layout, uint8_t* row);

struct SmRegisteredShader
{
    VertexShaderEntry m_vertex = nullptr; // one of the two is set
    PixelShaderEntry m_pixel = nullptr;
    PixelSpanWriter m_spanWriter = nullptr;    // pixel shaders, optional
    std::vector<std::string> m_inputSemantics; // vertex shaders: the two-float inputs read
};

class CmShaderRegistry
{
public:
    // A later registration under a name replaces the earlier one.
    static void RegisterVertexShader(const std::string& name, VertexShaderEntry entry,
                                     std::vector<std::string> inputSemantics = {});
    static void RegisterPixelShader(const std::string& name, PixelShaderEntry entry,
                                    PixelSpanWriter spanWriter = nullptr);
    // The shader registered under `name`, or false.
    static bool Find(const std::string& name, SmRegisteredShader& shader);
};
} // namespace NmPlatform
