/*
 * Checks the drawing half of the software Direct3D 11 device by rendering tiny images and
 * comparing the bytes read back with values computed in the test. Shaders exist twice: as HLSL
 * text that gives the compiler its entry points, and as C++ functions registered under the same
 * names, which do the shading. The fixture registers those functions, then its helpers compile and
 * bind shaders, bind a target with its viewport, bind sources and samplers, and copy results out
 * through a staging texture. A test binds a target and shaders before it draws, and mesh draws
 * also need the byte code of the vertex shader in use. The pixel counter reports through two
 * globals, which the test must size before the draw.
 */
#include "Platform/Direct3D11/D3DCompiler.h"
#include "Platform/Direct3D11/Direct3D11TestSupport.h"
#include "Platform/Direct3D11/ShaderRegistry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace NmPlatform
{
namespace
{
using namespace NmD3D11Test;

// The test's shaders: the full-screen triangle, a mesh pass-through, a colour of the texture
// coordinate, a counter of shaded pixels, the samplers at t0 and a discard of the left half.
constexpr char ShaderText[] = R"(
struct VSOut { float4 Pos : SV_POSITION; float2 Tex : TEXCOORD0; };
VSOut TestQuad(uint id : SV_VertexID) { VSOut o; return o; }
VSOut TestMesh(float2 p : POSITION, float2 t : TEXCOORD) { VSOut o; return o; }
float4 TestCoordinate(VSOut i) : SV_Target { return float4(i.Tex, 0, 1); }
float4 TestCount(VSOut i) : SV_Target { return 0; }
float4 TestPoint(VSOut i) : SV_Target { return 0; }
float4 TestLinear(VSOut i) : SV_Target { return 0; }
float4 TestDiscardLeft(VSOut i) : SV_Target { return 1; }
float4 TestUnregistered(VSOut i) : SV_Target { return 0; }
)";

// Hits per pixel, row by row, written by TestCount. A test sizes it to width * height and sets
// g_countWidth to match before drawing, because the shader indexes it without a bounds check.
std::vector<int> g_counts;
int g_countWidth = 0;

// Builds one triangle from the vertex number alone, so no buffer or input layout is needed. Ids 0,
// 1 and 2 give (u, v) = (0, 0), (2, 0) and (0, 2), hence positions (-1, 1), (3, 1) and (-1, -3).
// The visible square is the part where u and v run from 0 to 1, with v growing downwards.
SmVertexOutput TestQuad(const SmVertexInput& input)
{
    const float u = float((input.m_vertexId << 1) & 2);
    const float v = float(input.m_vertexId & 2);
    return {{2.0f * u - 1.0f, 1.0f - 2.0f * v, 0.0f, 1.0f}, u, v};
}

// Inputs arrive in the order of the semantic names given at registration, so index 0 is POSITION
// and index 1 is TEXCOORD, whatever order the input layout lists them in.
SmVertexOutput TestMesh(const SmVertexInput& input)
{
    return {{input.m_inputs[0].x, input.m_inputs[0].y, 0.0f, 1.0f}, input.m_inputs[1].x, input.m_inputs[1].y};
}

// Writes the coordinate as colour: u to red, v to green. The span carries the coordinate of its
// first pixel and the step per pixel, so pixel i lies at m_u + m_du * i.
void TestCoordinate(const SmShaderResources&, SmPixelSpan& span)
{
    for (uint32_t i = 0; i < span.m_count; ++i)
        span.m_colour[i] = {span.m_u + span.m_du * float(i), span.m_v + span.m_dv * float(i), 0.0f, 1.0f};
}

void TestCount(const SmShaderResources&, SmPixelSpan& span)
{
    for (uint32_t i = 0; i < span.m_count; ++i)
    {
        // A span is a run of pixels in row m_y starting at column m_x. With a width of 37, the
        // third pixel (i = 2) of a span at column 5, row 1 counts at 37 + 5 + 2 = 44.
        ++g_counts[size_t(span.m_y) * size_t(g_countWidth) + size_t(span.m_x) + i];
        span.m_colour[i] = {1.0f, 1.0f, 1.0f, 1.0f};
    }
}

// Reads the texture in slot 0 through the sampler slot given as template argument. Slot 0 is
// registered as TestPoint and slot 1 as TestLinear, which must agree with the order in
// BindSamplers.
template <uint32_t Sampler> void TestSample(const SmShaderResources& resources, SmPixelSpan& span)
{
    for (uint32_t i = 0; i < span.m_count; ++i)
        span.m_colour[i] =
            resources.Sample(0, Sampler, span.m_u + span.m_du * float(i), span.m_v + span.m_dv * float(i));
}

void TestDiscardLeft(const SmShaderResources&, SmPixelSpan& span)
{
    for (uint32_t i = 0; i < span.m_count; ++i)
    {
        // Clears the keep flag where u is below one half. On a target 8 wide, column 3 has u = 3.5
        // / 8 = 0.4375 and is dropped, while column 4 has 0.5625 and stays.
        span.m_keep[i] = span.m_u + span.m_du * float(i) >= 0.5f;
        span.m_colour[i] = {1.0f, 1.0f, 1.0f, 1.0f};
    }
}

// Gives each test its own device and the steps for one draw. The helpers returning void use
// ASSERT, which on failure leaves only the helper and not the test, while those returning a value
// can only use EXPECT.
class SoftwarePipelineTest : public ::testing::Test
{
protected:
    // Runs before each test, so the same names are registered again within one process.
    // TestUnregistered is left out on purpose: the compiler test needs an entry point that the
    // text has and the registry lacks.
    void SetUp() override
    {
        CmShaderRegistry::RegisterVertexShader("TestQuad", TestQuad);
        // The semantic list fixes the order in which TestMesh sees its inputs. Swapping the two
        // names would feed texture coordinates in as positions.
        CmShaderRegistry::RegisterVertexShader("TestMesh", TestMesh, {"POSITION", "TEXCOORD"});
        CmShaderRegistry::RegisterPixelShader("TestCoordinate", TestCoordinate);
        CmShaderRegistry::RegisterPixelShader("TestCount", TestCount);
        CmShaderRegistry::RegisterPixelShader("TestPoint", TestSample<0>);
        CmShaderRegistry::RegisterPixelShader("TestLinear", TestSample<1>);
        CmShaderRegistry::RegisterPixelShader("TestDiscardLeft", TestDiscardLeft);
    }

    // Returns the byte code for one entry point of ShaderText, or reports a failure naming the
    // entry. The caller must still check the pointer, since the test goes on after an EXPECT.
    CmComPtr<ID3DBlob> Compile(const char* entry, const char* profile)
    {
        CmComPtr<ID3DBlob> code;
        CmComPtr<ID3DBlob> errors;
        EXPECT_EQ(S_OK, D3DCompile(ShaderText, sizeof(ShaderText), nullptr, nullptr, nullptr, entry, profile,
                                   D3DCOMPILE_ENABLE_STRICTNESS, 0, code.ReleaseAndGetAddressOf(),
                                   errors.ReleaseAndGetAddressOf()))
            << entry;
        return code;
    }

    // Compiles both stages, creates the shaders and binds them. The members hold the latest pair,
    // and a second call replaces them both here and in the context.
    void UseShaders(const char* vertex, const char* pixel)
    {
        CmComPtr<ID3DBlob> vs = Compile(vertex, "vs_5_0");
        CmComPtr<ID3DBlob> ps = Compile(pixel, "ps_5_0");
        ASSERT_TRUE(vs && ps);
        ASSERT_EQ(S_OK, m_device.device->CreateVertexShader(vs->GetBufferPointer(), vs->GetBufferSize(), nullptr,
                                                            m_vertexShader.ReleaseAndGetAddressOf()));
        ASSERT_EQ(S_OK, m_device.device->CreatePixelShader(ps->GetBufferPointer(), ps->GetBufferSize(), nullptr,
                                                           m_pixelShader.ReleaseAndGetAddressOf()));
        // Kept because CreateInputLayout needs the byte code of the vertex shader that the layout
        // will serve.
        m_vertexCode = vs;
        m_device.context->VSSetShader(m_vertexShader.Get(), nullptr, 0);
        m_device.context->PSSetShader(m_pixelShader.Get(), nullptr, 0);
    }

    // A render target of `width` x `height` in `format`, bound with a viewport over it.
    CmComPtr<ID3D11Texture2D> BindTarget(UINT width, UINT height, DXGI_FORMAT format = DXGI_FORMAT_B8G8R8A8_UNORM)
    {
        // The shader resource flag is there besides the render target flag so that a test can also
        // make a shader resource view of the target.
        CmComPtr<ID3D11Texture2D> target = CreateTexture(
            m_device.device.Get(), TextureDescription(width, height, format, D3D11_USAGE_DEFAULT,
                                                      D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE, 0, 0));
        CmComPtr<ID3D11RenderTargetView> view;
        EXPECT_EQ(S_OK, m_device.device->CreateRenderTargetView(target.Get(), nullptr, view.ReleaseAndGetAddressOf()));
        ID3D11RenderTargetView* views[] = {view.Get()};
        // The depth-stencil view is null unless a test has set the member, so a stencil test only
        // has to fill it once and every later target is bound together with it. The local view
        // loses its last user when this function returns, and the context's binding keeps it for
        // the draws.
        m_device.context->OMSetRenderTargets(1, views, m_depthStencilView.Get());
        const D3D11_VIEWPORT viewport = {0.0f, 0.0f, float(width), float(height), 0.0f, 1.0f};
        m_device.context->RSSetViewports(1, &viewport);
        m_device.context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
        return target;
    }

    // The bytes of a texture read back through a staging copy, rows without padding.
    std::vector<uint8_t> ReadBack(ID3D11Texture2D* texture, UINT bytesPerPixel)
    {
        // A default-usage texture cannot be mapped, so its contents go through a staging texture
        // of the same size and format. The caller's bytesPerPixel must fit that format, 4 for both
        // BGRA and D24S8.
        D3D11_TEXTURE2D_DESC description;
        texture->GetDesc(&description);
        CmComPtr<ID3D11Texture2D> staging = CreateTexture(
            m_device.device.Get(), StagingDescription(description.Width, description.Height, description.Format));
        m_device.context->CopyResource(staging.Get(), texture);
        D3D11_MAPPED_SUBRESOURCE mapped{};
        EXPECT_EQ(S_OK, m_device.context->Map(staging.Get(), 0, D3D11_MAP_READ, 0, &mapped));
        // NV12 stores a chroma plane of half the height below the luma plane, so a texture of
        // height 2 has 3 rows to read.
        const UINT rows = description.Format == DXGI_FORMAT_NV12 ? description.Height * 3 / 2 : description.Height;
        std::vector<uint8_t> bytes(size_t{rows} * description.Width * bytesPerPixel);
        // Copies row by row because the mapped row pitch may be larger than the row's own bytes.
        // The result then has pixel (x, y) at (y * width + x) * bytesPerPixel.
        for (UINT y = 0; y < rows; ++y)
            std::memcpy(bytes.data() + size_t{y} * description.Width * bytesPerPixel,
                        static_cast<uint8_t*>(mapped.pData) + size_t{y} * mapped.RowPitch,
                        description.Width * bytesPerPixel);
        m_device.context->Unmap(staging.Get(), 0);
        return bytes;
    }

    // Makes a texture that shaders can read, filled from the given bytes. The pitch is the
    // distance in bytes between rows, which may exceed the row's pixels. For NV12 the chroma row
    // follows the luma rows at the same pitch.
    CmComPtr<ID3D11Texture2D> Source(UINT width, UINT height, DXGI_FORMAT format, const std::vector<uint8_t>& bytes,
                                     UINT pitch)
    {
        const D3D11_SUBRESOURCE_DATA data = {bytes.data(), pitch, 0};
        CmComPtr<ID3D11Texture2D> texture;
        const D3D11_TEXTURE2D_DESC description =
            TextureDescription(width, height, format, D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE, 0, 0);
        EXPECT_EQ(S_OK, m_device.device->CreateTexture2D(&description, &data, texture.ReleaseAndGetAddressOf()));
        return texture;
    }

    // Binds to slot 0, the slot that TestSample reads. Without a description the view takes the
    // texture's own format, which for NV12 means converted colour rather than a single plane.
    void BindSource(ID3D11Texture2D* texture, const D3D11_SHADER_RESOURCE_VIEW_DESC* description = nullptr)
    {
        CmComPtr<ID3D11ShaderResourceView> view;
        ASSERT_EQ(S_OK, m_device.device->CreateShaderResourceView(texture, description, view.ReleaseAndGetAddressOf()));
        ID3D11ShaderResourceView* views[] = {view.Get()};
        m_device.context->PSSetShaderResources(0, 1, views);
    }

    // Puts a point sampler in slot 0 and a linear one in slot 1. The local reference ends with
    // each pass of the loop, so afterwards the samplers live by the context's binding alone.
    void BindSamplers()
    {
        for (UINT slot = 0; slot < 2; ++slot)
        {
            const D3D11_SAMPLER_DESC description = {slot == 0 ? D3D11_FILTER_MIN_MAG_MIP_POINT
                                                              : D3D11_FILTER_MIN_MAG_MIP_LINEAR,
                                                    D3D11_TEXTURE_ADDRESS_CLAMP,
                                                    D3D11_TEXTURE_ADDRESS_CLAMP,
                                                    D3D11_TEXTURE_ADDRESS_CLAMP,
                                                    0.0f,
                                                    16,
                                                    D3D11_COMPARISON_NEVER,
                                                    {0, 0, 0, 0},
                                                    0.0f,
                                                    0.0f};
            CmComPtr<ID3D11SamplerState> sampler;
            ASSERT_EQ(S_OK, m_device.device->CreateSamplerState(&description, sampler.ReleaseAndGetAddressOf()));
            ID3D11SamplerState* samplers[] = {sampler.Get()};
            m_device.context->PSSetSamplers(slot, 1, samplers);
        }
    }

    // Two triangles of a mesh covering the rectangle from (x0, y0) to (x1, y1) in clip space.
    void DrawQuadMesh(float x0, float y0, float x1, float y1)
    {
        // Each vertex is x, y, u, v. With y0 above y1 and x0 left of x1, both triangles run
        // clockwise on screen and face the viewer; exchanging y0 and y1 reverses them. The two
        // triangles share the diagonal from (x1, y0) to (x0, y1), given by the same coordinates in
        // both.
        const float vertices[] = {x0, y0, 0, 0, x1, y0, 1, 0, x0, y1, 0, 1, x0, y1, 0, 1, x1, y0, 1, 0, x1, y1, 1, 1};
        const D3D11_BUFFER_DESC description = {
            sizeof(vertices), D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0};
        const D3D11_SUBRESOURCE_DATA data = {vertices, 0, 0};
        CmComPtr<ID3D11Buffer> buffer;
        ASSERT_EQ(S_OK, m_device.device->CreateBuffer(&description, &data, buffer.ReleaseAndGetAddressOf()));
        // The appended element starts right after the two floats of the position, at byte 8, which
        // makes a vertex of 16 bytes, the stride passed below.
        const D3D11_INPUT_ELEMENT_DESC elements[] = {
            {"POSITION", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
            {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, D3D11_APPEND_ALIGNED_ELEMENT, D3D11_INPUT_PER_VERTEX_DATA, 0}};
        // Creating the layout needs m_vertexCode, so UseShaders with a vertex shader that takes
        // these two inputs must come first.
        CmComPtr<ID3D11InputLayout> layout;
        ASSERT_EQ(S_OK,
                  m_device.device->CreateInputLayout(elements, 2, m_vertexCode->GetBufferPointer(),
                                                     m_vertexCode->GetBufferSize(), layout.ReleaseAndGetAddressOf()));
        m_device.context->IASetInputLayout(layout.Get());
        ID3D11Buffer* buffers[] = {buffer.Get()};
        const UINT stride = 16, offset = 0;
        m_device.context->IASetVertexBuffers(0, 1, buffers, &stride, &offset);
        m_device.context->Draw(6, 0);
    }

    // Declared ahead of the device, so it is in place when the device is created and is destroyed
    // after the device and the objects below.
    CmD3D11FaultScope m_faults;
    SmDevice m_device = CreateDevice();
    CmComPtr<ID3DBlob> m_vertexCode;
    CmComPtr<ID3D11VertexShader> m_vertexShader;
    CmComPtr<ID3D11PixelShader> m_pixelShader;
    // Null in most tests. Once set, BindTarget binds it next to each new colour target.
    CmComPtr<ID3D11DepthStencilView> m_depthStencilView;
};

// Two conditions must hold for an entry point to compile: the text defines a function of that
// name, and the registry has an implementation for the requested stage. Each failing case breaks
// one of them or names an unsupported target.
TEST_F(SoftwarePipelineTest, CompilerFindsEntryPointsOfTheTextAndTheRegistryOnly)
{
    // Missing is not in the text, TestUnregistered is in the text only, and TestCoordinate is
    // registered for pixels but asked for as a vertex shader. VSOut does occur in the text, but as
    // a struct, so it counts as not found. The last case has a valid entry point and fails on its
    // profile alone.
    const struct
    {
        const char* entry;
        const char* profile;
        const char* error; // empty: compiles
    } cases[] = {
        {"TestQuad", "vs_5_0", ""},
        {"TestCoordinate", "ps_5_0", ""},
        {"Missing", "ps_5_0", "(1,1): error X3501: 'Missing': entrypoint not found\n"},
        {"TestUnregistered", "ps_5_0",
         "(1,1): error X3501: 'TestUnregistered': entrypoint has no implementation for ps_5_0\n"},
        {"TestCoordinate", "vs_5_0",
         "(1,1): error X3501: 'TestCoordinate': entrypoint has no implementation for vs_5_0\n"},
        {"VSOut", "vs_5_0", "(1,1): error X3501: 'VSOut': entrypoint not found\n"},
        {"TestQuad", "cs_5_0", "(1,1): error X3523: invalid target 'cs_5_0'\n"},
    };
    for (const auto& c : cases)
    {
        CmComPtr<ID3DBlob> code;
        CmComPtr<ID3DBlob> errors;
        const HRESULT result =
            D3DCompile(ShaderText, sizeof(ShaderText), nullptr, nullptr, nullptr, c.entry, c.profile,
                       D3DCOMPILE_ENABLE_STRICTNESS, 0, code.ReleaseAndGetAddressOf(), errors.ReleaseAndGetAddressOf());
        if (*c.error == '\0')
        {
            EXPECT_EQ(S_OK, result) << c.entry;
            // Exactly one blob comes back: code on success, errors on failure.
            EXPECT_TRUE(code && !errors) << c.entry;
            continue;
        }
        EXPECT_EQ(E_FAIL, result) << c.entry;
        ASSERT_TRUE(errors && !code) << c.entry;
        // Building a string from the bare pointer relies on the message in the blob ending in a
        // zero byte.
        EXPECT_EQ(c.error, std::string(static_cast<const char*>(errors->GetBufferPointer()))) << c.entry;
    }
    EXPECT_EQ(E_INVALIDARG,
              D3DCompile(nullptr, 0, nullptr, nullptr, nullptr, "TestQuad", "vs_5_0", 0, 0, nullptr, nullptr));

    // Byte code makes shaders of its own stage only.
    CmComPtr<ID3DBlob> vertex = Compile("TestQuad", "vs_5_0");
    CmComPtr<ID3D11PixelShader> pixel;
    EXPECT_EQ(E_INVALIDARG, m_device.device->CreatePixelShader(vertex->GetBufferPointer(), vertex->GetBufferSize(),
                                                               nullptr, pixel.ReleaseAndGetAddressOf()));
    // The byte code is valid for this stage, so the error returned below can only be the injected
    // one. The output pointer must stay null then.
    CmD3D11Faults::Inject(EmD3D11Call::CreateShader, E_OUTOFMEMORY);
    CmComPtr<ID3D11VertexShader> shader;
    EXPECT_EQ(E_OUTOFMEMORY, m_device.device->CreateVertexShader(vertex->GetBufferPointer(), vertex->GetBufferSize(),
                                                                 nullptr, shader.ReleaseAndGetAddressOf()));
    EXPECT_FALSE(shader);
}

TEST_F(SoftwarePipelineTest, FullScreenTriangleInterpolatesTextureCoordinatesAtPixelCentres)
{
    // Covers odd sizes, a very flat target, and one with more columns than a colour channel has
    // levels.
    for (const auto& [width, height] : {std::pair<UINT, UINT>{7, 5}, {64, 3}, {300, 17}})
    {
        CmComPtr<ID3D11Texture2D> target = BindTarget(width, height);
        UseShaders("TestQuad", "TestCoordinate");
        // Three vertices without any buffer bound: TestQuad needs only their ids.
        m_device.context->Draw(3, 0);
        const std::vector<uint8_t> pixels = ReadBack(target.Get(), 4);
        for (UINT y = 0; y < height; ++y)
            for (UINT x = 0; x < width; ++x)
            {
                // Bytes lie in the order B, G, R, A, so red (u) is at index 2 and green (v) at
                // index 1. The match is exact: in a target 7 wide, column 0 has u = 0.5 / 7 and
                // must read 18, which is 18.2 rounded.
                const uint8_t* p = &pixels[(size_t{y} * width + x) * 4];
                ASSERT_EQ(std::lround((x + 0.5) / width * 255), p[2]) << width << " " << x << "," << y;
                ASSERT_EQ(std::lround((y + 0.5) / height * 255), p[1]) << height << " " << x << "," << y;
                ASSERT_EQ(255, p[3]);
            }
    }
}

// A pixel on the edge between two triangles must belong to exactly one of them. A count of 2 would
// mean that the diagonal is drawn twice, a 0 inside the rectangle that it leaves a gap.
TEST_F(SoftwarePipelineTest, TrianglesSharingAnEdgeShadeEachPixelOnceAndBackFacesNone)
{
    // Odd sizes put a pixel centre exactly at the clip-space origin: column 18 has 18.5 / 37 * 2 -
    // 1 = 0 and row 11 has 1 - 11.5 / 23 * 2 = 0. The diagonal of the full-screen quad runs
    // through that centre, and the last quad has its top-left corner on it.
    const UINT width = 37, height = 23;
    CmComPtr<ID3D11Texture2D> target = BindTarget(width, height);
    UseShaders("TestMesh", "TestCount");
    const struct
    {
        float x0, y0, x1, y1;
    } quads[] = {{-1, 1, 1, -1}, {-0.73f, 0.61f, 0.29f, -0.87f}, {-1.5f, 0.1f, 0.123f, -2.0f}, {0, 0, 0.5f, -0.5f}};
    for (const auto& quad : quads)
    {
        // Counters start from zero for each quad and must have their size and width before the
        // draw, since the shader writes straight into them.
        g_counts.assign(size_t{width} * height, 0);
        g_countWidth = width;
        DrawQuadMesh(quad.x0, quad.y0, quad.x1, quad.y1);
        for (UINT y = 0; y < height; ++y)
            for (UINT x = 0; x < width; ++x)
            {
                // The centre inside the rectangle, or on its top or left side.
                const double cx = (x + 0.5) / width * 2 - 1, cy = 1 - (y + 0.5) / height * 2;
                // The small margins settle the ties: a centre on the left or top side counts as
                // inside, one on the right or bottom side as outside, even if the double
                // arithmetic is off by a rounding error.
                const bool inside =
                    cx >= quad.x0 - 1e-9 && cx < quad.x1 - 1e-9 && cy <= quad.y0 + 1e-9 && cy > quad.y1 + 1e-9;
                ASSERT_EQ(inside ? 1 : 0, g_counts[size_t{y} * width + x]) << x << "," << y << " " << quad.x0;
            }
    }
    // The same rectangle wound the other way faces away.
    g_counts.assign(size_t{width} * height, 0);
    // Passing the lower y first turns both triangles counter-clockwise, which the default
    // rasterizer state culls.
    DrawQuadMesh(-1, -1, 1, 1);
    EXPECT_EQ(0, std::count(g_counts.begin(), g_counts.end(), 1));
}

TEST_F(SoftwarePipelineTest, SamplersFilterAndClampAsTheirFormulas)
{
    // A row holds 5 * 4 = 20 bytes of pixels and 4 of padding. The padding is filled with random
    // values too, so a reader that ignores the pitch gets wrong colours.
    const UINT sw = 5, sh = 4, pitch = 24;
    // A fixed seed gives the same texels on every run, so a failure can be repeated.
    std::mt19937 random(7);
    std::vector<uint8_t> bytes(size_t{pitch} * sh);
    for (uint8_t& b : bytes)
        b = static_cast<uint8_t>(random());
    CmComPtr<ID3D11Texture2D> source = Source(sw, sh, DXGI_FORMAT_B8G8R8A8_UNORM, bytes, pitch);
    // The reference lookup: coordinates outside the texture take the nearest edge texel, as clamp
    // addressing demands. Signed arguments matter, because the callers pass negative indices.
    const auto texel = [&](int x, int y, int channel)
    {
        x = std::clamp(x, 0, int(sw) - 1);
        y = std::clamp(y, 0, int(sh) - 1);
        return double(bytes[size_t(y) * pitch + size_t(x) * 4 + size_t(channel)]);
    };
    BindSamplers();
    // A target larger than the source, drawn over a mesh reaching beyond texture coordinates 0..1.
    const UINT width = 13, height = 11;
    for (const char* shader : {"TestPoint", "TestLinear"})
    {
        CmComPtr<ID3D11Texture2D> target = BindTarget(width, height);
        UseShaders("TestMesh", shader);
        BindSource(source.Get());
        // One triangle covering the whole target, each vertex as x, y, u, v. On the target u runs
        // from -0.31 to 1.10 and v from -0.21 to 1.10, so samples fall outside the texture on all
        // four sides.
        const float vertices[] = {-1, 1, -0.31f, -0.21f, 3, 1, 2.51f, -0.21f, -1, -3, -0.31f, 2.41f};
        const D3D11_BUFFER_DESC description = {
            sizeof(vertices), D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0};
        const D3D11_SUBRESOURCE_DATA data = {vertices, 0, 0};
        CmComPtr<ID3D11Buffer> buffer;
        ASSERT_EQ(S_OK, m_device.device->CreateBuffer(&description, &data, buffer.ReleaseAndGetAddressOf()));
        // Lists the elements in the opposite order to the shader's inputs and with explicit
        // offsets, so the draw is right only if they are matched by semantic name.
        const D3D11_INPUT_ELEMENT_DESC elements[] = {
            {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 8, D3D11_INPUT_PER_VERTEX_DATA, 0},
            {"POSITION", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0}};
        CmComPtr<ID3D11InputLayout> layout;
        ASSERT_EQ(S_OK,
                  m_device.device->CreateInputLayout(elements, 2, m_vertexCode->GetBufferPointer(),
                                                     m_vertexCode->GetBufferSize(), layout.ReleaseAndGetAddressOf()));
        m_device.context->IASetInputLayout(layout.Get());
        ID3D11Buffer* buffers[] = {buffer.Get()};
        const UINT stride = 16, offset = 0;
        m_device.context->IASetVertexBuffers(0, 1, buffers, &stride, &offset);
        m_device.context->Draw(3, 0);
        const std::vector<uint8_t> pixels = ReadBack(target.Get(), 4);
        const bool linear = std::string(shader) == "TestLinear";
        for (UINT y = 0; y < height; ++y)
            for (UINT x = 0; x < width; ++x)
            {
                // The coordinate runs from -0.31 at the left edge by 2.82 per 2 widths, likewise down.
                const double u = -0.31 + 1.41 * (x + 0.5) / width;
                const double v = -0.21 + 1.31 * (y + 0.5) / height;
                for (int channel = 0; channel < 4; ++channel)
                {
                    double expected;
                    if (!linear)
                        expected = texel(int(std::floor(u * sw)), int(std::floor(v * sh)), channel);
                    else
                    {
                        // Texel centres lie at half positions, hence the shift by 0.5 before
                        // splitting into index and weight. In column 6, u = 0.395 gives 1.975
                        // texels and fx = 1.475, so texel 1 weighs 0.525 and texel 2 weighs 0.475.
                        // The rows are blended the same way.
                        const double fx = u * sw - 0.5, fy = v * sh - 0.5;
                        const int x0 = int(std::floor(fx)), y0 = int(std::floor(fy));
                        const double ax = fx - x0, ay = fy - y0;
                        expected = (texel(x0, y0, channel) * (1 - ax) + texel(x0 + 1, y0, channel) * ax) * (1 - ay) +
                                   (texel(x0, y0 + 1, channel) * (1 - ax) + texel(x0 + 1, y0 + 1, channel) * ax) * ay;
                    }
                    // Point sampling copies a texel and must match to the byte. Linear results may
                    // differ by one level, since the device need not round its blend as this
                    // formula does.
                    ASSERT_NEAR(expected, pixels[(size_t{y} * width + x) * 4 + size_t(channel)], linear ? 1.0 : 0.0)
                        << shader << " " << x << "," << y << " channel " << channel;
                }
            }
    }
}

TEST_F(SoftwarePipelineTest, Nv12ViewsReadThePlanesOrTheConvertedColour)
{
    const UINT width = 4, height = 2;
    // Luma rows, then one chroma row at the same pitch.
    std::vector<uint8_t> bytes = {16, 235, 81, 145, 41, 210, 106, 170, 90, 240, 128, 128};
    CmComPtr<ID3D11Texture2D> source = Source(width, height, DXGI_FORMAT_NV12, bytes, width);
    BindSamplers();
    // The luma view puts Y in red; the chroma view puts U in red and V in green. Channels the
    // format lacks read as 0 and alpha as 1. One chroma pair covers 2 x 2 pixels, so (90, 240)
    // fills columns 0 and 1 in both rows.
    const struct
    {
        DXGI_FORMAT view;
        bool described;
        std::vector<uint8_t> expected; // B G R A of the 4 x 2 target
    } cases[] = {
        {DXGI_FORMAT_R8_UNORM, true, {0, 0, 16, 255, 0, 0, 235, 255, 0, 0, 81,  255, 0, 0, 145, 255,
                                      0, 0, 41, 255, 0, 0, 210, 255, 0, 0, 106, 255, 0, 0, 170, 255}},
        {DXGI_FORMAT_R8G8_UNORM, true, {0, 240, 90, 255, 0, 240, 90, 255, 0, 128, 128, 255, 0, 128, 128, 255,
                                        0, 240, 90, 255, 0, 240, 90, 255, 0, 128, 128, 255, 0, 128, 128, 255}},
    };
    for (const auto& c : cases)
    {
        CmComPtr<ID3D11Texture2D> target = BindTarget(width, height);
        UseShaders("TestQuad", "TestPoint");
        const D3D11_SHADER_RESOURCE_VIEW_DESC description = {c.view, D3D11_SRV_DIMENSION_TEXTURE2D, {0, 1}};
        BindSource(source.Get(), &description);
        m_device.context->Draw(3, 0);
        EXPECT_EQ(c.expected, ReadBack(target.Get(), 4)) << c.view;
    }
    // Without a description: colour by the video-range matrix; grey 128 with neutral chroma.
    CmComPtr<ID3D11Texture2D> target = BindTarget(width, height);
    // Only the target and the source change here; the shaders and samplers of the loop above are
    // still bound.
    BindSource(source.Get());
    m_device.context->Draw(3, 0);
    const std::vector<uint8_t> colour = ReadBack(target.Get(), 4);
    // Reference conversion from video-range Y, U, V bytes to B, G, R, A bytes. The offsets are 16
    // / 255 for luma and 128 / 255 for chroma. The first pixel (16, 90, 240) has l = 0, blue and
    // green fall below zero and clamp to 0, and red is 1.596027 * 0.439216 * 255, rounded to 179.
    const auto convert = [](double y, double u, double v)
    {
        const double l = 1.164383 * (y / 255 - 0.062745);
        const auto c = [](double x) { return double(std::lround(std::clamp(x, 0.0, 1.0) * 255)); };
        return std::vector<double>{c(l + 2.017232 * (u / 255 - 0.50196)),
                                   c(l - 0.391762 * (u / 255 - 0.50196) - 0.812968 * (v / 255 - 0.50196)),
                                   c(l + 1.596027 * (v / 255 - 0.50196)), 255};
    };
    for (UINT x = 0; x < width; ++x)
    {
        // Both columns of a pair share their chroma: column 3 rounds down to 2 and so reads U at
        // byte 10 and V at byte 11. Only the first row is compared.
        const std::vector<double> expected = convert(bytes[x], bytes[8 + x / 2 * 2], bytes[9 + x / 2 * 2]);
        for (int channel = 0; channel < 4; ++channel)
            EXPECT_NEAR(expected[size_t(channel)], colour[x * 4 + size_t(channel)], 1.0) << x;
    }
    // Plane views of other formats, and render targets on NV12, are refused.
    CmComPtr<ID3D11ShaderResourceView> view;
    const D3D11_SHADER_RESOURCE_VIEW_DESC other = {DXGI_FORMAT_B8G8R8A8_UNORM, D3D11_SRV_DIMENSION_TEXTURE2D, {0, 1}};
    EXPECT_EQ(E_INVALIDARG,
              m_device.device->CreateShaderResourceView(source.Get(), &other, view.ReleaseAndGetAddressOf()));
    CmComPtr<ID3D11RenderTargetView> renderTarget;
    EXPECT_EQ(E_INVALIDARG,
              m_device.device->CreateRenderTargetView(source.Get(), nullptr, renderTarget.ReleaseAndGetAddressOf()));
}

// The first draw marks the right half of the stencil with 2 and no colour target bound. Later
// draws test against that mark, and their colour output shows which columns passed.
TEST_F(SoftwarePipelineTest, StencilWritesWhereKeptAndLimitsLaterDraws)
{
    const UINT width = 8, height = 2;
    CmComPtr<ID3D11Texture2D> stencil =
        CreateTexture(m_device.device.Get(), TextureDescription(width, height, DXGI_FORMAT_D24_UNORM_S8_UINT,
                                                                D3D11_USAGE_DEFAULT, D3D11_BIND_DEPTH_STENCIL, 0, 0));
    // Stored in the fixture's member, so that BindTarget binds this view with each colour target
    // further down.
    ASSERT_EQ(S_OK, m_device.device->CreateDepthStencilView(stencil.Get(), nullptr,
                                                            m_depthStencilView.ReleaseAndGetAddressOf()));
    m_device.context->ClearDepthStencilView(m_depthStencilView.Get(), D3D11_CLEAR_DEPTH | D3D11_CLEAR_STENCIL, 1.0f, 0);
    // Makes a state with the depth test off, full stencil masks, and the given function and pass
    // operation for front faces. Back faces never pass, so the draws below show only if the
    // clockwise full-screen triangle is treated as front facing.
    const auto state = [&](D3D11_COMPARISON_FUNC function, D3D11_STENCIL_OP pass)
    {
        const D3D11_DEPTH_STENCILOP_DESC face = {D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP, pass, function};
        const D3D11_DEPTH_STENCIL_DESC description = {
            0,
            D3D11_DEPTH_WRITE_MASK_ZERO,
            D3D11_COMPARISON_LESS,
            1,
            0xFF,
            0xFF,
            face,
            {D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP, D3D11_COMPARISON_NEVER}};
        CmComPtr<ID3D11DepthStencilState> created;
        EXPECT_EQ(S_OK, m_device.device->CreateDepthStencilState(&description, created.ReleaseAndGetAddressOf()));
        return created;
    };
    const CmComPtr<ID3D11DepthStencilState> write = state(D3D11_COMPARISON_ALWAYS, D3D11_STENCIL_OP_REPLACE);
    const CmComPtr<ID3D11DepthStencilState> equal = state(D3D11_COMPARISON_EQUAL, D3D11_STENCIL_OP_KEEP);
    // The reference is the left operand: the test passes where reference >= stored value.
    // Reference 1 therefore passes over the stored 0 and fails over the stored 2.
    const CmComPtr<ID3D11DepthStencilState> greaterEqual = state(D3D11_COMPARISON_GREATER_EQUAL, D3D11_STENCIL_OP_KEEP);

    // A draw without colour target: the right half is kept and gets reference 2.
    m_device.context->OMSetRenderTargets(0, nullptr, m_depthStencilView.Get());
    const D3D11_VIEWPORT viewport = {0.0f, 0.0f, float(width), float(height), 0.0f, 1.0f};
    m_device.context->RSSetViewports(1, &viewport);
    m_device.context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    UseShaders("TestQuad", "TestDiscardLeft");
    m_device.context->OMSetDepthStencilState(write.Get(), 2);
    m_device.context->Draw(3, 0);
    // A D24S8 pixel takes four bytes, the depth in the lower three and the stencil in the last.
    // The depth was cleared to 1.0, so its bytes are 0xFF, and the discarding draw must leave them
    // so.
    std::vector<uint8_t> stencilBytes = ReadBack(stencil.Get(), 4);
    for (UINT x = 0; x < width; ++x)
        EXPECT_EQ(x >= width / 2 ? 2 : 0, stencilBytes[x * 4 + 3]) << x;
    EXPECT_EQ(0xFF, stencilBytes[2]) << "the cleared depth stays";

    const struct
    {
        const CmComPtr<ID3D11DepthStencilState>* state;
        UINT reference;
        std::vector<uint8_t> written; // per column
    } cases[] = {
        {&equal, 2, {0, 0, 0, 0, 1, 1, 1, 1}},
        {&equal, 0, {1, 1, 1, 1, 0, 0, 0, 0}},
        {&greaterEqual, 1, {1, 1, 1, 1, 0, 0, 0, 0}},
        {&greaterEqual, 2, {1, 1, 1, 1, 1, 1, 1, 1}},
    };
    for (const auto& c : cases)
    {
        CmComPtr<ID3D11Texture2D> target = BindTarget(width, height);
        // Alpha starts at 0 and TestCoordinate writes alpha 1, so an alpha of 255 marks a pixel
        // that passed the stencil test, whatever its colour.
        const float black[4] = {0, 0, 0, 0};
        CmComPtr<ID3D11RenderTargetView> view;
        ASSERT_EQ(S_OK, m_device.device->CreateRenderTargetView(target.Get(), nullptr, view.ReleaseAndGetAddressOf()));
        m_device.context->ClearRenderTargetView(view.Get(), black);
        UseShaders("TestQuad", "TestCoordinate");
        m_device.context->OMSetDepthStencilState(c.state->Get(), c.reference);
        m_device.context->Draw(3, 0);
        const std::vector<uint8_t> pixels = ReadBack(target.Get(), 4);
        for (UINT x = 0; x < width; ++x)
            EXPECT_EQ(c.written[x] != 0, pixels[x * 4 + 3] == 255) << c.reference << " column " << x;
    }
    // Compares the whole buffer, depth bytes and second row included, with its state after the
    // first draw.
    EXPECT_EQ(stencilBytes, ReadBack(stencil.Get(), 4)) << "keep leaves the stencil";

    // Depth tests are not offered.
    D3D11_DEPTH_STENCIL_DESC depth = {};
    depth.DepthEnable = 1;
    CmComPtr<ID3D11DepthStencilState> refused;
    EXPECT_EQ(E_INVALIDARG, m_device.device->CreateDepthStencilState(&depth, refused.ReleaseAndGetAddressOf()));
}

TEST_F(SoftwarePipelineTest, BuffersUpdateAndSamplersComeBack)
{
    // Direct3D 11 requires constant buffer sizes in multiples of 16 bytes, so 16 is accepted and
    // the 12 below is refused.
    const D3D11_BUFFER_DESC constant = {16, D3D11_USAGE_DEFAULT, D3D11_BIND_CONSTANT_BUFFER, 0, 0, 0};
    CmComPtr<ID3D11Buffer> buffer;
    ASSERT_EQ(S_OK, m_device.device->CreateBuffer(&constant, nullptr, buffer.ReleaseAndGetAddressOf()));
    const D3D11_BUFFER_DESC odd = {12, D3D11_USAGE_DEFAULT, D3D11_BIND_CONSTANT_BUFFER, 0, 0, 0};
    CmComPtr<ID3D11Buffer> refused;
    EXPECT_EQ(E_INVALIDARG, m_device.device->CreateBuffer(&odd, nullptr, refused.ReleaseAndGetAddressOf()));
    // The same description succeeded above, so the failure that follows comes from the injected
    // fault.
    CmD3D11Faults::Inject(EmD3D11Call::CreateBuffer, E_OUTOFMEMORY);
    EXPECT_EQ(E_OUTOFMEMORY, m_device.device->CreateBuffer(&constant, nullptr, refused.ReleaseAndGetAddressOf()));

    // An empty slot must come back as null, so this has to run before BindSamplers.
    ID3D11SamplerState* none[2] = {};
    m_device.context->PSGetSamplers(0, 2, none);
    EXPECT_EQ(nullptr, none[0]);
    BindSamplers();
    ID3D11SamplerState* bound[2] = {};
    // BindSamplers has let go of its references, so the context's bindings alone hold the
    // samplers. The getter hands out new references, which takes each count from 0 back to 1, and
    // the releases at the end drop it to 0 again while the bindings keep the objects.
    m_device.context->PSGetSamplers(0, 2, bound);
    ASSERT_TRUE(bound[0] != nullptr && bound[1] != nullptr);
    D3D11_SAMPLER_DESC description{};
    bound[1]->GetDesc(&description);
    EXPECT_EQ(D3D11_FILTER_MIN_MAG_MIP_LINEAR, description.Filter);
    bound[0]->Release();
    bound[1]->Release();
}
} // namespace

// The target is never drawn to or cleared beforehand, so the zeros expected outside the rectangles
// also check that a new texture starts out zeroed.
TEST_F(SoftwarePipelineTest, ClearViewFillsItsRectanglesClippedToThePlane)
{
    const UINT width = 8, height = 4;
    CmComPtr<ID3D11Texture2D> target = BindTarget(width, height);
    CmComPtr<ID3D11RenderTargetView> view;
    ASSERT_EQ(S_OK, m_device.device->CreateRenderTargetView(target.Get(), nullptr, view.ReleaseAndGetAddressOf()));
    // ClearView belongs to the 11.1 context interface, which is asked for from the plain context.
    CmComPtr<ID3D11DeviceContext1> context;
    ASSERT_EQ(S_OK, m_device.context.As(context));
    // Given as R, G, B, A but read back as B, G, R, A: 0.5 * 255 = 127.5 rounds to 128 in the
    // first byte, and red 255 stands in the third.
    const float colour[4] = {1.0f, 0.0f, 0.5f, 1.0f};
    // One rectangle reaching past the top-left corner, one past the bottom-right, one empty.
    const D3D11_RECT rectangles[] = {{-2, -1, 3, 2}, {6, 2, 100, 100}, {5, 1, 5, 3}};
    context->ClearView(view.Get(), colour, rectangles, 3);
    std::vector<uint8_t> pixels = ReadBack(target.Get(), 4);
    for (UINT y = 0; y < height; ++y)
        for (UINT x = 0; x < width; ++x)
        {
            // Right and bottom edges are exclusive. The first rectangle leaves columns 0 to 2 of
            // rows 0 and 1 after clipping, the second columns 6 and 7 of rows 2 and 3, and the
            // third has equal left and right edges and fills nothing.
            const bool inside = (x < 3 && y < 2) || (x >= 6 && y >= 2);
            const uint8_t* p = &pixels[(size_t{y} * width + x) * 4];
            const std::vector<uint8_t> expected =
                inside ? std::vector<uint8_t>{128, 0, 255, 255} : std::vector<uint8_t>{0, 0, 0, 0};
            EXPECT_EQ(expected, std::vector<uint8_t>(p, p + 4)) << x << ", " << y;
        }

    // No rectangle clears the whole view; a view that is no render target is left alone.
    const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    context->ClearView(view.Get(), black, nullptr, 0);
    pixels = ReadBack(target.Get(), 4);
    for (size_t i = 0; i < pixels.size(); ++i)
        EXPECT_EQ(i % 4 == 3 ? 255 : 0, pixels[i]) << i;
    CmComPtr<ID3D11ShaderResourceView> resourceView;
    ASSERT_EQ(S_OK,
              m_device.device->CreateShaderResourceView(target.Get(), nullptr, resourceView.ReleaseAndGetAddressOf()));
    // The view is on the same texture and the colour differs from the black just written, so a
    // clear through it would show up in the comparison.
    context->ClearView(resourceView.Get(), colour, nullptr, 0);
    EXPECT_EQ(pixels, ReadBack(target.Get(), 4));
}

} // namespace NmPlatform
