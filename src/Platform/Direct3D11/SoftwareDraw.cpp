/*
 * Draws triangle lists in software into a colour target, a stencil buffer or both. DrawTriangles
 * checks the state, locks the memories involved and runs the vertex shader on three fetched
 * vertices at a time. CmTriangleDrawer then turns each triangle into horizontal spans: Triangle
 * finds the covered pixels of a row, Shade splits them by the stencil test, and Run shades and
 * writes each piece. The drawer holds raw pointers into buffers and textures, so it must not
 * outlive the draw or its locks.
 */
#include "Platform/Direct3D11/SoftwarePipeline.h"
#include "Platform/Direct3D11/SpanWriterPath.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

// Triangles are rasterised as the hardware does: vertex positions snapped to 1/256 pixel, a pixel
// drawn when its centre lies inside, and a centre on an edge drawn only for top and left edges,
// so triangles that share an edge draw each pixel once. Clockwise triangles face the viewer;
// the others are culled, as with the default rasteriser state. Texture coordinates are
// interpolated linearly in screen space (positions have w = 1). The stencil test runs before the
// pixel shader; a discarded pixel writes neither colour nor stencil.
namespace NmPlatform::NmD3D11Detail
{
namespace
{
// Screen positions are whole multiples of this, which makes the edge tests exact; a pixel centre
// lies at 128 within its pixel.
constexpr int64_t SubPixel = 256;
// The longest span shaded at once, and so the size of the arrays on the stack in Shade and Run. A
// row of 600 pixels is done as 256, 256 and 88.
constexpr uint32_t SpanPixels = 256;

// Integer division in C++ rounds toward zero, which would shift edges left of or above the origin.
// -7 / 2 gives -3 there and -4 here. The divisor must not be 0.
int64_t FloorDiv(int64_t a, int64_t b)
{
    const int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// Rounds up by flooring the negated value: for 7 and 2, FloorDiv(-7, 2) is -4, so the result is 4.
int64_t CeilDiv(int64_t a, int64_t b)
{
    return -FloorDiv(-a, b);
}

uint8_t ToUnorm(float value)
{
    return static_cast<uint8_t>(UnormOf(value));
}

struct SmScreenVertex
{
    int64_t X = 0; // 1/256 pixel
    int64_t Y = 0;
    double u = 0.0;
    double v = 0.0;
};

// Without a view the texture keeps its default values, so an empty slot is still valid to pass on.
// The pointers lead into the view's memory and hold while that is alive and locked.
SmShaderTexture TextureOfView(const CmSoftwareShaderResourceView* view)
{
    SmShaderTexture texture;
    if (view == nullptr)
        return texture;
    SmTextureMemory& memory = view->Memory();
    texture.m_pitch = memory.rowPitch;
    texture.m_width = static_cast<int32_t>(memory.description.Width);
    texture.m_height = static_cast<int32_t>(memory.description.Height);
    texture.m_data = memory.bytes.data();
    texture.m_layout = view->Layout();
    if (memory.description.Format == DXGI_FORMAT_NV12)
    {
        // In NV12 the chroma rows follow the full-height luma rows with the same pitch: a height
        // of 1080 and a pitch of 2048 put them at byte 2211840.
        const uint8_t* chroma = memory.bytes.data() + size_t{memory.description.Height} * memory.rowPitch;
        texture.m_chroma = chroma;
        // Chroma has half the size in both directions, so 1920 x 1080 becomes 960 x 540. The pitch
        // stays, as each chroma texel takes two bytes.
        if (view->IsChromaPlane())
        {
            texture.m_data = chroma;
            texture.m_width /= 2;
            texture.m_height /= 2;
        }
    }
    return texture;
}

// The reference is the left operand, as Direct3D defines it: LESS passes when the reference is
// below the stored value. The caller has masked both sides already.
bool Compare(D3D11_COMPARISON_FUNC function, uint32_t reference, uint32_t stored)
{
    switch (function)
    {
    case D3D11_COMPARISON_NEVER: return false;
    case D3D11_COMPARISON_LESS: return reference < stored;
    case D3D11_COMPARISON_EQUAL: return reference == stored;
    case D3D11_COMPARISON_LESS_EQUAL: return reference <= stored;
    case D3D11_COMPARISON_GREATER: return reference > stored;
    case D3D11_COMPARISON_NOT_EQUAL: return reference != stored;
    case D3D11_COMPARISON_GREATER_EQUAL: return reference >= stored;
    case D3D11_COMPARISON_ALWAYS: return true;
    }
    return true;
}

// Operations other than zero and replace keep the stored value. The write mask picks the bits that
// may change: storing 0x05 over 0xAB with mask 0x0F gives 0xA5.
uint8_t StencilAfter(D3D11_STENCIL_OP op, uint8_t stored, uint8_t reference, uint8_t writeMask)
{
    uint8_t value = stored;
    if (op == D3D11_STENCIL_OP_ZERO)
        value = 0;
    else if (op == D3D11_STENCIL_OP_REPLACE)
        value = reference;
    return static_cast<uint8_t>((stored & ~writeMask) | (value & writeMask));
}

// Everything one draw needs, gathered under the device's lock.
class CmTriangleDrawer
{
public:
    // One of target and depthStencil may be null, but not both, since the size of the drawing area
    // is read from one of them.
    CmTriangleDrawer(const SmPipelineState& state, SmTextureMemory* target, SmTextureMemory* depthStencil,
                     EmTexelLayout targetLayout)
        : m_state(state)
        , m_target(target)
        , m_depthStencil(depthStencil)
        , m_targetLayout(targetLayout)
    {
        // The whole-span form is taken up only if there is a colour target of known texel size and
        // per-pixel shading isn't forced; otherwise m_spanWriter stays null and Run shades pixel
        // by pixel.
        if (target != nullptr && state.m_pixelShader && BytesPerTexel(targetLayout) != 0 &&
            !CmSpanWriterPath::PerPixelOnly())
            m_spanWriter = state.m_pixelShader->m_spanWriter;
        for (uint32_t i = 0; i < SmShaderResources::TextureSlots; ++i)
            m_resources.m_textures[i] = TextureOfView(state.m_views[i].Get());
        // An empty sampler slot filters as Point.
        for (uint32_t i = 0; i < SmShaderResources::SamplerSlots; ++i)
            m_resources.m_samplers[i] = state.m_samplers[i] ? state.m_samplers[i]->Filter() : EmShaderFilter::Point;
        for (uint32_t i = 0; i < SmShaderResources::ConstantSlots; ++i)
            if (const CmSoftwareBuffer* buffer = state.m_constants[i].Get())
            {
                m_resources.m_constants[i] = buffer->m_bytes.data();
                m_resources.m_constantSizes[i] = static_cast<uint32_t>(buffer->m_bytes.size());
            }
        const SmTextureMemory* any = target != nullptr ? target : depthStencil;
        int64_t width = any->description.Width;
        int64_t height = any->description.Height;
        // With both bound, drawing is kept to the area they share, so one pixel position is valid
        // in each.
        if (target != nullptr && depthStencil != nullptr)
        {
            width = std::min<int64_t>(width, depthStencil->description.Width);
            height = std::min<int64_t>(height, depthStencil->description.Height);
        }
        const D3D11_VIEWPORT& viewport = state.m_viewport;
        // The viewport is widened to whole pixels and then cut to the targets, so no later step
        // needs a bounds check. From 10.5 and 100 wide it covers pixels 10 to 110; m_right is 111,
        // one past the last.
        m_left = std::max<int64_t>(0, static_cast<int64_t>(std::floor(viewport.TopLeftX)));
        m_top = std::max<int64_t>(0, static_cast<int64_t>(std::floor(viewport.TopLeftY)));
        m_right = std::min<int64_t>(width, static_cast<int64_t>(std::ceil(viewport.TopLeftX + viewport.Width)));
        m_bottom = std::min<int64_t>(height, static_cast<int64_t>(std::ceil(viewport.TopLeftY + viewport.Height)));
    }

    // Maps -1..1 to the viewport, with y turned over because rows count downwards. With a viewport
    // 640 wide at 0, x = 0 lands on pixel position 320, stored as 81920. w must not be 0, which
    // Triangle has checked.
    SmScreenVertex ToScreen(const SmVertexOutput& vertex) const
    {
        const D3D11_VIEWPORT& viewport = m_state.m_viewport;
        const double w = vertex.m_position.w;
        const double x = (vertex.m_position.x / w + 1.0) * 0.5 * viewport.Width + viewport.TopLeftX;
        const double y = (1.0 - vertex.m_position.y / w) * 0.5 * viewport.Height + viewport.TopLeftY;
        return {std::llround(x * SubPixel), std::llround(y * SubPixel), vertex.m_u, vertex.m_v};
    }

    void Triangle(const SmVertexOutput& a, const SmVertexOutput& b, const SmVertexOutput& c)
    {
        // Written as a negation so that NaN is turned away too. A triangle with any corner at or
        // behind w = 0 is dropped whole, not clipped.
        if (!(a.m_position.w > 0.0f) || !(b.m_position.w > 0.0f) || !(c.m_position.w > 0.0f))
            return;
        const SmScreenVertex v[3] = {ToScreen(a), ToScreen(b), ToScreen(c)};
        // Twice the signed area in sub-pixel units. With y downwards it is positive for clockwise
        // corners: (0,0), (256,0), (0,256) gives 65536. Zero is dropped as well, which keeps the
        // denominator below from being 0.
        const int64_t area = (v[1].X - v[0].X) * (v[2].Y - v[0].Y) - (v[1].Y - v[0].Y) * (v[2].X - v[0].X);
        // Counter-clockwise on the screen: a back face.
        if (area <= 0)
            return;
        // The texture coordinate planes over the screen, in pixels.
        const double x0 = double(v[0].X) / SubPixel, y0 = double(v[0].Y) / SubPixel;
        const double x1 = double(v[1].X) / SubPixel - x0, y1 = double(v[1].Y) / SubPixel - y0;
        const double x2 = double(v[2].X) / SubPixel - x0, y2 = double(v[2].Y) / SubPixel - y0;
        const double denominator = x1 * y2 - x2 * y1;
        // Solves for the slopes that take the value at corner 0 to those at corners 1 and 2, by
        // Cramer's rule. Any pixel's value then follows from its distance to corner 0.
        const auto plane = [&](double p0, double p1, double p2, double& dx, double& dy)
        {
            dx = ((p1 - p0) * y2 - (p2 - p0) * y1) / denominator;
            dy = ((p2 - p0) * x1 - (p1 - p0) * x2) / denominator;
        };
        double dudx, dudy, dvdx, dvdy;
        plane(v[0].u, v[1].u, v[2].u, dudx, dudy);
        plane(v[0].v, v[1].v, v[2].v, dvdx, dvdy);

        const int64_t minY = std::min({v[0].Y, v[1].Y, v[2].Y});
        const int64_t maxY = std::max({v[0].Y, v[1].Y, v[2].Y});
        // The first and last rows whose centres lie within the triangle's height. For minY = 300
        // row 0 is out, its centre being at 128, and row 1 with centre 384 is first; for maxY =
        // 900 the last is row 3, with centre 896.
        const int64_t firstRow = std::max(m_top, CeilDiv(minY - SubPixel / 2, SubPixel));
        const int64_t lastRow = std::min(m_bottom - 1, FloorDiv(maxY - SubPixel / 2, SubPixel));
        for (int64_t row = firstRow; row <= lastRow; ++row)
        {
            const int64_t centreY = row * SubPixel + SubPixel / 2;
            // Starts as the full width of the drawing area; each edge can only narrow it, and the
            // loop stops once nothing is left.
            int64_t first = m_left;
            int64_t last = m_right - 1;
            for (int edge = 0; edge < 3 && first <= last; ++edge)
            {
                const SmScreenVertex& from = v[edge];
                const SmScreenVertex& to = v[(edge + 1) % 3];
                const int64_t dx = to.X - from.X;
                const int64_t dy = to.Y - from.Y;
                // With clockwise corners a top edge runs level to the right and a left edge runs
                // upwards. Values are whole numbers, so a threshold of 1 instead of 0 shuts out
                // exactly the centres on the edge. Take a vertical edge at X = 896, the centre of
                // pixel 3: as a right edge with dy = 256, k is 229375 and last becomes 2; as a
                // left edge with dy = -256, k is -229376 and first becomes 3. The neighbours share
                // no pixel.
                const bool topLeft = (dy == 0 && dx > 0) || dy < 0;
                const int64_t threshold = topLeft ? 0 : 1;
                // E(PX) = k - dy * PX must reach the threshold.
                const int64_t k = dx * (centreY - from.Y) + dy * from.X - threshold;
                // A level edge has no crossing to divide for: the row as a whole is inside or
                // outside it.
                if (dy == 0)
                {
                    if (k < 0)
                        first = last + 1;
                }
                else if (dy > 0)
                    last = std::min(last, FloorDiv(FloorDiv(k, dy) - SubPixel / 2, SubPixel));
                else
                    first = std::max(first, CeilDiv(CeilDiv(k, dy) - SubPixel / 2, SubPixel));
            }
            const double py = double(row) + 0.5 - y0;
            for (int64_t x = first; x <= last; x += SpanPixels)
            {
                const auto count = static_cast<uint32_t>(std::min<int64_t>(SpanPixels, last - x + 1));
                // Coordinates are worked out afresh at the pixel centre where each span starts, so
                // rounding in the float steps doesn't build up across a wide row.
                const double px = double(x) + 0.5 - x0;
                SmPixelSpan span;
                span.m_x = static_cast<int32_t>(x);
                span.m_y = static_cast<int32_t>(row);
                span.m_count = count;
                span.m_u = static_cast<float>(v[0].u + dudx * px + dudy * py);
                span.m_v = static_cast<float>(v[0].v + dvdx * px + dvdy * py);
                span.m_du = static_cast<float>(dudx);
                span.m_dv = static_cast<float>(dvdx);
                Shade(span);
            }
        }
    }

private:
    // The stencil test over the span, then the shader and the writes for each run of passing pixels.
    void Shade(SmPixelSpan span)
    {
        const CmSoftwareDepthStencilState* state = m_state.m_depthStencilState.Get();
        // Without a depth-stencil state there is no test, even with a stencil buffer bound.
        const bool stencil = m_depthStencil != nullptr && state != nullptr && state->m_description.StencilEnable != 0;
        if (!stencil)
        {
            Run(span, 0, span.m_count, nullptr);
            return;
        }
        // Depth-stencil texels take 4 bytes with the stencil in the last one, so pixel 10 of a row
        // has it at byte 43.
        uint8_t* stencilRow =
            m_depthStencil->bytes.data() + size_t(span.m_y) * m_depthStencil->rowPitch + 4 * size_t(span.m_x) + 3;
        uint8_t passes[SpanPixels];
        std::memset(passes, 1, span.m_count);
        const auto reference = static_cast<uint8_t>(m_state.m_stencilReference);
        const D3D11_DEPTH_STENCIL_DESC& d = state->m_description;
        for (uint32_t i = 0; i < span.m_count; ++i)
        {
            uint8_t& stored = stencilRow[4 * i];
            // Just the front face settings matter, as Triangle drops back faces. The fail
            // operation can be applied at once; the pass operation waits for Run, because a pixel
            // may still be discarded.
            passes[i] = Compare(d.FrontFace.StencilFunc, reference & d.StencilReadMask, stored & d.StencilReadMask);
            if (!passes[i])
                stored = StencilAfter(d.FrontFace.StencilFailOp, stored, reference, d.StencilWriteMask);
        }
        // Cuts the span into runs of passing pixels, so failed ones are never shaded. Passes of 1,
        // 1, 0, 1 give a run of 2 at offset 0 and a run of 1 at offset 3.
        for (uint32_t i = 0; i < span.m_count;)
        {
            if (!passes[i])
            {
                ++i;
                continue;
            }
            uint32_t end = i;
            while (end < span.m_count && passes[end])
                ++end;
            Run(span, i, end - i, stencilRow + 4 * i);
            i = end;
        }
    }

    // Shades and writes count pixels from offset within the span. A null stencil pointer means
    // that no stencil is to be written, which is what allows the whole-span form.
    void Run(const SmPixelSpan& span, uint32_t offset, uint32_t count, uint8_t* stencil)
    {
        SmPixelSpan run = span;
        run.m_x += static_cast<int32_t>(offset);
        run.m_count = count;
        run.m_u = span.m_u + span.m_du * float(offset);
        run.m_v = span.m_v + span.m_dv * float(offset);
        // Without stencil writes nothing depends on discards, and a shader's whole-span form may
        // colour the target row itself.
        if (stencil == nullptr && m_spanWriter != nullptr &&
            m_spanWriter(m_resources, run, m_targetLayout,
                         m_target->bytes.data() + size_t(run.m_y) * m_target->rowPitch +
                             size_t(run.m_x) * BytesPerTexel(m_targetLayout)))
            return;
        // Reached with stencil writes, without a span writer, or when the span writer returned
        // false and left the run to be done pixel by pixel.
        SmFloat4 colour[SpanPixels];
        uint8_t keep[SpanPixels];
        // Pixels start as kept, so the shader has to touch this array only to discard one. Without
        // a shader every pixel stays kept and a stencil-only draw still updates the stencil.
        std::memset(keep, 1, count);
        run.m_colour = colour;
        run.m_keep = keep;
        if (m_state.m_pixelShader)
            m_state.m_pixelShader->m_entry(m_resources, run);
        if (stencil != nullptr)
        {
            const D3D11_DEPTH_STENCIL_DESC& d = m_state.m_depthStencilState->m_description;
            const auto reference = static_cast<uint8_t>(m_state.m_stencilReference);
            for (uint32_t i = 0; i < count; ++i)
                if (keep[i])
                    stencil[4 * i] =
                        StencilAfter(d.FrontFace.StencilPassOp, stencil[4 * i], reference, d.StencilWriteMask);
        }
        // Without a pixel shader nothing is written to the colour target.
        if (m_target == nullptr || !m_state.m_pixelShader)
            return;
        uint8_t* out = m_target->bytes.data() + size_t(run.m_y) * m_target->rowPitch;
        const size_t x0 = size_t(run.m_x);
        switch (m_targetLayout)
        {
        case EmTexelLayout::R8:
            for (uint32_t i = 0; i < count; ++i)
                if (keep[i])
                    out[x0 + i] = ToUnorm(colour[i].x);
            break;
        case EmTexelLayout::R8G8:
            for (uint32_t i = 0; i < count; ++i)
                if (keep[i])
                {
                    out[2 * (x0 + i)] = ToUnorm(colour[i].x);
                    out[2 * (x0 + i) + 1] = ToUnorm(colour[i].y);
                }
            break;
        // Four bytes per texel are assumed for the remaining layouts; a new layout of another size
        // needs its own case.
        default:
        {
            // Four channels: blue first for B8G8R8A8, red first otherwise.
            const bool bgra = m_targetLayout == EmTexelLayout::B8G8R8A8;
            for (uint32_t i = 0; i < count; ++i)
            {
                if (!keep[i])
                    continue;
                uint8_t* texel = out + 4 * (x0 + i);
                const SmFloat4& c = colour[i];
                texel[0] = ToUnorm(bgra ? c.z : c.x);
                texel[1] = ToUnorm(c.y);
                texel[2] = ToUnorm(bgra ? c.x : c.z);
                texel[3] = ToUnorm(c.w);
            }
            break;
        }
        }
    }

    // A reference to the caller's state, which must stay unchanged for the whole draw.
    const SmPipelineState& m_state;
    SmTextureMemory* m_target;
    SmTextureMemory* m_depthStencil;
    EmTexelLayout m_targetLayout;
    PixelSpanWriter m_spanWriter = nullptr;
    SmShaderResources m_resources;
    // The drawing area in pixels; right and bottom are one past the last.
    int64_t m_left = 0, m_top = 0, m_right = 0, m_bottom = 0;
};

// Builds one vertex from the bound buffers. Shader input i is fed by layout element i, matched by
// position and not by name here; inputs past the fourth are ignored.
SmVertexInput FetchVertex(const SmPipelineState& state, const SmRegisteredShader& shader, UINT index)
{
    SmVertexInput input;
    input.m_vertexId = index;
    const CmSoftwareInputLayout* layout = state.m_inputLayout.Get();
    const size_t inputs = std::min<size_t>(shader.m_inputSemantics.size(), 4);
    for (size_t i = 0; i < inputs; ++i)
    {
        // The value of an input without an element or enough data; a successful read replaces x
        // and y and leaves z at 0 and w at 1.
        input.m_inputs[i] = {0.0f, 0.0f, 0.0f, 1.0f};
        if (layout == nullptr || i >= layout->m_elements.size())
            continue;
        const SmVertexElement& element = layout->m_elements[i];
        const CmSoftwareBuffer* buffer = state.m_vertexBuffers[element.m_slot].Get();
        // Worked out in 64 bits so that a large index can't wrap back into the buffer. With buffer
        // offset 16, index 3, stride 20 and element offset 8 the read starts at 84 and needs a
        // buffer of 92 bytes or more.
        const uint64_t at = uint64_t{state.m_offsets[element.m_slot]} +
                            uint64_t{index} * state.m_strides[element.m_slot] + element.m_offset;
        // Reads beyond the buffer give zeros.
        if (buffer == nullptr || at + 2 * sizeof(float) > buffer->m_bytes.size())
            continue;
        float xy[2];
        // Copied, as the address need not be aligned for a float.
        std::memcpy(xy, buffer->m_bytes.data() + at, sizeof(xy));
        input.m_inputs[i].x = xy[0];
        input.m_inputs[i].y = xy[1];
    }
    return input;
}
} // namespace

void DrawTriangles(CmSoftwareDevice&, const SmPipelineState& state, UINT count, UINT start)
{
    // An unsupported topology or missing state makes the draw do nothing; there is no result to
    // report it with.
    if (state.m_topology != D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST || !state.m_vertexShader || !state.m_hasViewport)
        return;
    SmTextureMemory* target = state.m_renderTarget ? &state.m_renderTarget->Memory() : nullptr;
    SmTextureMemory* depthStencil = state.m_depthStencil ? &state.m_depthStencil->Memory() : nullptr;
    if (target == nullptr && depthStencil == nullptr)
        return;

    // Every memory read or written, locked in one order so that draws beside copies cannot deadlock.
    std::vector<std::mutex*> locks;
    for (const auto& view : state.m_views)
        if (view)
            locks.push_back(&view->Memory().lock);
    if (target != nullptr)
        locks.push_back(&target->lock);
    if (depthStencil != nullptr)
        locks.push_back(&depthStencil->lock);
    // Sorting by address gives every draw the same order. A texture bound twice, or bound as both
    // input and target, would appear twice, and locking a std::mutex again on the same thread is
    // undefined; std::unique removes such repeats, and needs the sorted order to find them.
    std::sort(locks.begin(), locks.end());
    locks.erase(std::unique(locks.begin(), locks.end()), locks.end());
    // Declared before the drawer, so the locks are let go after the last write, also if a shader
    // throws.
    std::vector<std::unique_lock<std::mutex>> held;
    for (std::mutex* lock : locks)
        held.emplace_back(*lock);

    const SmRegisteredShader& shader = state.m_vertexShader->m_shader;
    CmTriangleDrawer drawer(state, target, depthStencil,
                            state.m_renderTarget ? state.m_renderTarget->Layout() : EmTexelLayout::None);
    // Works on whole triangles: a count of 7 draws two and ignores the last vertex, and a count
    // below 3 draws nothing.
    for (UINT i = 0; i + 3 <= count; i += 3)
    {
        SmVertexOutput corners[3];
        // Each corner is fetched and shaded for its own triangle, even if a neighbour has the same
        // vertex.
        for (UINT k = 0; k < 3; ++k)
            corners[k] = shader.m_vertex(FetchVertex(state, shader, start + i + k));
        drawer.Triangle(corners[0], corners[1], corners[2]);
    }
}
} // namespace NmPlatform::NmD3D11Detail
