/*
 * Draws one input surface into an output surface, converting its format and scaling it on the way.
 * Execute picks the pixel shader for the pair of formats, has the output prepared and bound as
 * render target, binds one texture view of the input or two for NV12, hands the filter size to the
 * shader in a constant buffer and draws. Shaders and buffer are kept between calls and belong to
 * the device they were made on, so ReleaseResources has to run before the pass is used with
 * another device.
 */
#include "MediaProcessing/Video/Transformation/DxBasicTransformation.h"

#include "MediaProcessing/Common/ThrowIfFail.h"
#include "Platform/DebugOutput/DebugOutput.h"
#include "Primitives/Common/Error.h"

#include <string>

namespace NmMediaProcessing
{
namespace
{
const char* const PixelShaderNames[2][2] = {
    {"SuperSampleBGRAPixelShader", "SuperSampleBGRAToGrayPixelShader"},
    {"SuperSampleNV12PixelShader", "SuperSampleNV12ToGrayPixelShader"},
};
} // namespace

// The pointer returned carries no reference for the caller: m_pixelShaders owns the shader, so it
// stays valid until ReleaseResources.
ID3D11PixelShader* CmDxBasicTransformation::PrepareShaders(uint32_t inputFormat)
{
    if (!m_vertexShader)
        CreateVertexShader("VSQuad", m_vertexShader);
    // Any input format other than NV12 takes row 0, and any target other than R8 takes column 0.
    const int nv12 = inputFormat == DXGI_FORMAT_NV12 ? 1 : 0;
    const int gray = m_helper->TargetFormat() == DXGI_FORMAT_R8_UNORM ? 1 : 0;
    NmPlatform::CmComPtr<ID3D11PixelShader>& shader = m_pixelShaders[nv12][gray];
    if (!shader)
        CreatePixelShader(PixelShaderNames[nv12][gray], shader);
    return shader.Get();
}

void CmDxBasicTransformation::Execute(const std::shared_ptr<CmDxSurface>& input, std::shared_ptr<CmDxSurface>& output)
{
    if (input == nullptr)
        throw NmError::CmError(QM_LOCATION, "Input surface is null, a valid input surface must be provided!");
    ID3D11PixelShader* pixelShader = PrepareShaders(input->DXGIFormat());
    PrepareOutput(input, output);
    BindRenderTarget(output);

    NmPlatform::CmComPtr<ID3D11Device> device = Device();
    NmPlatform::CmComPtr<ID3D11DeviceContext1> context = Context();
    NmPlatform::CmComPtr<ID3D11ShaderResourceView> views[2];
    UINT viewCount = 1;
    if (input->DXGIFormat() != DXGI_FORMAT_NV12)
        throw_if_fail(
            device->CreateShaderResourceView(input->Texture().get(), nullptr, views[0].ReleaseAndGetAddressOf()));
    else
    {
        // An NV12 texture is read through one view per plane, and the view format selects the
        // plane: R8 gives the luma, R8G8 the interleaved chroma at half the width and height.
        const DXGI_FORMAT planes[2] = {DXGI_FORMAT_R8_UNORM, DXGI_FORMAT_R8G8_UNORM};
        for (int i = 0; i < 2; ++i)
        {
            const D3D11_SHADER_RESOURCE_VIEW_DESC description = {planes[i], D3D11_SRV_DIMENSION_TEXTURE2D, {0, 1}};
            throw_if_fail(device->CreateShaderResourceView(input->Texture().get(), &description,
                                                           views[i].ReleaseAndGetAddressOf()));
        }
        viewCount = 2;
    }
    // For an input that is not NV12 the second entry is null, and viewCount keeps it from being
    // bound.
    ID3D11ShaderResourceView* bound[2] = {views[0].Get(), views[1].Get()};
    context->PSSetShaderResources(0, viewCount, bound);
    context->VSSetShader(m_vertexShader.Get(), nullptr, 0);
    context->PSSetShader(pixelShader, nullptr, 0);

    const SmDxSurfaceSize out = output->Size();
    const SmDxSurfaceSize in = input->Size();
    const int32_t fx = static_cast<int32_t>(in.m_width) / static_cast<int32_t>(out.m_width);
    const int32_t fy = static_cast<int32_t>(in.m_height) / static_cast<int32_t>(out.m_height);
    std::array<uint32_t, 4> values = {1, 1, in.m_width, in.m_height};
    // Both sides must shrink by at least two, else the filter stays 1 x 1. The whole-number factor
    // is rounded down to an even one: 1920 to 480 gives 4, while 1920 to 640 gives 3 and so a
    // filter width of 2.
    if (fx >= 2 && fy >= 2)
    {
        values[0] = static_cast<uint32_t>(fx - fx % 2);
        values[1] = static_cast<uint32_t>(fy - fy % 2);
    }
    UpdateSuperSampler(values, out);
    context->Draw(3, 0);
}

void CmDxBasicTransformation::UpdateSuperSampler(const std::array<uint32_t, 4>& values, SmDxSurfaceSize output)
{
    // The target size is not part of the comparison; it only feeds the debug text.
    if (m_bufferValid && values == m_superSamplingValues)
        return;
    using std::to_string;
    const std::string description = "filter w/h " + to_string(values[0]) + " " + to_string(values[1]) +
                                    ", source w/h " + to_string(values[2]) + " " + to_string(values[3]) +
                                    ", target w/h " + to_string(output.m_width) + " " + to_string(output.m_height);
    if (!m_bufferValid)
    {
        NmPlatform::OutputDebugStringA(("###SUPERSAMPLING Creating SuperSampler with " + description + "\n").c_str());
        // The buffer holds the four 32-bit values, 16 bytes, which is also the step constant
        // buffer sizes must keep to.
        const D3D11_BUFFER_DESC bufferDescription = {16, D3D11_USAGE_DEFAULT, D3D11_BIND_CONSTANT_BUFFER, 0, 0, 0};
        const D3D11_SUBRESOURCE_DATA data = {values.data(), 16, 0};
        throw_if_fail(
            Device()->CreateBuffer(&bufferDescription, &data, m_superSamplingBuffer.ReleaseAndGetAddressOf()));
    }
    else
    {
        NmPlatform::OutputDebugStringA(("###SUPERSAMPLING Updating SuperSampler with " + description + "\n").c_str());
        Context()->UpdateSubresource(m_superSamplingBuffer.Get(), 0, nullptr, values.data(), 0, 0);
    }
    ID3D11Buffer* buffers[] = {m_superSamplingBuffer.Get()};
    Context()->PSSetConstantBuffers(1, 1, buffers);
    // Recorded only after the buffer was made, so a failed creation leaves m_bufferValid false and
    // the next call tries again.
    m_superSamplingValues = values;
    m_bufferValid = true;
}

void CmDxBasicTransformation::ReleaseResources()
{
    m_superSamplingBuffer.Reset();
    m_bufferValid = false;
    m_vertexShader.Reset();
    for (auto& byFormat : m_pixelShaders)
        for (auto& shader : byFormat)
            shader.Reset();
}
} // namespace NmMediaProcessing
