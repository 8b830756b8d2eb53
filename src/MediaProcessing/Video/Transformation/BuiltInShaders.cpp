/*
 * Computes in C++ what the named vertex and pixel shaders produce and registers the functions
 * under those names. A pixel shader receives a span of pixels whose texture coordinates advance by
 * a fixed step, and writes either colours or keep flags. ForEachPixel and KeepPixels do the walk,
 * so most shaders here are just the formula for one pixel. Sizes and kernels come from constants
 * bound at numbered slots, which the pass has to fill before it draws.
 */
#include "MediaProcessing/Video/Transformation/BuiltInShaders.h"

#include "MediaProcessing/Video/Transformation/Nv12SpanWriter.h"

#include "Platform/Direct3D11/ShaderRegistry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>

// What each entry point of the shader texts computes, pixel by pixel over a span.
namespace NmMediaProcessing
{
namespace
{
using NmPlatform::SmFloat4;
using NmPlatform::SmPixelSpan;
using NmPlatform::SmShaderResources;
using NmPlatform::SmVertexInput;
using NmPlatform::SmVertexOutput;

constexpr uint32_t MaskValuesSlot = 0;
constexpr uint32_t TextureSizeSlot = 2;

// The members' order and types have to match the constants that the pass binds at MaskValuesSlot.
struct SmMaskValues
{
    uint32_t m_width;
    uint32_t m_height;
    float m_kernelSize1;
    float m_kernelSize2;
};

// The pixel sizes are in texture coordinates: a picture of 480 rows has an m_pixelHeight of 1/480.
struct SmTextureSize
{
    float m_pixelWidth;
    float m_pixelHeight;
    int32_t m_width;
    int32_t m_height;
};

SmFloat4 operator+(SmFloat4 a, SmFloat4 b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w};
}

SmFloat4 operator*(SmFloat4 a, float s)
{
    return {a.x * s, a.y * s, a.z * s, a.w * s};
}

// Calls `pixel(u, v, i)` for every pixel of the span and stores its colour.
template <class Pixel> void ForEachPixel(SmPixelSpan& span, Pixel pixel)
{
    // The coordinate is worked out from the start of the span for each pixel instead of being
    // added up, so rounding errors do not grow along the span.
    for (uint32_t i = 0; i < span.m_count; ++i)
        span.m_colour[i] = pixel(span.m_u + span.m_du * float(i), span.m_v + span.m_dv * float(i), i);
}

// Calls `keep(u, v)` for every pixel and discards those it refuses.
template <class Keep> void KeepPixels(SmPixelSpan& span, Keep keep)
{
    // Writes the keep flags alone and leaves the colours of the span as they are.
    for (uint32_t i = 0; i < span.m_count; ++i)
        span.m_keep[i] = keep(span.m_u + span.m_du * float(i), span.m_v + span.m_dv * float(i)) ? 1 : 0;
}

// The BT.601 luma weights for red, green and blue. They add up to 1, so a pixel with three equal
// channels keeps its value.
float Gray(const SmFloat4& c)
{
    return 0.299f * c.x + 0.587f * c.y + 0.114f * c.z;
}

// Gray results travel in the first channel, with alpha 1.
SmFloat4 One(float value)
{
    return {value, 0.0f, 0.0f, 1.0f};
}

// For even filter sizes this is the mean of a grid of point samples one source pixel apart. A
// filter of 4 by 2 takes x offsets -2 to 1 and y offsets -1 to 0, eight samples divided by 8.
SmFloat4 SuperSample(const SmShaderResources& r, uint32_t texture, float u, float v)
{
    const auto s = r.Constants<SmSuperSampling>(SuperSamplingSlot);
    const auto fx = static_cast<int32_t>(s.m_filterX);
    const auto fy = static_cast<int32_t>(s.m_filterY);
    // A size of 1 would leave the loops below empty, since 1 / 2 is 0, so a single sample is taken
    // instead.
    if (fx < 2 || fy < 2)
        return r.Sample(texture, PointSampler, u, v);
    const float stepX = 1.0f / float(s.m_sourceWidth);
    const float stepY = 1.0f / float(s.m_sourceHeight);
    SmFloat4 sum;
    for (int32_t y = -(fy / 2); y < fy / 2; ++y)
        for (int32_t x = -(fx / 2); x < fx / 2; ++x)
            sum = sum + r.Sample(texture, PointSampler, u + float(x) * stepX, v + float(y) * stepY);
    return sum * (1.0f / float(fx * fy));
}

// Bound as the passes bind them, the NV12 shaders read the planes exactly as their span forms do.
SmFloat4 Nv12(const SmShaderResources& r, float u, float v)
{
    const bool exact = IsNv12Binding(r, false);
    // In the general form only luma is supersampled; chroma is a single read of texture 1 through
    // LinierSampler.
    const float y = exact ? Nv12Luma(r, u, v) : SuperSample(r, 0, u, v).x;
    const SmFloat4 chroma = exact ? Nv12Chroma(r, u, v) : r.Sample(1, LinierSampler, u, v);
    return NmPlatform::SmShaderTexture::Nv12ToColour(y, chroma.x, chroma.y);
}

float Nv12Gray(const SmShaderResources& r, float u, float v)
{
    // Luma is already the gray value, so the chroma plane is not read.
    return IsNv12Binding(r, true) ? Nv12Luma(r, u, v) : SuperSample(r, 0, u, v).x;
}

// Needs no vertex data: ids 0, 1 and 2 give the positions (-1, 1), (3, 1) and (-1, -3), one
// triangle that covers the whole target. Over the visible part u and v run from 0 to 1, with v = 0
// at the top.
SmVertexOutput VSQuad(const SmVertexInput& input)
{
    const float u = float((input.m_vertexId << 1) & 2);
    const float v = float(input.m_vertexId & 2);
    return {{2.0f * u - 1.0f, 1.0f - 2.0f * v, 0.0f, 1.0f}, u, v};
}

// Input 0 is the position and input 1 the texture coordinate, the order in which RegisterAll lists
// POSITION and TEXCOORD.
SmVertexOutput VSDewarp(const SmVertexInput& input)
{
    return {{input.m_inputs[0].x, input.m_inputs[0].y, 0.0f, 1.0f}, input.m_inputs[1].x, input.m_inputs[1].y};
}

// A pixel shader sampling rgbTexture with the point sampler at a mapping of (u, v).
template <float (*U)(float, float), float (*V)(float, float)> void Remap(const SmShaderResources& r, SmPixelSpan& span)
{
    ForEachPixel(span, [&](float u, float v, uint32_t) { return r.Sample(0, PointSampler, U(u, v), V(u, v)); });
}

// These four functions are combined as the U and V of Remap, and they say where to read, not where
// a pixel goes. SecondOf with OneMinusFirst reads (v, 1 - u): the output's top left corner (0, 0)
// shows the input's bottom left (0, 1), a clockwise quarter turn.
float FirstOf(float a, float)
{
    return a;
}
float SecondOf(float, float b)
{
    return b;
}
float OneMinusFirst(float a, float)
{
    return 1.0f - a;
}
float OneMinusSecond(float, float b)
{
    return 1.0f - b;
}

// The row helpers of the deinterlacing shaders.
struct SmRows
{
    explicit SmRows(const SmShaderResources& r)
        : m_size(r.Constants<SmTextureSize>(TextureSizeSlot))
    {
    }
    // Taking off half a pixel makes the centre of a row come out as a whole number, and rounding
    // absorbs small errors. With 480 rows, row 3 has its centre at 3.5/480, which gives 3.5 - 0.5
    // = 3.
    int32_t Row(float v) const
    {
        return static_cast<int32_t>(std::round((v - m_size.m_pixelHeight / 2.0f) / m_size.m_pixelHeight));
    }
    // The inverse of Row. Reading at the centre keeps the point sampler away from the border
    // between two rows; a row outside the picture gives a coordinate outside 0 to 1, which is left
    // to the sampler.
    float Centre(int32_t row) const { return (float(row) + 0.5f) * m_size.m_pixelHeight; }

    SmTextureSize m_size;
};

// A deinterlacing shader: the input row `Source(y, H)` for output row y.
template <int32_t (*Source)(int32_t, int32_t)> void Deinterlace(const SmShaderResources& r, SmPixelSpan& span)
{
    // Only the row is remapped; u passes through, and the point sampler copies rows without
    // blending them.
    const SmRows rows(r);
    ForEachPixel(span, [&](float u, float v, uint32_t)
                 { return r.Sample(0, PointSampler, u, rows.Centre(Source(rows.Row(v), rows.m_size.m_height))); });
}

bool Even(int32_t y)
{
    return y % 2 == 0;
}

// Interleaves two fields stored one above the other. With h = 6, output rows 0 to 5 read input
// rows 0, 3, 1, 4, 2, 5. The (h + 1) / 2 gives the upper field the extra row of an odd height: h =
// 5 reads 0, 3, 1, 4, 2.
int32_t SeparateTopFirst(int32_t y, int32_t h)
{
    return Even(y) ? y / 2 : (y - 1) / 2 + (h + 1) / 2;
}
// The lower field supplies the even rows here: h = 6 reads 3, 0, 4, 1, 5, 2. For an odd height the
// upper field is the shorter one, so h = 5 reads 2, 0, 3, 1, 4.
int32_t SeparateBottomFirst(int32_t y, int32_t h)
{
    return !Even(y) ? y / 2 : y / 2 + h / 2;
}
// Swaps the two rows of a pair: 0, 1, 2, 3 read 1, 0, 3, 2.
int32_t InterleavedBottomFirst(int32_t y, int32_t)
{
    return Even(y) ? y + 1 : y - 1;
}
// Shows the rows of the upper field twice: 0, 1, 2, 3 read 0, 0, 1, 1.
int32_t StretchFirstHalf(int32_t y, int32_t)
{
    return Even(y) ? y / 2 : (y - 1) / 2;
}
// The same for the lower field: with h = 6, rows 0 to 5 read 3, 3, 4, 4, 5, 5.
int32_t StretchSecondHalf(int32_t y, int32_t h)
{
    return !Even(y) ? (y - 1) / 2 + h / 2 : y / 2 + h / 2;
}
// Keeps one field of an interleaved picture by doubling its rows: 0, 1, 2, 3 read 0, 0, 2, 2,
// while StretchOddRows reads 1, 1, 3, 3.
int32_t StretchEvenRows(int32_t y, int32_t)
{
    return Even(y) ? y : y - 1;
}
int32_t StretchOddRows(int32_t y, int32_t)
{
    return !Even(y) ? y : y + 1;
}

// An unweighted mean, used just to compare neighbouring rows; Gray has the weighted form.
float Mean(const SmFloat4& c)
{
    return (c.x + c.y + c.z) / 3.0f;
}

// Even rows stay as they are and odd rows are smoothed. An odd row that differs from both
// neighbours by more than 0.08 is replaced by their average; otherwise it keeps half its weight.
// Between two neighbours of 0.5, a value of 0.2 becomes 0.5, while 0.45 becomes (0.9 + 0.5 + 0.5)
// / 4 = 0.475.
void AdaptiveFilter(const SmShaderResources& r, SmPixelSpan& span)
{
    const SmRows rows(r);
    ForEachPixel(span,
                 [&](float u, float v, uint32_t)
                 {
                     const SmFloat4 c = r.Sample(0, PointSampler, u, v);
                     const int32_t y = rows.Row(v);
                     // The last row has no row beneath it to read, so it is kept even when its
                     // number is odd.
                     if (Even(y) || y >= rows.m_size.m_height - 1)
                         return c;
                     // The point samples up and down only decide which case applies; the colour
                     // written comes from a and b.
                     const SmFloat4 up = r.Sample(0, PointSampler, u, rows.Centre(y - 1));
                     const SmFloat4 down = r.Sample(0, PointSampler, u, rows.Centre(y + 1));
                     const SmFloat4 a = r.Sample(0, LinierSampler, u, rows.Centre(y - 1));
                     const SmFloat4 b = r.Sample(0, LinierSampler, u, rows.Centre(y + 1));
                     if (std::fabs(Mean(up) - Mean(c)) > 0.08f && std::fabs(Mean(down) - Mean(c)) > 0.08f)
                         return (a + b) * 0.5f;
                     return (c * 2.0f + a + b) * 0.25f;
                 });
}

// Blends even and odd rows alike with the rows above and below, with equal weights for the colour
// channels. The borders get no case of their own: row 0 asks for row -1, and the sampler settles
// what that returns.
void BlurVerticaliy(const SmShaderResources& r, SmPixelSpan& span)
{
    const SmRows rows(r);
    ForEachPixel(span,
                 [&](float u, float v, uint32_t)
                 {
                     const int32_t y = rows.Row(v);
                     const SmFloat4 sum = SmFloat4{0.0f, 0.0f, 0.0f, 1.0f} +
                                          r.Sample(0, LinierSampler, u, rows.Centre(y - 1)) +
                                          r.Sample(0, LinierSampler, u, rows.Centre(y)) +
                                          r.Sample(0, LinierSampler, u, rows.Centre(y + 1));
                     return sum * (1.0f / 3.0f);
                 });
}

// Areas to blur are marked by colour at alpha 0, full red for the first kernel and full green for
// the second. The comparison is exact, so the mask has to be read with the point sampler; a
// blended value at an edge would match neither.
bool IsBlur1(const SmFloat4& c)
{
    return c.x == 1.0f && c.w == 0.0f;
}
bool IsBlur2(const SmFloat4& c)
{
    return c.y == 1.0f && c.w == 0.0f;
}
// The cast cuts towards zero, so the range is symmetric: a kernel of 5 runs from -2 to 2.
int32_t KernelStart(float k)
{
    return static_cast<int32_t>(-0.5f * k);
}
int32_t KernelEnd(float k)
{
    return static_cast<int32_t>(0.5f * k);
}

template <bool (*Is)(const SmFloat4&)> void CreateBlurMask(const SmShaderResources& r, SmPixelSpan& span)
{
    KeepPixels(span, [&](float u, float v) { return Is(r.Sample(0, PointSampler, u, v)); });
}

// Widens the mask up and down by half a kernel. With a kernel of 9, a pixel four rows above or
// below a marked one is kept too. Three points are tested, the pixel and the two ends of the
// kernel, not the rows between them.
template <bool (*Is)(const SmFloat4&), bool Second>
void CreateExtendedBlurMask(const SmShaderResources& r, SmPixelSpan& span)
{
    const auto mask = r.Constants<SmMaskValues>(MaskValuesSlot);
    const float k = Second ? mask.m_kernelSize2 : mask.m_kernelSize1;
    const float height = float(mask.m_height);
    KeepPixels(span,
               [&](float u, float v)
               {
                   return Is(r.Sample(0, PointSampler, u, v)) ||
                          Is(r.Sample(0, PointSampler, u, v + float(KernelStart(k)) / height)) ||
                          Is(r.Sample(0, PointSampler, u, v + float(KernelEnd(k)) / height));
               });
}

// Both blur marks have alpha 0, so the alpha test alone tells solid areas from them and from the
// empty background.
void CreateSolidMask(const SmShaderResources& r, SmPixelSpan& span)
{
    KeepPixels(span, [&](float u, float v) { return r.Sample(0, PointSampler, u, v).w != 0.0f; });
}

// Alpha 0 is shared with the blur marks, so the colour channels have to be zero as well.
void CreateNonMask(const SmShaderResources& r, SmPixelSpan& span)
{
    KeepPixels(span,
               [&](float u, float v)
               {
                   const SmFloat4 c = r.Sample(0, PointSampler, u, v);
                   return c.x == 0.0f && c.y == 0.0f && c.z == 0.0f && c.w == 0.0f;
               });
}

template <bool Second> void ApplyHorizontalBlurMask(const SmShaderResources& r, SmPixelSpan& span)
{
    const auto mask = r.Constants<SmMaskValues>(MaskValuesSlot);
    const float k = Second ? mask.m_kernelSize2 : mask.m_kernelSize1;
    const float width = float(mask.m_width);
    // The kernel size is cut to a whole number before the division, so it has to be at least 1. A
    // size of 5 sums five samples and scales by 1/5.
    const float divisor = 1.0f / float(static_cast<int32_t>(k));
    ForEachPixel(span,
                 [&](float u, float v, uint32_t)
                 {
                     SmFloat4 sum{0.0f, 0.0f, 0.0f, 1.0f};
                     for (int32_t i = KernelStart(k); i <= KernelEnd(k); ++i)
                         sum = sum + r.Sample(0, PointSampler, u + float(i) / width, v);
                     return sum * divisor;
                 });
}

template <bool Second> void ApplyVerticalBlurMask(const SmShaderResources& r, SmPixelSpan& span)
{
    const auto mask = r.Constants<SmMaskValues>(MaskValuesSlot);
    const float k = Second ? mask.m_kernelSize2 : mask.m_kernelSize1;
    const auto height = static_cast<int32_t>(mask.m_height);
    const float divisor = 1.0f / float(static_cast<int32_t>(k));
    ForEachPixel(span,
                 [&](float, float, uint32_t i)
                 {
                     SmFloat4 sum{0.0f, 0.0f, 0.0f, 1.0f};
                     // Reads by target pixel position instead of (u, v), so source and target
                     // pixels have to line up one to one. Rows are clamped to the picture, which
                     // repeats the border row: at y = 1 with a kernel of 7, offset -3 gives -2 and
                     // reads row 0.
                     const int32_t x = span.m_x + static_cast<int32_t>(i);
                     for (int32_t k0 = KernelStart(k); k0 <= KernelEnd(k); ++k0)
                         sum = sum + r.Texture(0).Load(x, std::min(std::max(0, span.m_y + k0), height - 1));
                     return sum * divisor;
                 });
}

template <uint32_t Sampler> void SampleInput(const SmShaderResources& r, SmPixelSpan& span)
{
    ForEachPixel(span, [&](float u, float v, uint32_t) { return r.Sample(0, Sampler, u, v); });
}

void RegisterAll()
{
    using NmPlatform::CmShaderRegistry;
    CmShaderRegistry::RegisterVertexShader("VSQuad", VSQuad);
    CmShaderRegistry::RegisterVertexShader("VSDewarp", VSDewarp, {"POSITION", "TEXCOORD"});

    const struct
    {
        // The key by which the shader is registered, so odd spellings such as BlurVerticaliy have
        // to stay as they are.
        const char* name;
        NmPlatform::PixelShaderEntry entry;
        // Optional: it stays null for shaders that have no separate span form.
        NmPlatform::PixelSpanWriter spanWriter = nullptr;
    } pixelShaders[] = {
        {"BGRAPixelShader", SampleInput<LinierSampler>},
        {"SuperSampleBGRAPixelShader", [](const SmShaderResources& r, SmPixelSpan& span)
         { ForEachPixel(span, [&](float u, float v, uint32_t) { return SuperSample(r, 0, u, v); }); }},
        {"SuperSampleBGRAToGrayPixelShader", [](const SmShaderResources& r, SmPixelSpan& span)
         { ForEachPixel(span, [&](float u, float v, uint32_t) { return One(Gray(SuperSample(r, 0, u, v))); }); }},
        {"SuperSampleNV12PixelShader",
         [](const SmShaderResources& r, SmPixelSpan& span)
         { ForEachPixel(span, [&](float u, float v, uint32_t) { return Nv12(r, u, v); }); },
         WriteNv12ColourSpan},
        {"SuperSampleNV12ToGrayPixelShader",
         [](const SmShaderResources& r, SmPixelSpan& span)
         { ForEachPixel(span, [&](float u, float v, uint32_t) { return One(Nv12Gray(r, u, v)); }); },
         WriteNv12GraySpan},
        {"Rotation90PixelShader", Remap<SecondOf, OneMinusFirst>},
        {"Rotation180PixelShader", Remap<OneMinusFirst, OneMinusSecond>},
        {"Rotate270PixelShader", Remap<OneMinusSecond, FirstOf>},
        {"FlipPixelShader", Remap<FirstOf, OneMinusSecond>},
        {"MirrorPixelShader", Remap<OneMinusFirst, SecondOf>},
        {"Rotate90AndFlipPixelShader", Remap<OneMinusSecond, OneMinusFirst>},
        {"Rotate90AndMirrorPixelShader", Remap<SecondOf, FirstOf>},
        {"DeinterlaceTwoFieldsSeparateTopFirst", Deinterlace<SeparateTopFirst>},
        {"DeinterlaceTwoFieldsSeparateBottomFirst", Deinterlace<SeparateBottomFirst>},
        {"DeinterlaceTwoFieldsInterleavedBottomFirst", Deinterlace<InterleavedBottomFirst>},
        {"DeinterlaceStretchFirstHalf", Deinterlace<StretchFirstHalf>},
        {"DeinterlaceStretchSecondtHalf", Deinterlace<StretchSecondHalf>},
        {"DeinterlaceStretchEvenRows", Deinterlace<StretchEvenRows>},
        {"DeinterlaceStretchOddRows", Deinterlace<StretchOddRows>},
        {"AdaptiveFilter", AdaptiveFilter},
        {"BlurVerticaliy", BlurVerticaliy},
        {"CreateBlurMask1", CreateBlurMask<IsBlur1>},
        {"CreateBlurMask2", CreateBlurMask<IsBlur2>},
        {"CreateExtendedBlurMask1", CreateExtendedBlurMask<IsBlur1, false>},
        {"CreateExtendedBlurMask2", CreateExtendedBlurMask<IsBlur2, true>},
        {"CreateSolidMask", CreateSolidMask},
        {"CreateNonMask", CreateNonMask},
        {"ApplyHorizontalBlurMask1", ApplyHorizontalBlurMask<false>},
        {"ApplyHorizontalBlurMask2", ApplyHorizontalBlurMask<true>},
        {"ApplyVerticalBlurMask1", ApplyVerticalBlurMask<false>},
        {"ApplyVerticalBlurMask2", ApplyVerticalBlurMask<true>},
        {"ApplySolidMask", SampleInput<PointSampler>},
        {"ApplyNonMask", SampleInput<LinierSampler>},
    };
    for (const auto& shader : pixelShaders)
        CmShaderRegistry::RegisterPixelShader(shader.name, shader.entry, shader.spanWriter);
}
} // namespace

void RegisterBuiltInShaders()
{
    // Threads that arrive during the first call wait until registration is complete; later calls
    // return without registering again.
    static std::once_flag once;
    std::call_once(once, RegisterAll);
}
} // namespace NmMediaProcessing
