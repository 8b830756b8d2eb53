/*
 * Runs a table of shader entry points through one drawing path and recomputes the expected pixels
 * on the CPU. A case's source picture comes from a running seed, is uploaded and drawn by Draw,
 * and then goes unchanged to the case's formula, which reads it through P, L, Texel or ChromaL.
 * The shader gets sizes, factors and kernel lengths from Constants, while the formula has them
 * written in or captured, so both sides must be changed together. Ordinary passes are compared by
 * colour, passes that discard pixels by stencil. A second test covers the shader factory: compile
 * counts, a compile error thrown as an exception and failures returned as results.
 */
#include "MediaProcessing/Video/Transformation/DxShaderFactory.h"
#include "Platform/Direct3D11/Direct3D11TestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

// Every entry point of the built-in shaders drawn on the software device over random textures and
// compared with its formula, computed here in double precision.
namespace NmMediaProcessing
{
namespace
{
using NmPlatform::CmComPtr;
using namespace NmPlatform::NmD3D11Test;
using Colour = std::array<double, 4>; // r g b a, 0..1

// A random four-channel picture, or an NV12 picture, with point and bilinear reads as the
// formulas define them (clamped addressing).
struct SmPicture
{
    int width = 0;
    int height = 0;
    bool nv12 = false;
    std::vector<uint8_t> bytes; // BGRA rows, or luma rows then chroma rows

    Colour Texel(int x, int y) const
    {
        // Clamping here gives the formulas the same edge behaviour as the samplers' clamp
        // addressing, so callers may pass coordinates outside the picture, such as -1 or height.
        x = std::clamp(x, 0, width - 1);
        y = std::clamp(y, 0, height - 1);
        // Luma goes to channel 0 with 0, 0, 1 in the others, which is what a shader reads through
        // a single-channel R8 view.
        if (nv12)
            return {bytes[size_t(y) * width + x] / 255.0, 0, 0, 1};
        const uint8_t* p = &bytes[(size_t(y) * width + x) * 4];
        // The bytes are stored blue first, so p[2] is red; the formulas work in r, g, b, a order
        // throughout.
        return {p[2] / 255.0, p[1] / 255.0, p[0] / 255.0, p[3] / 255.0};
    }
    Colour ChromaTexel(int x, int y) const
    {
        // The chroma plane has half as many texels as the luma plane in each direction, so the
        // clamp limits are halved too.
        x = std::clamp(x, 0, width / 2 - 1);
        y = std::clamp(y, 0, height / 2 - 1);
        // Chroma rows follow the last luma row and are also width bytes long, since each texel is
        // a two-byte pair. In a 32x24 picture, texel (3, 1) starts at byte 768 + 32 + 6 = 806.
        const uint8_t* p = &bytes[size_t(width) * height + size_t(y) * width + 2 * x];
        return {p[0] / 255.0, p[1] / 255.0, 0, 1};
    }
    Colour P(double u, double v) const
    {
        // The small offset decides reads that land on the edge between two texels. Drawing 48
        // texels to 12 pixels puts pixel 0's centre at 0.5 / 12 * 48 = 2.0; if rounding made that
        // 1.9999999, floor alone would pick texel 1 instead of 2.
        return Texel(int(std::floor(u * width + 1.0 / 512)), int(std::floor(v * height + 1.0 / 512)));
    }
    template <class Read> static Colour Linear(double u, double v, int w, int h, Read read)
    {
        // Texel centres lie at half-integers, hence the - 0.5. With w = 4 and u = 0.5, x is 1.5,
        // so texels 1 and 2 are mixed half and half.
        const double x = u * w - 0.5, y = v * h - 0.5;
        // The cast alone would truncate towards zero. At u = 0, x is -0.5 and x0 must be -1 for fx
        // to be 0.5; both reads then clamp to texel 0.
        const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
        const double fx = x - x0, fy = y - y0;
        Colour c{};
        // Neighbours may lie one texel outside the picture, so `read` has to clamp, as Texel and
        // ChromaTexel do.
        const Colour a = read(x0, y0), b = read(x0 + 1, y0), d = read(x0, y0 + 1), e = read(x0 + 1, y0 + 1);
        for (int i = 0; i < 4; ++i)
            c[size_t(i)] = (a[i] * (1 - fx) + b[i] * fx) * (1 - fy) + (d[i] * (1 - fx) + e[i] * fx) * fy;
        return c;
    }
    Colour L(double u, double v) const
    {
        return Linear(u, v, width, height, [this](int x, int y) { return Texel(x, y); });
    }
    Colour ChromaL(double u, double v) const
    {
        // The same u and v address the half-size plane, so chroma is interpolated between its own
        // texel centres, not those of the luma.
        return Linear(u, v, width / 2, height / 2, [this](int x, int y) { return ChromaTexel(x, y); });
    }
};

// A given seed yields the same bytes on every run, so a failing case can be repeated. Alpha is
// random as well, and so is checked like the other channels.
SmPicture RandomPicture(int width, int height, bool nv12, uint32_t seed)
{
    SmPicture picture{width, height, nv12, {}};
    std::mt19937 random(seed);
    // NV12 needs one and a half bytes per pixel: 32x24 gives 768 luma and 384 chroma bytes. This
    // layout relies on even sizes, which the NV12 cases have.
    picture.bytes.resize(nv12 ? size_t(width) * height * 3 / 2 : size_t(width) * height * 4);
    for (uint8_t& b : picture.bytes)
        b = static_cast<uint8_t>(random());
    return picture;
}

// A mask picture: texels of blur kind 1, blur kind 2, solid and none.
SmPicture MaskPicture(int width, int height, uint32_t seed)
{
    // The vector starts zeroed, so each kind below sets only its non-zero bytes, and "none" is a
    // texel of four zeros.
    SmPicture picture{width, height, false, std::vector<uint8_t>(size_t(width) * height * 4)};
    std::mt19937 random(seed);
    for (size_t i = 0; i < size_t(width) * height; ++i)
    {
        uint8_t* p = &picture.bytes[i * 4];
        switch (random() % 4)
        {
        case 0: p[2] = 255; break;            // red, alpha 0
        case 1: p[1] = 255; break;            // green, alpha 0
        case 2: p[0] = 40, p[3] = 255; break; // solid
        default: break;                       // none
        }
    }
    return picture;
}

// Each array is 16 bytes, the size Draw gives each constant buffer, and is bound in declaration
// order to slots 0, 1 and 2. Floats are held as their bit patterns in the integer elements.
struct SmConstants
{
    uint32_t mask[4] = {}; // width, height, then kernel sizes as floats
    uint32_t superSampling[4] = {};
    uint32_t textureSize[4] = {};
};

SmConstants Constants(int sourceWidth, int sourceHeight, uint32_t fx, uint32_t fy, float k1, float k2)
{
    SmConstants c;
    c.mask[0] = uint32_t(sourceWidth);
    c.mask[1] = uint32_t(sourceHeight);
    // Copies the float's bits. Plain assignment would convert 5.0f to the integer 5, whose bits
    // are not those of 5.0f.
    std::memcpy(&c.mask[2], &k1, 4);
    std::memcpy(&c.mask[3], &k2, 4);
    c.superSampling[0] = fx, c.superSampling[1] = fy;
    c.superSampling[2] = uint32_t(sourceWidth), c.superSampling[3] = uint32_t(sourceHeight);
    // The third block starts with the size of one source texel in texture coordinates, as floats,
    // followed by the picture's size as integers.
    const float pw = 1.0f / float(sourceWidth), ph = 1.0f / float(sourceHeight);
    std::memcpy(&c.textureSize[0], &pw, 4);
    std::memcpy(&c.textureSize[1], &ph, 4);
    c.textureSize[2] = uint32_t(sourceWidth), c.textureSize[3] = uint32_t(sourceHeight);
    return c;
}

// What a pass of `entry` writes: colours (BGRA or R8 bytes) or, for the create shaders, the
// stencil each pixel has after a write with reference 1.
struct SmDrawn
{
    std::vector<uint8_t> colour;
    std::vector<uint8_t> stencil;
};

// Uploads the picture, binds it with samplers and constants, draws three vertices over the whole
// target and reads back both colour and stencil. Failures are reported with EXPECT because ASSERT
// needs a function returning void; a failed call is therefore recorded and the code goes on.
SmDrawn Draw(const std::string& entry, const SmPicture& picture, int width, int height, bool gray, bool stencilOnly,
             const SmConstants& constants)
{
    // A new device for each draw means that no bound state or stencil content carries over from
    // one case to the next.
    SmDevice d = CreateDevice();
    ID3D11Device* device = d.device.Get();
    ID3D11DeviceContext* context = d.context.Get();
    CmDxShaderFactory& factory = CmDxShaderFactory::Instance();
    CmComPtr<ID3D11VertexShader> vs;
    CmComPtr<ID3D11PixelShader> ps;
    EXPECT_EQ(S_OK, factory.CreateVertexShader("VSQuad", device, vs));
    EXPECT_EQ(S_OK, factory.CreatePixelShader(entry, device, ps)) << entry;

    const DXGI_FORMAT sourceFormat = picture.nv12 ? DXGI_FORMAT_NV12 : DXGI_FORMAT_B8G8R8A8_UNORM;
    const D3D11_TEXTURE2D_DESC sourceDescription = TextureDescription(
        UINT(picture.width), UINT(picture.height), sourceFormat, D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE, 0, 0);
    // One pointer and one pitch describe the whole NV12 texture: its chroma rows follow the luma
    // rows in the same memory at the same pitch of width bytes.
    const D3D11_SUBRESOURCE_DATA data = {picture.bytes.data(), UINT(picture.nv12 ? picture.width : picture.width * 4),
                                         0};
    CmComPtr<ID3D11Texture2D> source;
    EXPECT_EQ(S_OK, device->CreateTexture2D(&sourceDescription, &data, source.ReleaseAndGetAddressOf()));
    CmComPtr<ID3D11ShaderResourceView> views[2];
    // NV12 needs two views of one texture, as the view's format selects the plane: R8 for luma in
    // slot 0, R8G8 for chroma in slot 1. BGRA uses one view with the texture's own format, so
    // `description` is not passed.
    for (int i = 0; i < (picture.nv12 ? 2 : 1); ++i)
    {
        const D3D11_SHADER_RESOURCE_VIEW_DESC description = {
            i == 0 ? DXGI_FORMAT_R8_UNORM : DXGI_FORMAT_R8G8_UNORM, D3D11_SRV_DIMENSION_TEXTURE2D, {0, 1}};
        EXPECT_EQ(S_OK, device->CreateShaderResourceView(source.Get(), picture.nv12 ? &description : nullptr,
                                                         views[i].ReleaseAndGetAddressOf()));
    }
    ID3D11ShaderResourceView* bound[2] = {views[0].Get(), views[1].Get()};
    context->PSSetShaderResources(0, 2, bound);

    // Slot 0 filters by point and slot 1 linearly, matching P and L. A formula must use the read
    // that belongs to the sampler its shader uses.
    for (UINT slot = 0; slot < 2; ++slot)
    {
        const D3D11_SAMPLER_DESC description = {slot == 0 ? D3D11_FILTER_MIN_MAG_MIP_POINT
                                                          : D3D11_FILTER_MIN_MAG_MIP_LINEAR,
                                                D3D11_TEXTURE_ADDRESS_CLAMP,
                                                D3D11_TEXTURE_ADDRESS_CLAMP,
                                                D3D11_TEXTURE_ADDRESS_CLAMP,
                                                0,
                                                16,
                                                D3D11_COMPARISON_NEVER,
                                                {0, 0, 0, 0},
                                                0,
                                                0};
        CmComPtr<ID3D11SamplerState> sampler;
        EXPECT_EQ(S_OK, device->CreateSamplerState(&description, sampler.ReleaseAndGetAddressOf()));
        ID3D11SamplerState* samplers[] = {sampler.Get()};
        context->PSSetSamplers(slot, 1, samplers);
    }
    // The order of this array fixes the slots: mask sizes in 0, super sampling in 1, texture size
    // in 2.
    const uint32_t* values[3] = {constants.mask, constants.superSampling, constants.textureSize};
    CmComPtr<ID3D11Buffer> buffers[3];
    for (UINT slot = 0; slot < 3; ++slot)
    {
        const D3D11_BUFFER_DESC description = {16, D3D11_USAGE_DEFAULT, D3D11_BIND_CONSTANT_BUFFER, 0, 0, 0};
        const D3D11_SUBRESOURCE_DATA initial = {values[slot], 16, 0};
        EXPECT_EQ(S_OK, device->CreateBuffer(&description, &initial, buffers[slot].ReleaseAndGetAddressOf()));
        ID3D11Buffer* constantBuffers[] = {buffers[slot].Get()};
        context->PSSetConstantBuffers(slot, 1, constantBuffers);
    }

    // Gray passes write one byte per pixel, so the format chosen here must agree with the bytes
    // per pixel given to readBack below.
    const DXGI_FORMAT targetFormat = gray ? DXGI_FORMAT_R8_UNORM : DXGI_FORMAT_B8G8R8A8_UNORM;
    CmComPtr<ID3D11Texture2D> target =
        CreateTexture(device, TextureDescription(UINT(width), UINT(height), targetFormat, D3D11_USAGE_DEFAULT,
                                                 D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE, 0, 0));
    CmComPtr<ID3D11RenderTargetView> targetView;
    EXPECT_EQ(S_OK, device->CreateRenderTargetView(target.Get(), nullptr, targetView.ReleaseAndGetAddressOf()));
    CmComPtr<ID3D11Texture2D> stencil =
        CreateTexture(device, TextureDescription(UINT(width), UINT(height), DXGI_FORMAT_D24_UNORM_S8_UINT,
                                                 D3D11_USAGE_DEFAULT, D3D11_BIND_DEPTH_STENCIL, 0, 0));
    CmComPtr<ID3D11DepthStencilView> stencilView;
    EXPECT_EQ(S_OK, device->CreateDepthStencilView(stencil.Get(), nullptr, stencilView.ReleaseAndGetAddressOf()));
    // Stencil starts at 0 and is written with 1, so a 1 read back shows that the pixel was drawn
    // and not discarded.
    context->ClearDepthStencilView(stencilView.Get(), D3D11_CLEAR_STENCIL, 1.0f, 0);
    // The comparison always passes, so the reference value is stored for each pixel that reaches
    // the stencil write. A pixel discarded by the shader does not, and keeps its 0.
    const D3D11_DEPTH_STENCILOP_DESC write = {D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_REPLACE,
                                              D3D11_COMPARISON_ALWAYS};
    // Depth testing is off, which leaves LESS without effect. Front and back faces share the same
    // operations, so the triangle's winding does not change the stencil result.
    const D3D11_DEPTH_STENCIL_DESC stateDescription = {
        0, D3D11_DEPTH_WRITE_MASK_ZERO, D3D11_COMPARISON_LESS, 1, 0xFF, 0xFF, write, write};
    CmComPtr<ID3D11DepthStencilState> state;
    EXPECT_EQ(S_OK, device->CreateDepthStencilState(&stateDescription, state.ReleaseAndGetAddressOf()));
    context->OMSetDepthStencilState(state.Get(), 1);
    ID3D11RenderTargetView* targets[] = {targetView.Get()};
    // With stencilOnly no colour target is bound. The texture is still created and read back, but
    // its bytes then say nothing about the shader and the test ignores them.
    context->OMSetRenderTargets(stencilOnly ? 0 : 1, targets, stencilView.Get());
    const D3D11_VIEWPORT viewport = {0, 0, float(width), float(height), 0, 1};
    context->RSSetViewports(1, &viewport);
    context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    context->VSSetShader(vs.Get(), nullptr, 0);
    context->PSSetShader(ps.Get(), nullptr, 0);
    // No vertex buffer or input layout is bound, so VSQuad has to make its positions without
    // vertex data. The one triangle must cover the viewport, which the test checks through the
    // stencil.
    context->Draw(3, 0);

    // The drawn textures have default usage and cannot be mapped, so they are copied to a staging
    // texture of the same size and format first.
    const auto readBack = [&](ID3D11Texture2D* texture, DXGI_FORMAT format, UINT bytesPerPixel)
    {
        CmComPtr<ID3D11Texture2D> staging =
            CreateTexture(device, StagingDescription(UINT(width), UINT(height), format));
        context->CopyResource(staging.Get(), texture);
        D3D11_MAPPED_SUBRESOURCE mapped{};
        EXPECT_EQ(S_OK, context->Map(staging.Get(), 0, D3D11_MAP_READ, 0, &mapped));
        std::vector<uint8_t> bytes(size_t(width) * height * bytesPerPixel);
        // Rows are copied one by one because RowPitch may be larger than the row's own bytes; the
        // returned vector has no gaps, so pixel (x, y) is at y * width + x.
        for (int y = 0; y < height; ++y)
            std::memcpy(&bytes[size_t(y) * width * bytesPerPixel],
                        static_cast<uint8_t*>(mapped.pData) + size_t(y) * mapped.RowPitch,
                        size_t(width) * bytesPerPixel);
        context->Unmap(staging.Get(), 0);
        return bytes;
    };
    SmDrawn drawn;
    drawn.colour = readBack(target.Get(), targetFormat, gray ? 1 : 4);
    const std::vector<uint8_t> depthStencil = readBack(stencil.Get(), DXGI_FORMAT_D24_UNORM_S8_UINT, 4);
    // In this format depth takes the low 24 bits and stencil the high 8, which puts stencil in
    // byte 3 of each little-endian pixel.
    for (size_t i = 0; i < size_t(width) * height; ++i)
        drawn.stencil.push_back(depthStencil[i * 4 + 3]);
    return drawn;
}

Colour Nv12(double y, const Colour& chroma)
{
    const double l = 1.164383 * (y - 0.062745), cb = chroma[0] - 0.501960, cr = chroma[1] - 0.501960;
    const auto c = [](double x) { return std::clamp(x, 0.0, 1.0); };
    return {c(l + 1.596027 * cr), c(l - 0.391762 * cb - 0.812968 * cr), c(l + 2.017232 * cb), 1};
}

// The three weights add up to 1, so white stays 1; alpha plays no part.
double Gray(const Colour& c)
{
    return 0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2];
}

// Averages per channel. A divisor of 0 means the number of samples, so `samples` must not be empty
// then. The blur formulas pass a start with alpha 1 and their own divisor, so their results can
// exceed 1 and are clamped only when compared.
Colour Mean(const std::vector<Colour>& samples, const Colour& start = {0, 0, 0, 0}, double divisor = 0)
{
    Colour sum = start;
    for (const Colour& s : samples)
        for (int i = 0; i < 4; ++i)
            sum[size_t(i)] += s[size_t(i)];
    for (double& value : sum)
        value /= divisor == 0 ? double(samples.size()) : divisor;
    return sum;
}

// The same target pixel in two forms: u and v as fractions of the target, for reads that scale,
// and x and y as whole numbers, usable as source texels only where source and target have equal
// sizes.
struct SmPixel
{
    double u, v; // at the pixel's centre
    int x, y;
};

// The formulas of the pixel shaders; `keep` answers for the create shaders.
struct SmFormula
{
    std::function<Colour(const SmPicture&, const SmPixel&)> colour;
    std::function<bool(const SmPicture&, const SmPixel&)> keep;
};

// Rows as the deinterlacing helpers see them.
int Row(const SmPicture& p, double v)
{
    // Undoes Centre: for height 12, row 3 has v = 3.5 / 12, and 3.5 - 0.5 gives 3. Rounding rather
    // than truncating absorbs a result such as 2.9999999.
    return int(std::lround(v * p.height - 0.5));
}
// Gives the texture coordinate of the middle of row r, so a point read cannot slip into a
// neighbouring row. Row -1 or p.height lies outside 0..1 and is clamped on reading.
double Centre(const SmPicture& p, int r)
{
    return (r + 0.5) / p.height;
}

// Builds a formula that moves whole rows: `source` maps a target row to the source row it shows.
// It is a plain function pointer, so the lambdas passed may not capture. With h = 13 the separate
// top-first map sends row 4 to source row 2, and row 5 to 2 + 7 = 9.
SmFormula RowSource(int (*source)(int y, int h))
{
    return {[source](const SmPicture& p, const SmPixel& px)
            { return p.P(px.u, Centre(p, source(Row(p, px.v), p.height))); },
            {}};
}

// Averages the block of source texels behind one target pixel. With factor 4 the offsets are -2 to
// 1; for 48 texels drawn to 12 pixels, pixel 0 is centred at 2.0 and so averages texels 0 to 3.
// The offsets land on texel edges, which P's small offset settles.
Colour SuperSample(const SmPicture& p, const SmPixel& px, int fx, int fy)
{
    // One factor below 2 turns off averaging in both directions, which the case with factors 1 and
    // 4 checks.
    if (fx < 2 || fy < 2)
        return p.P(px.u, px.v);
    std::vector<Colour> samples;
    for (int y = -(fy / 2); y < fy / 2; ++y)
        for (int x = -(fx / 2); x < fx / 2; ++x)
            samples.push_back(p.P(px.u + double(x) / p.width, px.v + double(y) / p.height));
    return Mean(samples);
}

// Exact comparison works because 255 / 255.0 is exactly 1 and 0 / 255.0 exactly 0, and P does not
// interpolate. Channel 0 tests for kind 1, channel 1 for kind 2.
bool IsBlur(const Colour& c, int channel)
{
    return c[size_t(channel)] == 1.0 && c[3] == 0.0;
}

int KernelStart(double k)
{
    // The cast drops the fraction towards zero, so the kernel is symmetric: k = 5 and k = 4 both
    // run from -2 to 2, five texels.
    return int(-0.5 * k);
}
int KernelEnd(double k)
{
    return int(0.5 * k);
}

// The blur passes average a kernel of k texels along the row (texture coordinates) or the
// column (texels clamped at the picture's edges).
auto HorizontalBlur(double k)
{
    // k is captured by value because the returned function outlives this call.
    return [k](const SmPicture& p, const SmPixel& px)
    {
        std::vector<Colour> samples;
        for (int i = KernelStart(k); i <= KernelEnd(k); ++i)
            samples.push_back(p.P(px.u + double(i) / p.width, px.v));
        // The sum is divided by k, not by the number of samples: k = 5 divides five samples by 5,
        // k = 4 divides five by 4. Alpha starts at 1, so five texels of alpha 0 give 1 / 5 = 0.2
        // for k = 5.
        return Mean(samples, {0, 0, 0, 1}, int(k));
    };
}

auto VerticalBlur(double k)
{
    return [k](const SmPicture& p, const SmPixel& px)
    {
        std::vector<Colour> samples;
        // Reads whole texels by the target pixel's own x and y, which holds only while the case
        // draws at the source's size. Rows past an edge repeat the edge row: for px.y = 0, i = -2
        // and -1 both read row 0.
        for (int i = KernelStart(k); i <= KernelEnd(k); ++i)
            samples.push_back(p.Texel(px.x, std::min(std::max(0, px.y + i), p.height - 1)));
        return Mean(samples, {0, 0, 0, 1}, int(k));
    };
}

// Draws each case of the table once and compares it pixel by pixel with its formula. To cover
// another entry point, add a row whose formula describes it and whose flags select the right
// picture, target and check.
TEST(BuiltInShaders, EveryEntryPointComputesItsFormula)
{
    NmPlatform::CmD3D11FaultScope faults;
    // Shaders receive these through Constants and formulas through captures, so both see the same
    // kernels. One is odd and one even, which exercises both forms of the division by k.
    const double k1 = 5, k2 = 4;
    const struct
    {
        const char* entry;
        // Quarter turns swap the sides, so 11x7 is drawn to 7x11. For "Rotation90PixelShader",
        // target pixel (0, 0) reads u = 0.5 / 11 and v = 1 - 0.5 / 7, which is source texel (0,
        // 6), the bottom left.
        int sourceWidth, sourceHeight, width, height;
        // Super sampling factors. Where averaging applies, the source is the target's size times
        // these, for example 24x36 to 12x6 with 2 and 6, so that the blocks tile the source.
        uint32_t fx, fy;
        // `nv12` selects the random picture's layout and the views, `gray` a one-byte target and a
        // one-channel comparison, and `mask` a draw without colour target that is judged by
        // `keep`.
        bool nv12, gray, mask;
        SmFormula formula;
    } cases[] = {
        {"BGRAPixelShader",
         13,
         9,
         29,
         20,
         1,
         1,
         false,
         false,
         false,
         {[](const SmPicture& p, const SmPixel& px) { return p.L(px.u, px.v); }, {}}},
        {"BGRAPixelShader",
         40,
         30,
         13,
         7,
         1,
         1,
         false,
         false,
         false,
         {[](const SmPicture& p, const SmPixel& px) { return p.L(px.u, px.v); }, {}}},
        {"SuperSampleBGRAPixelShader",
         48,
         36,
         12,
         9,
         4,
         4,
         false,
         false,
         false,
         {[](const SmPicture& p, const SmPixel& px) { return SuperSample(p, px, 4, 4); }, {}}},
        {"SuperSampleBGRAPixelShader",
         24,
         36,
         12,
         6,
         2,
         6,
         false,
         false,
         false,
         {[](const SmPicture& p, const SmPixel& px) { return SuperSample(p, px, 2, 6); }, {}}},
        {"SuperSampleBGRAPixelShader",
         40,
         40,
         10,
         10,
         1,
         4,
         false,
         false,
         false,
         {[](const SmPicture& p, const SmPixel& px) { return p.P(px.u, px.v); }, {}}},
        {"SuperSampleBGRAToGrayPixelShader",
         48,
         36,
         12,
         9,
         4,
         4,
         false,
         true,
         false,
         {[](const SmPicture& p, const SmPixel& px) {
              // Only channel 0 is compared for a gray target; the other three merely fill the
              // Colour.
              return Colour{Gray(SuperSample(p, px, 4, 4)), 0, 0, 1};
          },
          {}}},
        {"SuperSampleNV12PixelShader",
         32,
         24,
         16,
         12,
         2,
         2,
         true,
         false,
         false,
         {[](const SmPicture& p, const SmPixel& px)
          { return Nv12(SuperSample(p, px, 2, 2)[0], p.ChromaL(px.u, px.v)); },
          {}}},
        {"SuperSampleNV12PixelShader",
         20,
         14,
         20,
         14,
         1,
         1,
         true,
         false,
         false,
         {[](const SmPicture& p, const SmPixel& px) { return Nv12(p.P(px.u, px.v)[0], p.ChromaL(px.u, px.v)); }, {}}},
        {"SuperSampleNV12ToGrayPixelShader",
         32,
         24,
         8,
         6,
         4,
         4,
         true,
         true,
         false,
         {[](const SmPicture& p, const SmPixel& px) {
              // The averaged luma is the gray value as it stands, without the scaling and offset
              // that Nv12 applies, and chroma is not read.
              return Colour{SuperSample(p, px, 4, 4)[0], 0, 0, 1};
          },
          {}}},
        {"Rotation90PixelShader",
         11,
         7,
         7,
         11,
         1,
         1,
         false,
         false,
         false,
         {[](const SmPicture& p, const SmPixel& px) { return p.P(px.v, 1 - px.u); }, {}}},
        {"Rotation180PixelShader",
         11,
         7,
         11,
         7,
         1,
         1,
         false,
         false,
         false,
         {[](const SmPicture& p, const SmPixel& px) { return p.P(1 - px.u, 1 - px.v); }, {}}},
        {"Rotate270PixelShader",
         11,
         7,
         7,
         11,
         1,
         1,
         false,
         false,
         false,
         {[](const SmPicture& p, const SmPixel& px) { return p.P(1 - px.v, px.u); }, {}}},
        {"FlipPixelShader",
         11,
         7,
         11,
         7,
         1,
         1,
         false,
         false,
         false,
         {[](const SmPicture& p, const SmPixel& px) { return p.P(px.u, 1 - px.v); }, {}}},
        {"MirrorPixelShader",
         11,
         7,
         11,
         7,
         1,
         1,
         false,
         false,
         false,
         {[](const SmPicture& p, const SmPixel& px) { return p.P(1 - px.u, px.v); }, {}}},
        {"Rotate90AndFlipPixelShader",
         11,
         7,
         7,
         11,
         1,
         1,
         false,
         false,
         false,
         {[](const SmPicture& p, const SmPixel& px) { return p.P(1 - px.v, 1 - px.u); }, {}}},
        {"Rotate90AndMirrorPixelShader",
         11,
         7,
         7,
         11,
         1,
         1,
         false,
         false,
         false,
         {[](const SmPicture& p, const SmPixel& px) { return p.P(px.v, px.u); }, {}}},
        {"DeinterlaceTwoFieldsSeparateTopFirst", 9, 13, 9, 13, 1, 1, false, false, false,
         RowSource([](int y, int h) { return y % 2 == 0 ? y / 2 : (y - 1) / 2 + (h + 1) / 2; })},
        {"DeinterlaceTwoFieldsSeparateBottomFirst", 9, 12, 9, 12, 1, 1, false, false, false,
         RowSource([](int y, int h) { return y % 2 == 1 ? y / 2 : y / 2 + h / 2; })},
        // On the last row of an even height the source row H reads row H - 1.
        {"DeinterlaceTwoFieldsInterleavedBottomFirst", 9, 12, 9, 12, 1, 1, false, false, false,
         RowSource([](int y, int h) { return std::min(y % 2 == 0 ? y + 1 : y - 1, h - 1); })},
        {"DeinterlaceStretchFirstHalf", 9, 12, 9, 12, 1, 1, false, false, false,
         RowSource([](int y, int) { return y % 2 == 0 ? y / 2 : (y - 1) / 2; })},
        {"DeinterlaceStretchSecondtHalf", 9, 13, 9, 13, 1, 1, false, false, false,
         RowSource([](int y, int h) { return y % 2 == 1 ? (y - 1) / 2 + h / 2 : y / 2 + h / 2; })},
        {"DeinterlaceStretchEvenRows", 9, 12, 9, 12, 1, 1, false, false, false,
         RowSource([](int y, int) { return y % 2 == 0 ? y : y - 1; })},
        {"DeinterlaceStretchOddRows", 9, 12, 9, 12, 1, 1, false, false, false,
         RowSource([](int y, int h) { return std::min(y % 2 == 1 ? y : y + 1, h - 1); })},
        {"AdaptiveFilter",
         9,
         12,
         9,
         12,
         1,
         1,
         false,
         false,
         false,
         {[](const SmPicture& p, const SmPixel& px)
          {
              const Colour c = p.P(px.u, px.v);
              const int y = Row(p, px.v);
              // Only odd rows with a row below them are filtered. This also keeps y - 1 and y + 1
              // inside the picture; at height 12, row 11 is returned unchanged.
              if (y % 2 == 0 || y >= p.height - 1)
                  return c;
              const auto m = [](const Colour& s) { return (s[0] + s[1] + s[2]) / 3; };
              // The point reads serve the decision and the linear reads below serve the blend. At
              // equal sizes both land on texel centres and agree apart from rounding.
              const Colour up = p.P(px.u, Centre(p, y - 1)), down = p.P(px.u, Centre(p, y + 1));
              const Colour a = p.L(px.u, Centre(p, y - 1)), b = p.L(px.u, Centre(p, y + 1));
              // The row is replaced only if it differs from both neighbours. With means 0.6 above,
              // 0.5 here and 0.6 below, both differences are 0.1 and the result is 0.6.
              if (std::fabs(m(up) - m(c)) > 0.08 && std::fabs(m(down) - m(c)) > 0.08)
                  return Mean({a, b});
              // Listing c twice gives it half the weight. With 0.6 above, 0.5 here and 0.55 below,
              // only one difference exceeds 0.08, and the result is (0.5 + 0.5 + 0.6 + 0.55) / 4 =
              // 0.5375.
              return Mean({c, c, a, b});
          },
          {}}},
        {"BlurVerticaliy",
         9,
         12,
         9,
         12,
         1,
         1,
         false,
         false,
         false,
         {[](const SmPicture& p, const SmPixel& px)
          {
              const int y = Row(p, px.v);
              // At the top and bottom the missing neighbour is the edge row itself, which then
              // counts twice. Alpha starts at 1, so three samples of alpha 0 give 1 / 3.
              return Mean({p.L(px.u, Centre(p, y - 1)), p.L(px.u, Centre(p, y)), p.L(px.u, Centre(p, y + 1))},
                          {0, 0, 0, 1}, 3);
          },
          {}}},
        {"CreateBlurMask1",
         9,
         12,
         9,
         12,
         1,
         1,
         false,
         false,
         true,
         {{}, [](const SmPicture& p, const SmPixel& px) { return IsBlur(p.P(px.u, px.v), 0); }}},
        {"CreateBlurMask2",
         9,
         12,
         9,
         12,
         1,
         1,
         false,
         false,
         true,
         {{}, [](const SmPicture& p, const SmPixel& px) { return IsBlur(p.P(px.u, px.v), 1); }}},
        {"CreateExtendedBlurMask1",
         9,
         12,
         9,
         12,
         1,
         1,
         false,
         false,
         true,
         {{},
          [k1](const SmPicture& p, const SmPixel& px)
          {
              // Looks at the texel itself and at the two ends of the kernel in its column, not at
              // the rows between: for k1 = 5 these are y - 2, y and y + 2. At row 0 the upper read
              // clamps back to row 0.
              return IsBlur(p.P(px.u, px.v), 0) || IsBlur(p.P(px.u, px.v + KernelStart(k1) / double(p.height)), 0) ||
                     IsBlur(p.P(px.u, px.v + KernelEnd(k1) / double(p.height)), 0);
          }}},
        {"CreateExtendedBlurMask2",
         9,
         12,
         9,
         12,
         1,
         1,
         false,
         false,
         true,
         {{},
          [k2](const SmPicture& p, const SmPixel& px)
          {
              // The same three reads for kind 2; k2 = 4 also reaches two rows up and down, as half
              // of it is exactly 2.
              return IsBlur(p.P(px.u, px.v), 1) || IsBlur(p.P(px.u, px.v + KernelStart(k2) / double(p.height)), 1) ||
                     IsBlur(p.P(px.u, px.v + KernelEnd(k2) / double(p.height)), 1);
          }}},
        {"CreateSolidMask",
         9,
         12,
         9,
         12,
         1,
         1,
         false,
         false,
         true,
         {{}, [](const SmPicture& p, const SmPixel& px) { return p.P(px.u, px.v)[3] != 0; }}},
        {"CreateNonMask",
         9,
         12,
         9,
         12,
         1,
         1,
         false,
         false,
         true,
         {{},
          [](const SmPicture& p, const SmPixel& px) {
              // Comparing the whole Colour exactly is sound for point reads, since a zero byte
              // becomes exactly 0. A blur texel has alpha 0 too, so alpha alone would not tell it
              // from "none".
              return p.P(px.u, px.v) == Colour{0, 0, 0, 0};
          }}},
        {"ApplyHorizontalBlurMask1", 9, 12, 9, 12, 1, 1, false, false, false, {HorizontalBlur(k1), {}}},
        {"ApplyHorizontalBlurMask2", 9, 12, 9, 12, 1, 1, false, false, false, {HorizontalBlur(k2), {}}},
        {"ApplyVerticalBlurMask1", 9, 12, 9, 12, 1, 1, false, false, false, {VerticalBlur(k1), {}}},
        {"ApplyVerticalBlurMask2", 9, 12, 9, 12, 1, 1, false, false, false, {VerticalBlur(k2), {}}},
        {"ApplySolidMask",
         9,
         12,
         18,
         24,
         1,
         1,
         false,
         false,
         false,
         {[](const SmPicture& p, const SmPixel& px) { return p.P(px.u, px.v); }, {}}},
        {"ApplyNonMask",
         9,
         12,
         18,
         24,
         1,
         1,
         false,
         false,
         false,
         {[](const SmPicture& p, const SmPixel& px) { return p.L(px.u, px.v); }, {}}},
    };
    // Raised once per case, so the cases get different pictures while each run repeats the same
    // ones. Inserting a case changes the pictures of those after it.
    uint32_t seed = 1;
    for (const auto& c : cases)
    {
        // Chosen by name and not by c.mask: the "Apply..." passes also read a mask picture, yet
        // write colour and are compared by colour.
        const bool maskInput = std::string(c.entry).find("Mask") != std::string::npos;
        const SmPicture picture = maskInput ? MaskPicture(c.sourceWidth, c.sourceHeight, seed++)
                                            : RandomPicture(c.sourceWidth, c.sourceHeight, c.nv12, seed++);
        const SmDrawn drawn = Draw(c.entry, picture, c.width, c.height, c.gray, c.mask,
                                   Constants(c.sourceWidth, c.sourceHeight, c.fx, c.fy, float(k1), float(k2)));
        int kept = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
            {
                // The half-pixel offset gives the pixel's centre, where the rasterizer evaluates
                // the texture coordinates.
                const SmPixel px{(x + 0.5) / c.width, (y + 0.5) / c.height, x, y};
                const size_t at = size_t(y) * c.width + x;
                if (c.mask)
                {
                    const bool keep = c.formula.keep(picture, px);
                    kept += keep ? 1 : 0;
                    // ASSERT ends the test at the first wrong pixel, so one bad shader does not
                    // report a failure for each pixel.
                    ASSERT_EQ(keep ? 1 : 0, drawn.stencil[at]) << c.entry << " at " << x << "," << y;
                    continue;
                }
                // Confirms that the triangle covered this pixel and that the shader did not
                // discard it, before its colour is trusted.
                ASSERT_EQ(1, drawn.stencil[at]) << c.entry << " writes every pixel";
                const Colour expected = c.formula.colour(picture, px);
                // Reorders the target's blue-first bytes to r, g, b, a so that the channel index
                // matches the formula's.
                const std::vector<double> actual =
                    c.gray ? std::vector<double>{double(drawn.colour[at])}
                           : std::vector<double>{double(drawn.colour[at * 4 + 2]), double(drawn.colour[at * 4 + 1]),
                                                 double(drawn.colour[at * 4]), double(drawn.colour[at * 4 + 3])};
                for (size_t channel = 0; channel < actual.size(); ++channel)
                {
                    // The expected value is clamped because the target stores only 0..1; a blur
                    // channel of 5 / 4 is stored as 255. One step of 255 is allowed for rounding
                    // and for the precision of filtering.
                    ASSERT_NEAR(std::clamp(expected[channel], 0.0, 1.0) * 255, actual[channel], 1.0)
                        << c.entry << " " << c.sourceWidth << "x" << c.sourceHeight << " at " << x << "," << y
                        << " channel " << channel;
                }
            }
        if (c.mask)
        {
            // Without this, a picture whose pixels were all kept or all discarded would let a
            // shader that never decides anything pass.
            EXPECT_TRUE(kept > 0 && kept < c.width * c.height) << c.entry << " keeps some pixels and discards others";
        }
    }
}

// Checks the factory's cache and its three ways of failing: an exception for a name that does not
// compile, E_INVALIDARG for an empty name, and the device's own result when creation fails.
TEST(BuiltInShaders, CompilesOncePerEntryPointAcrossDevicesAndFailsOnUnknownNames)
{
    NmPlatform::CmD3D11FaultScope faults;
    CmDxShaderFactory& factory = CmDxShaderFactory::Instance();
    EXPECT_EQ(&factory, &CmDxShaderFactory::Instance());
    SmDevice first = CreateDevice();
    SmDevice second = CreateDevice();
    CmComPtr<ID3D11PixelShader> a, b;
    EXPECT_EQ(S_OK, factory.CreatePixelShader("Rotation180PixelShader", first.device.Get(), a));
    // Taken after the first creation and compared only with later counts, because the factory is
    // shared and earlier tests may already have compiled shaders.
    const uint64_t compiled = factory.CompileCount();
    EXPECT_EQ(S_OK, factory.CreatePixelShader("Rotation180PixelShader", second.device.Get(), b));
    EXPECT_EQ(compiled, factory.CompileCount());
    // The compiled code is shared, but a shader object belongs to the device that created it, so
    // the two devices must get different objects.
    EXPECT_TRUE(a && b && !(a == b));
    CmComPtr<ID3D11VertexShader> vertex;
    CmComPtr<ID3DBlob> code;
    // This overload also hands back the compiled code along with the shader.
    EXPECT_EQ(S_OK, factory.CreateVertexShader("VSDewarp", first.device.Get(), vertex, code));
    EXPECT_TRUE(vertex && code);

    try
    {
        factory.CreatePixelShader("NoSuchShader", first.device.Get(), a);
        // Reached only if the call above returns, so a factory that reports the error some other
        // way fails here.
        ADD_FAILURE() << "no error";
    }
    catch (const CmDxShaderFactory::CmFatalShaderCompileError& error)
    {
        const std::string what = error.what();
        // Searching backwards from position 0 can match only at the start, so this tests that the
        // message begins with the given text.
        EXPECT_EQ(0u, what.rfind("FATAL Shader Compilation error thrown from CmDxShaderFactory!\n\tThis could", 0))
            << what;
        EXPECT_NE(std::string::npos, what.find("error X3501: 'NoSuchShader': entrypoint not found\n")) << what;
    }
    // Read after the failed compilation, so the check on the empty name does not depend on whether
    // failures are counted.
    const uint64_t before = factory.CompileCount();
    EXPECT_EQ(E_INVALIDARG, factory.CreatePixelShader("", first.device.Get(), a));
    EXPECT_EQ(before, factory.CompileCount()) << "an empty name compiles nothing";
    // A failure of the device comes back as its result.
    NmPlatform::CmD3D11Faults::Inject(NmPlatform::EmD3D11Call::CreateShader, E_OUTOFMEMORY);
    // This entry point was created successfully on the same device above, so the failure comes
    // from the injected device error, and it must be returned, not thrown.
    EXPECT_EQ(E_OUTOFMEMORY, factory.CreatePixelShader("Rotation180PixelShader", first.device.Get(), a));
}
} // namespace
} // namespace NmMediaProcessing
