#pragma once

#include "Platform/Direct3D11/ShaderRegistry.h"

#include <cstdint>

// The NV12 shaders over a span along one row: the super-sampled luma block and the bilinear
// chroma, with the same samples and the same arithmetic as their per-pixel form.
namespace NmMediaProcessing
{
constexpr uint32_t PointSampler = 0;
constexpr uint32_t LinierSampler = 1;
constexpr uint32_t SuperSamplingSlot = 1;

struct SmSuperSampling
{
    uint32_t m_filterX;
    uint32_t m_filterY;
    uint32_t m_sourceWidth;
    uint32_t m_sourceHeight;
};

// Whether the views and samplers bound are the NV12 planes with the point sampler at 0 and, for
// colour, the bilinear one at 1: what the NV12 shaders read exactly rather than through Sample.
bool IsNv12Binding(const NmPlatform::SmShaderResources& resources, bool gray);
// With IsNv12Binding, the luma of the super-sampling block at (u, v): the texels summed as
// integers and scaled once.
float Nv12Luma(const NmPlatform::SmShaderResources& resources, float u, float v);
// With IsNv12Binding, the bilinear chroma (Cb, Cr) at (u, v): bytes mixed, then scaled.
NmPlatform::SmFloat4 Nv12Chroma(const NmPlatform::SmShaderResources& resources, float u, float v);

// The whole-span forms of "SuperSampleNV12PixelShader" and "SuperSampleNV12ToGrayPixelShader".
bool WriteNv12ColourSpan(const NmPlatform::SmShaderResources& resources, const NmPlatform::SmPixelSpan& span,
                         NmPlatform::EmTexelLayout layout, uint8_t* row);
bool WriteNv12GraySpan(const NmPlatform::SmShaderResources& resources, const NmPlatform::SmPixelSpan& span,
                       NmPlatform::EmTexelLayout layout, uint8_t* row);
} // namespace NmMediaProcessing
