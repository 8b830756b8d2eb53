#pragma once

#include "MediaProcessing/Video/Transformation/DxTransformation.h"

#include <array>
#include <cstdint>

namespace NmMediaProcessing
{
// Brings a surface to the helper's target size and format: NV12 to BGRA or grey, BGRA to grey,
// and scaling. Scaling down by two or more averages a block of input pixels per output pixel
// (super-sampling); anything else takes one sample per pixel. The pixel shader is chosen on
// every call from the input's format and the target format, one shader kept per choice, so a
// pass that sees NV12 and then BGRA reads each as what it is.
class CmDxBasicTransformation : public CmDxTransformation
{
public:
    explicit CmDxBasicTransformation(std::shared_ptr<CmDxTransformationHelper> helper)
        : CmDxTransformation(std::move(helper))
    {
    }

    // An empty input: NmError::CmError "Input surface is null, a valid input surface must be
    // provided!".
    void Execute(const std::shared_ptr<CmDxSurface>& input, std::shared_ptr<CmDxSurface>& output) override;
    void ReleaseResources() override;

private:
    // The shader for an input of `inputFormat`, made on first need.
    ID3D11PixelShader* PrepareShaders(uint32_t inputFormat);
    void UpdateSuperSampler(const std::array<uint32_t, 4>& values, SmDxSurfaceSize output);

    NmPlatform::CmComPtr<ID3D11Buffer> m_superSamplingBuffer;
    std::array<uint32_t, 4> m_superSamplingValues{};
    bool m_bufferValid = false;
    NmPlatform::CmComPtr<ID3D11VertexShader> m_vertexShader;
    // By [input NV12][target grey].
    NmPlatform::CmComPtr<ID3D11PixelShader> m_pixelShaders[2][2];
};
} // namespace NmMediaProcessing
