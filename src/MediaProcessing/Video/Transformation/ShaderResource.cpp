/*
 * Keeps the HLSL as two string constants and hands out their addresses and sizes. The pixel
 * entries share registers: t0 is the picture or the luma, t1 the chroma, s0 and s1 the samplers,
 * while b0 feeds the mask and blur entries, b1 super-sampling and b2 the entries that work by
 * rows. Masked blurring takes separate passes: the mask entries write no colour and discard
 * pixels, so that the remaining ones mark the depth-stencil target, and the Apply entries are
 * tested against it before shading. The caller has to bind whatever the chosen entry reads.
 */
#include "MediaProcessing/Video/Transformation/ShaderResource.h"

namespace NmMediaProcessing
{
namespace
{
// VSQuad needs no vertex buffer. Ids 0, 1 and 2 give texture coordinates (0,0), (2,0) and (0,2),
// and so positions (-1,1), (3,1) and (-1,-3): a triangle larger than the viewport, of which
// clipping leaves the part with coordinates 0 to 1. A single triangle has no diagonal seam as two
// would have. VSDewarp passes its input through, so its vertices must already be in clip space,
// and the caller needs an input layout with POSITION and TEXCOORD.
constexpr char VertexText[] = R"(struct VS_OUTPUT
{
    float4 Position : SV_POSITION;
    float2 Tex : TEXCOORD0;
};

// One triangle over the whole viewport, texture coordinates 0 to 1 across it, v = 0 at the top.
VS_OUTPUT VSQuad(uint id : SV_VertexID)
{
    VS_OUTPUT output;
    output.Tex = float2((id << 1) & 2, id & 2);
    output.Position = float4(output.Tex * float2(2, -2) + float2(-1, 1), 0, 1);
    return output;
}

struct VS_DEWARP_INPUT
{
    float2 Position : POSITION;
    float2 Tex : TEXCOORD;
};

VS_OUTPUT VSDewarp(VS_DEWARP_INPUT input)
{
    VS_OUTPUT output;
    output.Position = float4(input.Position, 0, 1);
    output.Tex = input.Tex;
    return output;
}
)";

// SuperSample needs even filter sizes: its loops take offsets -f/2 to f/2 - 1 and the sum is
// divided by f.x * f.y. Going from 1920 to 640 across with size 2, pixel 0 lands on the centre of
// texel 1 and averages texels 0 and 1. Row turns a coordinate into a row number and Centre turns
// it back, so b2PixelHeight must be 1 / b2Height. With four rows,
// DeinterlaceTwoFieldsSeparateTopFirst fills rows 0, 1, 2, 3 from 0, 2, 1, 3; the + 1 in its
// offset leaves room for the extra even row of an odd height.
constexpr char PixelText[] = R"(struct PS_INPUT
{
    float4 Position : SV_POSITION;
    float2 Tex : TEXCOORD0;
};

SamplerState PointSampler : register(s0);
SamplerState LinierSampler : register(s1);

cbuffer MaskValues : register(b0)
{
    uint width;
    uint height;
    float kernelSize1;
    float kernelSize2;
};

cbuffer SuperSampling : register(b1)
{
    uint2 SuperSamplingFilterSize;
    uint2 SuperSamplingSourceSize;
};

cbuffer TextureSize : register(b2)
{
    float b2PixelWidth;
    float b2PixelHeight;
    int b2Width;
    int b2Height;
};

Texture2D rgbTexture : register(t0);
Texture2D luminanceChannel : register(t0);
Texture2D chrominanceChannel : register(t1);
Texture2D TexInput : register(t0);

static const float3x3 YuvToRgb = { 1.164383, 0.0, 1.596027, 1.164383, -0.391762, -0.812968, 1.164383, 2.017232, 0.0 };

float4 Nv12ToRgb(float y, float2 uv)
{
    float3 yuv = float3(y - 0.062745, uv.x - 0.501960, uv.y - 0.501960);
    return float4(saturate(mul(YuvToRgb, yuv)), 1);
}

float Gray(float4 c)
{
    return dot(c.rgb, float3(0.299, 0.587, 0.114));
}

float4 SuperSample(Texture2D source, float2 tex)
{
    int2 f = int2(SuperSamplingFilterSize);
    if (f.x < 2 || f.y < 2)
        return source.Sample(PointSampler, tex);
    float2 step = 1.0 / float2(SuperSamplingSourceSize);
    float4 sum = 0;
    for (int y = -(f.y / 2); y < f.y / 2; ++y)
        for (int x = -(f.x / 2); x < f.x / 2; ++x)
            sum += source.Sample(PointSampler, tex + float2(x, y) * step);
    return sum / (f.x * f.y);
}

int Row(float v) { return (int)round((v - b2PixelHeight / 2) / b2PixelHeight); }
float Centre(int r) { return (r + 0.5) * b2PixelHeight; }
float4 RowSample(float u, int r) { return rgbTexture.Sample(PointSampler, float2(u, Centre(r))); }
float4 RowLinear(float u, int r) { return rgbTexture.Sample(LinierSampler, float2(u, Centre(r))); }

float4 BGRAPixelShader(PS_INPUT input) : SV_Target { return rgbTexture.Sample(LinierSampler, input.Tex); }
float4 SuperSampleBGRAPixelShader(PS_INPUT input) : SV_Target { return SuperSample(rgbTexture, input.Tex); }
float SuperSampleBGRAToGrayPixelShader(PS_INPUT input) : SV_Target { return Gray(SuperSample(rgbTexture, input.Tex)); }
float4 SuperSampleNV12PixelShader(PS_INPUT input) : SV_Target
{
    return Nv12ToRgb(SuperSample(luminanceChannel, input.Tex).r, chrominanceChannel.Sample(LinierSampler, input.Tex).rg);
}
float SuperSampleNV12ToGrayPixelShader(PS_INPUT input) : SV_Target { return SuperSample(luminanceChannel, input.Tex).r; }

float4 Rotation90PixelShader(PS_INPUT i) : SV_Target { return rgbTexture.Sample(PointSampler, float2(i.Tex.y, 1 - i.Tex.x)); }
float4 Rotation180PixelShader(PS_INPUT i) : SV_Target { return rgbTexture.Sample(PointSampler, 1 - i.Tex); }
float4 Rotate270PixelShader(PS_INPUT i) : SV_Target { return rgbTexture.Sample(PointSampler, float2(1 - i.Tex.y, i.Tex.x)); }
float4 FlipPixelShader(PS_INPUT i) : SV_Target { return rgbTexture.Sample(PointSampler, float2(i.Tex.x, 1 - i.Tex.y)); }
float4 MirrorPixelShader(PS_INPUT i) : SV_Target { return rgbTexture.Sample(PointSampler, float2(1 - i.Tex.x, i.Tex.y)); }
float4 Rotate90AndFlipPixelShader(PS_INPUT i) : SV_Target { return rgbTexture.Sample(PointSampler, 1 - i.Tex.yx); }
float4 Rotate90AndMirrorPixelShader(PS_INPUT i) : SV_Target { return rgbTexture.Sample(PointSampler, i.Tex.yx); }

float4 DeinterlaceTwoFieldsSeparateTopFirst(PS_INPUT i) : SV_Target
{
    int y = Row(i.Tex.y);
    return RowSample(i.Tex.x, (y % 2 == 0) ? y / 2 : (y - 1) / 2 + (b2Height + 1) / 2);
}
float4 DeinterlaceTwoFieldsSeparateBottomFirst(PS_INPUT i) : SV_Target
{
    int y = Row(i.Tex.y);
    return RowSample(i.Tex.x, (y % 2 == 1) ? y / 2 : y / 2 + b2Height / 2);
}
float4 DeinterlaceTwoFieldsInterleavedBottomFirst(PS_INPUT i) : SV_Target
{
    int y = Row(i.Tex.y);
    return RowSample(i.Tex.x, (y % 2 == 0) ? y + 1 : y - 1);
}
float4 DeinterlaceStretchFirstHalf(PS_INPUT i) : SV_Target
{
    int y = Row(i.Tex.y);
    return RowSample(i.Tex.x, (y % 2 == 0) ? y / 2 : (y - 1) / 2);
}
float4 DeinterlaceStretchSecondtHalf(PS_INPUT i) : SV_Target
{
    int y = Row(i.Tex.y);
    return RowSample(i.Tex.x, (y % 2 == 1) ? (y - 1) / 2 + b2Height / 2 : y / 2 + b2Height / 2);
}
float4 DeinterlaceStretchEvenRows(PS_INPUT i) : SV_Target
{
    int y = Row(i.Tex.y);
    return RowSample(i.Tex.x, (y % 2 == 0) ? y : y - 1);
}
float4 DeinterlaceStretchOddRows(PS_INPUT i) : SV_Target
{
    int y = Row(i.Tex.y);
    return RowSample(i.Tex.x, (y % 2 == 1) ? y : y + 1);
}

float Mean(float4 c) { return (c.r + c.g + c.b) / 3; }

float4 AdaptiveFilter(PS_INPUT i) : SV_Target
{
    float4 c = rgbTexture.Sample(PointSampler, i.Tex);
    int y = Row(i.Tex.y);
    if (y % 2 == 0 || y >= b2Height - 1)
        return c;
    float4 up = RowSample(i.Tex.x, y - 1);
    float4 down = RowSample(i.Tex.x, y + 1);
    float4 a = RowLinear(i.Tex.x, y - 1);
    float4 b = RowLinear(i.Tex.x, y + 1);
    if (abs(Mean(up) - Mean(c)) > 0.08 && abs(Mean(down) - Mean(c)) > 0.08)
        return (a + b) / 2;
    return (2 * c + a + b) / 4;
}

float4 BlurVerticaliy(PS_INPUT i) : SV_Target
{
    int y = Row(i.Tex.y);
    return (float4(0, 0, 0, 1) + RowLinear(i.Tex.x, y - 1) + RowLinear(i.Tex.x, y) + RowLinear(i.Tex.x, y + 1)) / 3;
}

bool IsBlur1(float4 c) { return c.r == 1 && c.a == 0; }
bool IsBlur2(float4 c) { return c.g == 1 && c.a == 0; }
int KernelStart(float k) { return (int)(-0.5 * k); }
int KernelEnd(float k) { return (int)(0.5 * k); }

void CreateBlurMask1(PS_INPUT i) { if (!IsBlur1(TexInput.Sample(PointSampler, i.Tex))) discard; }
void CreateBlurMask2(PS_INPUT i) { if (!IsBlur2(TexInput.Sample(PointSampler, i.Tex))) discard; }
void CreateExtendedBlurMask1(PS_INPUT i)
{
    if (IsBlur1(TexInput.Sample(PointSampler, i.Tex))) return;
    if (IsBlur1(TexInput.Sample(PointSampler, i.Tex + float2(0, KernelStart(kernelSize1) / (float)height)))) return;
    if (IsBlur1(TexInput.Sample(PointSampler, i.Tex + float2(0, KernelEnd(kernelSize1) / (float)height)))) return;
    discard;
}
void CreateExtendedBlurMask2(PS_INPUT i)
{
    if (IsBlur2(TexInput.Sample(PointSampler, i.Tex))) return;
    if (IsBlur2(TexInput.Sample(PointSampler, i.Tex + float2(0, KernelStart(kernelSize2) / (float)height)))) return;
    if (IsBlur2(TexInput.Sample(PointSampler, i.Tex + float2(0, KernelEnd(kernelSize2) / (float)height)))) return;
    discard;
}
void CreateSolidMask(PS_INPUT i) { if (TexInput.Sample(PointSampler, i.Tex).a == 0) discard; }
void CreateNonMask(PS_INPUT i) { if (any(TexInput.Sample(PointSampler, i.Tex) != 0)) discard; }

float4 HorizontalBlur(float2 tex, float k)
{
    float4 sum = float4(0, 0, 0, 1);
    for (int x = KernelStart(k); x <= KernelEnd(k); ++x)
        sum += TexInput.Sample(PointSampler, tex + float2(x / (float)width, 0));
    return sum / (int)k;
}
float4 VerticalBlur(float4 position, float k)
{
    float4 sum = float4(0, 0, 0, 1);
    for (int y = KernelStart(k); y <= KernelEnd(k); ++y)
        sum += TexInput.Load(int3(position.x, min(max(0, (int)position.y + y), (int)height - 1), 0));
    return sum / (int)k;
}
[earlydepthstencil] float4 ApplyHorizontalBlurMask1(PS_INPUT i) : SV_Target { return HorizontalBlur(i.Tex, kernelSize1); }
[earlydepthstencil] float4 ApplyHorizontalBlurMask2(PS_INPUT i) : SV_Target { return HorizontalBlur(i.Tex, kernelSize2); }
[earlydepthstencil] float4 ApplyVerticalBlurMask1(PS_INPUT i) : SV_Target { return VerticalBlur(i.Position, kernelSize1); }
[earlydepthstencil] float4 ApplyVerticalBlurMask2(PS_INPUT i) : SV_Target { return VerticalBlur(i.Position, kernelSize2); }
[earlydepthstencil] float4 ApplySolidMask(PS_INPUT i) : SV_Target { return TexInput.Sample(PointSampler, i.Tex); }
[earlydepthstencil] float4 ApplyNonMask(PS_INPUT i) : SV_Target { return TexInput.Sample(LinierSampler, i.Tex); }
)";
} // namespace

const char* SmShaderResource::VertexShaderText()
{
    // Points to static storage: valid for the whole run and not to be freed.
    return VertexText;
}

size_t SmShaderResource::VertexShaderTextSize()
{
    // VertexText has to remain an array: on a pointer, sizeof would give the pointer's size rather
    // than the length of the text.
    return sizeof(VertexText);
}

// The horizontal and vertical blur entries fit odd kernel sizes: size 5 takes offsets -2 to 2 and
// divides by 5. The extended masks also keep a pixel when the one at either end of that span,
// above or below, is marked, which is as far as the vertical blur reads. VerticalBlur limits its
// row itself, because Load, unlike Sample, has no sampler to clamp the address.
const char* SmShaderResource::PixelShaderText()
{
    // Entries are chosen by their name as a string, so renaming a function in the text breaks its
    // callers without an error from the C++ compiler.
    return PixelText;
}

size_t SmShaderResource::PixelShaderTextSize()
{
    // Taken from the array itself, so edits to the text need no change here.
    return sizeof(PixelText);
}
} // namespace NmMediaProcessing
