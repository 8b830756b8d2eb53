/*
 * Holds the device, surface pool and target size that a pass works with, and carries out the draw
 * itself. SetSurfacePool adopts the device of a surface and prepares its context; SetTargetSize
 * then fixes the viewport and the size of outputs. A pass calls PrepareOutput to reuse or replace
 * its output, then Render to bind the output, the input and the shaders and draw. Bindings live on
 * the device context and outlast the call, so each draw clears the old ones first.
 */
#include "MediaProcessing/Video/Transformation/DxTransformation.h"

#include "MediaProcessing/Common/ThrowIfFail.h"
#include "MediaProcessing/Video/DxSurface/DxSurfaceFactory.h"
#include "MediaProcessing/Video/Transformation/DxShaderFactory.h"
#include "Primitives/Common/Error.h"

namespace NmMediaProcessing
{
// Device and Context go through this check, so using either before a device is set throws instead
// of dereferencing null.
std::shared_ptr<NmHardwareInformation::SmDX11DeviceInfo> CmDxTransformationHelper::Dx11Device() const
{
    if (m_device == nullptr)
        throw NmError::CmError(QM_LOCATION, "Dx11Device info is not set");
    return m_device;
}

NmPlatform::CmComPtr<ID3D11Device> CmDxTransformationHelper::Device() const
{
    return Dx11Device()->m_device;
}

NmPlatform::CmComPtr<ID3D11DeviceContext1> CmDxTransformationHelper::Context() const
{
    return Dx11Device()->m_context;
}

// Devices are compared by pointer identity. Returns true only when the device changed, which also
// replaces the pool. `surface` must not be null.
bool CmDxTransformationHelper::SetSurfacePool(const std::shared_ptr<CmDxSurface>& surface)
{
    std::shared_ptr<NmHardwareInformation::SmDX11DeviceInfo> device = surface->DeviceInfo();
    if (device == m_device)
        return false;
    m_surfacePool = CmDxSurfacePool::Create(std::make_shared<CmDxSurfaceFactory>(device));
    // Stored before InitializeForRendering, which reads the device through Context and
    // UpdateViewport.
    m_device = std::move(device);
    InitializeForRendering();
    return true;
}

void CmDxTransformationHelper::InitializeForRendering()
{
    // Applies a target size that was set before there was a device; without a size it does
    // nothing.
    UpdateViewport();
    NmPlatform::CmComPtr<ID3D11DeviceContext1> context = Context();
    context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    try
    {
        // Slot 0 stands for both slots: if it already holds a sampler, the context's samplers are
        // left as they are.
        NmPlatform::CmComPtr<ID3D11SamplerState> bound;
        context->PSGetSamplers(0, 1, bound.ReleaseAndGetAddressOf());
        if (bound)
            return;
        // Slot 0 gets point filtering and slot 1 linear. The context keeps its own reference to a
        // bound sampler, so the local pointer may go out of scope.
        for (UINT slot = 0; slot < 2; ++slot)
        {
            const D3D11_SAMPLER_DESC description =
                ClampedSamplerDescription(slot == 0 ? D3D11_FILTER_MIN_MAG_MIP_POINT : D3D11_FILTER_MIN_MAG_MIP_LINEAR);
            NmPlatform::CmComPtr<ID3D11SamplerState> sampler;
            throw_if_fail(Device()->CreateSamplerState(&description, sampler.ReleaseAndGetAddressOf()));
            ID3D11SamplerState* samplers[] = {sampler.Get()};
            context->PSSetSamplers(slot, 1, samplers);
        }
    }
    catch (const NmError::CmError& error)
    {
        throw NmError::CmError(QM_LOCATION, "Failed to set shader sampler", error);
    }
}

void CmDxTransformationHelper::SetTargetSize(uint32_t width, uint32_t height)
{
    m_targetWidth = width;
    m_targetHeight = height;
    UpdateViewport();
}

void CmDxTransformationHelper::UpdateViewport()
{
    // Size and device may arrive in either order; whichever comes last sets the viewport.
    if (m_targetWidth == NotSet || m_targetHeight == NotSet || m_device == nullptr)
        return;
    const D3D11_VIEWPORT viewport = {0.0f, 0.0f, float(m_targetWidth), float(m_targetHeight), 0.0f, 1.0f};
    Context()->RSSetViewports(1, &viewport);
}

// An output is reused only if format, kind and both sides match. With a target of 1080x1920, a
// 1920x1080 surface is replaced although its area is equal.
bool CmDxTransformationHelper::NeedsNewSurface(const std::shared_ptr<CmDxSurface>& surface) const
{
    if (surface == nullptr)
        return true;
    const SmDxSurfaceSize size = surface->Size();
    return surface->DXGIFormat() != m_targetFormat || surface->SurfaceKind() != DxSurfaceRenderTarget ||
           size.m_width != m_targetWidth || size.m_height != m_targetHeight;
}

void CmDxTransformationHelper::CreateSurface(std::shared_ptr<CmDxSurface>& out)
{
    if (m_surfacePool != nullptr)
    {
        out = m_surfacePool->GetSurface(m_targetWidth, m_targetHeight, m_targetFormat, 0, DxSurfaceRenderTarget);
        return;
    }
    // Without a pool the surface is made directly, which needs both sides set and a device; either
    // one missing throws.
    if (m_targetWidth == NotSet || m_targetHeight == NotSet)
        throw NmError::CmError(QM_LOCATION, "Failed to create surface, target width and target height not set");
    out = std::make_shared<CmDxSurface>(m_targetWidth, m_targetHeight, m_targetFormat, 0, Dx11Device(),
                                        DxSurfaceRenderTarget);
}

void CmDxTransformation::CreateVertexShader(const std::string& entryPoint,
                                            NmPlatform::CmComPtr<ID3D11VertexShader>& shader)
{
    // Emptied first, so a failure leaves the caller with no shader rather than the previous one.
    // PrepareShaders in the rotation pass tests for that.
    shader.Reset();
    throw_if_fail(CmDxShaderFactory::Instance().CreateVertexShader(entryPoint, Device().Get(), shader));
}

void CmDxTransformation::CreatePixelShader(const std::string& entryPoint,
                                           NmPlatform::CmComPtr<ID3D11PixelShader>& shader)
{
    shader.Reset();
    throw_if_fail(CmDxShaderFactory::Instance().CreatePixelShader(entryPoint, Device().Get(), shader));
}

// Direct3D 11 does not allow a texture to be bound for reading and as a render target at once.
// Clearing the target and the first `count` pixel shader slots lets one pass's output become the
// next one's input.
void CmDxTransformation::UnbindResources(uint32_t count)
{
    NmPlatform::CmComPtr<ID3D11DeviceContext1> context = Context();
    ID3D11RenderTargetView* noTarget[] = {nullptr};
    context->OMSetRenderTargets(1, noTarget, nullptr);
    ID3D11ShaderResourceView* noView[] = {nullptr};
    for (uint32_t i = 0; i < count; ++i)
        context->PSSetShaderResources(i, 1, noView);
}

void CmDxTransformation::PrepareOutput(const std::shared_ptr<CmDxSurface>& input, std::shared_ptr<CmDxSurface>& output)
{
    if (m_helper->NeedsNewSurface(output))
        m_helper->CreateSurface(output);
    // Done for a reused output too, so it does not keep attributes from an earlier picture.
    output->CopyAttributesFrom(*input);
}

void CmDxTransformation::BindRenderTarget(const std::shared_ptr<CmDxSurface>& output)
{
    // One slot is enough, because Render binds its input to slot 0 only.
    UnbindResources(1);
    NmPlatform::CmComPtr<ID3D11RenderTargetView> target;
    throw_if_fail(Device()->CreateRenderTargetView(output->Texture().get(), nullptr, target.ReleaseAndGetAddressOf()));
    ID3D11RenderTargetView* targets[] = {target.Get()};
    Context()->OMSetRenderTargets(1, targets, nullptr);
}

void CmDxTransformation::Render(const std::shared_ptr<CmDxSurface>& input, const std::shared_ptr<CmDxSurface>& output,
                                ID3D11VertexShader* vertexShader, ID3D11PixelShader* pixelShader)
{
    // Has to come before the input is bound, since it clears slot 0.
    BindRenderTarget(output);
    NmPlatform::CmComPtr<ID3D11ShaderResourceView> view;
    throw_if_fail(Device()->CreateShaderResourceView(input->Texture().get(), nullptr, view.ReleaseAndGetAddressOf()));
    NmPlatform::CmComPtr<ID3D11DeviceContext1> context = Context();
    ID3D11ShaderResourceView* views[] = {view.Get()};
    context->PSSetShaderResources(0, 1, views);
    context->VSSetShader(vertexShader, nullptr, 0);
    context->PSSetShader(pixelShader, nullptr, 0);
    // Three vertices form one triangle in the triangle list topology set by
    // InitializeForRendering. No vertex buffer is bound here, and the viewport maps the result to
    // the target size.
    context->Draw(3, 0);
}
} // namespace NmMediaProcessing
