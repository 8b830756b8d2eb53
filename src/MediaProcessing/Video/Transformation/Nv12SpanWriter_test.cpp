/*
 * Draws one random NV12 picture twice through the same pixel shader and counts the bytes in which
 * the two render targets differ. Draw does the whole round trip on a device of its own: upload,
 * bind, draw one triangle, copy back. No device state passes from one draw to the next, so what
 * separates the two results is the switch that InjectPerPixelOnly throws between them. The span
 * draw therefore has to come before that call.
 */
#include "MediaProcessing/Video/Transformation/DxShaderFactory.h"
#include "Platform/Direct3D11/Direct3D11TestSupport.h"
#include "Platform/Direct3D11/SpanWriterPath.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

// The NV12 shaders' whole-span forms against their per-pixel form: the same bytes on random
// pictures, at one texel per pixel, scaled up and down with and without super-sampling, at odd
// and fractional viewport offsets, into every colour target format.
namespace NmMediaProcessing
{
namespace
{
using NmPlatform::CmComPtr;
using namespace NmPlatform::NmD3D11Test;

// Source sides are even, because NV12 stores one chroma pair for each 2 x 2 block of pixels. left
// and top have to stay within the 6 columns and 4 rows that Draw adds to the target, or part of
// the viewport falls outside it.
struct SmCase
{
    const char* entry;
    int sourceWidth, sourceHeight;
    int width, height; // of the viewport
    float left, top;   // of the viewport in a target that leaves room around it
    DXGI_FORMAT format;
};

// Returns the whole target, border included, as rows without padding, so a span that writes
// outside the viewport shows up as well. The checks are EXPECT, since ASSERT needs a function that
// returns void.
std::vector<uint8_t> Draw(const SmCase& c, const std::vector<uint8_t>& nv12)
{
    SmDevice d = CreateDevice();
    ID3D11Device* device = d.device.Get();
    ID3D11DeviceContext* context = d.context.Get();
    CmDxShaderFactory& factory = CmDxShaderFactory::Instance();
    CmComPtr<ID3D11VertexShader> vs;
    CmComPtr<ID3D11PixelShader> ps;
    EXPECT_EQ(S_OK, factory.CreateVertexShader("VSQuad", device, vs));
    EXPECT_EQ(S_OK, factory.CreatePixelShader(c.entry, device, ps));

    // One pitch serves both planes: the chroma rows follow the luma rows, and a row of width / 2
    // two-byte pairs is as long as a luma row.
    const D3D11_SUBRESOURCE_DATA data = {nv12.data(), UINT(c.sourceWidth), 0};
    CmComPtr<ID3D11Texture2D> source;
    const D3D11_TEXTURE2D_DESC sourceDescription =
        TextureDescription(UINT(c.sourceWidth), UINT(c.sourceHeight), DXGI_FORMAT_NV12, D3D11_USAGE_DEFAULT,
                           D3D11_BIND_SHADER_RESOURCE, 0, 0);
    EXPECT_EQ(S_OK, device->CreateTexture2D(&sourceDescription, &data, source.ReleaseAndGetAddressOf()));
    CmComPtr<ID3D11ShaderResourceView> views[2];
    for (int i = 0; i < 2; ++i)
    {
        // The view's format picks the plane of an NV12 texture: R8 reads the luma for t0, R8G8 the
        // interleaved chroma for t1.
        const D3D11_SHADER_RESOURCE_VIEW_DESC description = {
            i == 0 ? DXGI_FORMAT_R8_UNORM : DXGI_FORMAT_R8G8_UNORM, D3D11_SRV_DIMENSION_TEXTURE2D, {0, 1}};
        EXPECT_EQ(S_OK,
                  device->CreateShaderResourceView(source.Get(), &description, views[i].ReleaseAndGetAddressOf()));
    }
    ID3D11ShaderResourceView* bound[2] = {views[0].Get(), views[1].Get()};
    context->PSSetShaderResources(0, 2, bound);
    for (UINT slot = 0; slot < 2; ++slot)
    {
        D3D11_SAMPLER_DESC description{};
        description.Filter = slot == 0 ? D3D11_FILTER_MIN_MAG_MIP_POINT : D3D11_FILTER_MIN_MAG_MIP_LINEAR;
        description.AddressU = description.AddressV = description.AddressW = D3D11_TEXTURE_ADDRESS_CLAMP;
        CmComPtr<ID3D11SamplerState> sampler;
        EXPECT_EQ(S_OK, device->CreateSamplerState(&description, sampler.ReleaseAndGetAddressOf()));
        ID3D11SamplerState* samplers[] = {sampler.Get()};
        context->PSSetSamplers(slot, 1, samplers);
    }
    // The super-sampling block as the scaling pass sets it.
    const int fx = c.sourceWidth / c.width, fy = c.sourceHeight / c.height;
    // A filter size of 1 x 1 makes SuperSample take a single point sample; this also covers
    // enlarging, where 320 / 641 gives a factor of 0.
    uint32_t superSampling[4] = {1, 1, uint32_t(c.sourceWidth), uint32_t(c.sourceHeight)};
    // Both factors must reach 2, as the shader averages in both directions or not at all. Odd
    // factors go down to the next even number because its loops run from -f / 2 to f / 2 - 1: 1920
    // to 640 gives 3 and so 2, while 4000 to 100 gives 40 and stays.
    if (fx >= 2 && fy >= 2)
        superSampling[0] = uint32_t(fx - fx % 2), superSampling[1] = uint32_t(fy - fy % 2);
    const D3D11_BUFFER_DESC bufferDescription = {16, D3D11_USAGE_DEFAULT, D3D11_BIND_CONSTANT_BUFFER, 0, 0, 0};
    const D3D11_SUBRESOURCE_DATA initial = {superSampling, 16, 0};
    CmComPtr<ID3D11Buffer> buffer;
    EXPECT_EQ(S_OK, device->CreateBuffer(&bufferDescription, &initial, buffer.ReleaseAndGetAddressOf()));
    ID3D11Buffer* buffers[] = {buffer.Get()};
    context->PSSetConstantBuffers(1, 1, buffers);

    const UINT targetWidth = UINT(c.width + 6), targetHeight = UINT(c.height + 4);
    CmComPtr<ID3D11Texture2D> target =
        CreateTexture(device, TextureDescription(targetWidth, targetHeight, c.format, D3D11_USAGE_DEFAULT,
                                                 D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE, 0, 0));
    CmComPtr<ID3D11RenderTargetView> targetView;
    EXPECT_EQ(S_OK, device->CreateRenderTargetView(target.Get(), nullptr, targetView.ReleaseAndGetAddressOf()));
    const float clear[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    context->ClearRenderTargetView(targetView.Get(), clear);
    ID3D11RenderTargetView* targets[] = {targetView.Get()};
    context->OMSetRenderTargets(1, targets, nullptr);
    const D3D11_VIEWPORT viewport = {c.left, c.top, float(c.width), float(c.height), 0, 1};
    context->RSSetViewports(1, &viewport);
    context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    context->VSSetShader(vs.Get(), nullptr, 0);
    context->PSSetShader(ps.Get(), nullptr, 0);
    // No vertex buffer or input layout is bound: VSQuad makes the three corners from the vertex
    // id.
    context->Draw(3, 0);

    // A default-usage target can't be mapped for reading, so its content goes through a staging
    // copy; Map waits until that copy is done.
    CmComPtr<ID3D11Texture2D> staging = CreateTexture(device, StagingDescription(targetWidth, targetHeight, c.format));
    context->CopyResource(staging.Get(), target.Get());
    D3D11_MAPPED_SUBRESOURCE mapped{};
    EXPECT_EQ(S_OK, context->Map(staging.Get(), 0, D3D11_MAP_READ, 0, &mapped));
    const size_t rowBytes = size_t(targetWidth) * (c.format == DXGI_FORMAT_R8_UNORM     ? 1
                                                   : c.format == DXGI_FORMAT_R8G8_UNORM ? 2
                                                                                        : 4);
    std::vector<uint8_t> bytes(rowBytes * targetHeight);
    // The driver may pad rows, so RowPitch can exceed rowBytes; copying row by row leaves the
    // padding out of the comparison.
    for (UINT y = 0; y < targetHeight; ++y)
        std::memcpy(&bytes[y * rowBytes], static_cast<const uint8_t*>(mapped.pData) + y * mapped.RowPitch, rowBytes);
    context->Unmap(staging.Get(), 0);
    return bytes;
}

TEST(Nv12SpanWriter, WritesTheBytesOfThePerPixelForm)
{
    constexpr DXGI_FORMAT Bgra = DXGI_FORMAT_B8G8R8A8_UNORM, Rgba = DXGI_FORMAT_R8G8B8A8_UNORM;
    constexpr DXGI_FORMAT R8 = DXGI_FORMAT_R8_UNORM, R8G8 = DXGI_FORMAT_R8G8_UNORM;
    const char* const colour = "SuperSampleNV12PixelShader";
    const char* const gray = "SuperSampleNV12ToGrayPixelShader";
    const SmCase cases[] = {
        {colour, 1920, 1080, 1920, 1080, 0, 0, Bgra}, // the decoder's frame at full size
        {colour, 1920, 1080, 640, 360, 0, 0, Bgra},   // super-sampled 2 x 2 of a 3 x 3 step
        {colour, 642, 362, 642, 362, 3, 1, Bgra},     // odd offset: spans start on odd pixels
        {colour, 642, 362, 642, 362, 2.5f, 0.5f, Rgba},
        {colour, 1280, 720, 640, 360, 1, 2, Rgba},
        {colour, 320, 180, 641, 359, 5, 3, Bgra}, // scaled up
        {colour, 1000, 600, 333, 187, 1.25f, 0.75f, Bgra},
        {colour, 1920, 1080, 480, 270, 0, 0, Bgra}, // eight pixels' chroma columns within sixteen
        {colour, 1920, 1080, 400, 225, 0, 0, Bgra}, // and beyond them
        {colour, 4000, 200, 100, 50, 0, 0, Bgra},   // wide blocks over many chroma columns
        {colour, 200, 1400, 50, 10, 0, 0, Bgra},    // more block rows than a span takes
        {colour, 66, 34, 66, 34, 0, 0, R8},
        {colour, 66, 34, 66, 34, 1, 0, R8G8},
        {gray, 1920, 1080, 640, 360, 0, 0, R8},
        {gray, 642, 362, 642, 362, 3, 1, R8},
        {gray, 642, 362, 321, 181, 0, 0, Bgra},
        {gray, 320, 180, 641, 359, 5, 3, Rgba},
    };
    // The fixed seed gives the same pictures on each run, so a failure can be repeated.
    std::mt19937 random(36);
    for (const SmCase& c : cases)
    {
        std::vector<uint8_t> nv12(size_t(c.sourceWidth) * c.sourceHeight * 3 / 2);
        for (uint8_t& b : nv12)
            b = static_cast<uint8_t>(random());
        // Made anew for each case, so that the per-pixel setting of one case doesn't reach the
        // span draw of the next.
        NmPlatform::CmSpanWriterPathScope scope;
        const std::vector<uint8_t> spans = Draw(c, nv12);
        NmPlatform::CmSpanWriterPath::InjectPerPixelOnly();
        const std::vector<uint8_t> pixels = Draw(c, nv12);
        // Counting gives a short message on failure, where comparing the vectors would print their
        // content. Both have the same length, since it follows from the case alone.
        size_t differing = 0;
        for (size_t i = 0; i < spans.size(); ++i)
            differing += spans[i] != pixels[i] ? 1 : 0;
        EXPECT_EQ(0u, differing) << c.entry << " " << c.sourceWidth << "x" << c.sourceHeight << " to " << c.width << "x"
                                 << c.height << " at " << c.left << "," << c.top << " format " << c.format;
    }
}
} // namespace
} // namespace NmMediaProcessing
