#pragma once

#include "MediaProcessing/Video/DxSurface/DxSurface.h"
#include "MediaProcessing/Video/Transformation/DxTransformationHelper.h"

#include <memory>
#include <string>

namespace NmMediaProcessing
{
// One shader pass: renders an input surface into an output surface of the helper's target
// shape. The output may hold a surface from an earlier call, which is reused when it has that
// shape.
class ImDxTransformation
{
public:
    virtual ~ImDxTransformation() = default;
    virtual void Execute(const std::shared_ptr<CmDxSurface>& input, std::shared_ptr<CmDxSurface>& output) = 0;
    // Lets go of every Direct3D object of the pass, so that the next Execute makes them again on
    // the current device.
    virtual void ReleaseResources() = 0;
};

// The steps the passes share, over the bundle's helper.
class CmDxTransformation : public ImDxTransformation
{
public:
    explicit CmDxTransformation(std::shared_ptr<CmDxTransformationHelper> helper)
        : m_helper(std::move(helper))
    {
    }

protected:
    NmPlatform::CmComPtr<ID3D11Device> Device() const { return m_helper->Device(); }
    NmPlatform::CmComPtr<ID3D11DeviceContext1> Context() const { return m_helper->Context(); }
    // The shader of the entry point on the current device, replacing the one held. A failure of
    // the factory is thrown (throw_if_fail), so no pass draws without its shader.
    void CreateVertexShader(const std::string& entryPoint, NmPlatform::CmComPtr<ID3D11VertexShader>& shader);
    void CreatePixelShader(const std::string& entryPoint, NmPlatform::CmComPtr<ID3D11PixelShader>& shader);
    // No render target and no views at slots 0 .. count - 1.
    void UnbindResources(uint32_t count);

    // The render step: steps 1 and 2 take or reuse the output and copy the input's attributes.
    void PrepareOutput(const std::shared_ptr<CmDxSurface>& input, std::shared_ptr<CmDxSurface>& output);
    // Steps 3 to 8: the output as render target, the input through one view without
    // description at slot 0, the shaders, and the full-screen triangle.
    void Render(const std::shared_ptr<CmDxSurface>& input, const std::shared_ptr<CmDxSurface>& output,
                ID3D11VertexShader* vertexShader, ID3D11PixelShader* pixelShader);
    // Steps 3 and 4 alone: unbinds and sets the output as render target.
    void BindRenderTarget(const std::shared_ptr<CmDxSurface>& output);

    std::shared_ptr<CmDxTransformationHelper> m_helper;
};
} // namespace NmMediaProcessing
