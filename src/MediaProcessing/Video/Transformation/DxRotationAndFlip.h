#pragma once

#include "MediaProcessing/Image/ImageOrientation.h"
#include "MediaProcessing/Video/Transformation/DxTransformation.h"

namespace NmMediaProcessing
{
// Renders a surface upright: applies its orientation (quarter turns, flipped, mirrored) with one
// pixel shader and marks the output with the identity orientation. The shader is chosen again
// whenever the orientation differs from the one it was chosen for, so the picture always matches
// the output size that follows the orientation.
class CmDxRotationAndFlip : public CmDxTransformation
{
public:
    explicit CmDxRotationAndFlip(std::shared_ptr<CmDxTransformationHelper> helper)
        : CmDxTransformation(std::move(helper))
    {
    }

    void Execute(const std::shared_ptr<CmDxSurface>& input, std::shared_ptr<CmDxSurface>& output) override;
    void ReleaseResources() override;

    // The entry point that draws the picture of `orientation`.
    static const char* ShaderName(const SmImageOrientation& orientation);

private:
    void PrepareShaders(const SmImageOrientation& orientation);

    NmPlatform::CmComPtr<ID3D11VertexShader> m_vertexShader;
    NmPlatform::CmComPtr<ID3D11PixelShader> m_pixelShader;
    const char* m_pixelShaderName = nullptr; // the entry point of the shader held
};
} // namespace NmMediaProcessing
