/*
 * Dewarps on the GPU: the library computes a mesh of triangles with texture coordinates, and
 * Direct3D draws the input texture through it. Transform binds the surface's device, sets the
 * library up, updates the mesh and draws, in that order, since each step uses what the former one
 * left. m_viewChanged links the steps: a new device, set-up or position raises it, and Render
 * lowers it once the vertex buffer is filled. The library needs input pixels only for its set-up,
 * so a surface is copied to the CPU just when its size changed or the set-up is no longer valid.
 */
#include "MediaProcessing/Video/ImmerVision/ImmerVisionDirectX11.h"

#include "MediaProcessing/Video/DxSurface/DxSurfaceFactory.h"
#include "MediaProcessing/Video/Transformation/DxShaderFactory.h"
#include "Primitives/Common/Error.h"
#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"

namespace NmMediaProcessing
{
namespace
{
// One vertex is two floats of position and two of texture coordinate, 16 bytes, and must agree
// with the input layout in InitializeDX.
constexpr UINT VertexStride = 4 * sizeof(float);

[[noreturn]] void Fail(const std::string& location, const std::string& message)
{
    throw NmError::CmIntegrityError(location, message, 2);
}
} // namespace

CmImmerVisionDirectX11::CmImmerVisionDirectX11()
    : m_vertices(size_t{MaximumVertices} * 4, 0.0f)
{
    // Replaces the plain camera made by the base constructor with one that can deliver a mesh. The
    // unchecked cast in FlatCamera relies on m_camera holding this type for the object's whole
    // life.
    m_camera = std::make_unique<IMV_CameraFlatSurfaceInterface>();
}

CmImmerVisionDirectX11::~CmImmerVisionDirectX11() = default;

IMV_CameraFlatSurfaceInterface& CmImmerVisionDirectX11::FlatCamera()
{
    return static_cast<IMV_CameraFlatSurfaceInterface&>(*m_camera);
}

void CmImmerVisionDirectX11::SetDx11Device(std::shared_ptr<NmHardwareInformation::SmDX11DeviceInfo> device)
{
    // Shaders, buffers and pooled textures belong to the device that created them, so another
    // device means building all of them anew, while the same one keeps them.
    if (device == m_device)
        return;
    m_device = std::move(device);
    m_pool = CmDxSurfacePool::Create(std::make_shared<CmDxSurfaceFactory>(m_device));
    InitializeDX();
}

void CmImmerVisionDirectX11::InitializeDX()
{
    ID3D11Device* device = m_device->m_device.Get();
    CmDxShaderFactory& shaders = CmDxShaderFactory::Instance();
    m_pixelShader.Reset();
    if (FAILED(shaders.CreatePixelShader("BGRAPixelShader", device, m_pixelShader)))
        throw NmError::CmError(QM_LOCATION, "Failed to create shader");
    m_vertexShader.Reset();
    m_vertexShaderCode.Reset();
    // The compiled code is kept beside the shader because CreateInputLayout checks the elements
    // against the shader's input signature.
    if (FAILED(shaders.CreateVertexShader("VSDewarp", device, m_vertexShader, m_vertexShaderCode)))
        throw NmError::CmError(QM_LOCATION, "Failed to create shader");

    // The appended element follows the position directly, at byte 8, so a vertex reads x, y, u, v.
    // Render fills m_vertices in this order.
    const D3D11_INPUT_ELEMENT_DESC elements[] = {
        {"POSITION", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, D3D11_APPEND_ALIGNED_ELEMENT, D3D11_INPUT_PER_VERTEX_DATA, 0},
    };
    m_inputLayout.Reset();
    if (FAILED(device->CreateInputLayout(elements, 2, m_vertexShaderCode->GetBufferPointer(),
                                         m_vertexShaderCode->GetBufferSize(), m_inputLayout.ReleaseAndGetAddressOf())))
        throw NmError::CmError(QM_LOCATION, "Failed to create input layout");

    m_vertexBuffer.Reset();
    std::fill(m_vertices.begin(), m_vertices.end(), 0.0f);
    const D3D11_BUFFER_DESC description = {
        static_cast<UINT>(m_vertices.size() * sizeof(float)), D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0};
    // Without the buffer every frame would draw from nothing.
    if (FAILED(device->CreateBuffer(&description, nullptr, m_vertexBuffer.ReleaseAndGetAddressOf())))
        throw NmError::CmError(QM_LOCATION, "Failed to create vertex buffer");
    // The new buffer is created without contents, so the mesh must be uploaded before the next
    // draw even if the view has not moved.
    m_viewChanged = true;

    const D3D11_SAMPLER_DESC samplerDescription = ClampedSamplerDescription(D3D11_FILTER_MIN_MAG_MIP_LINEAR);
    NmPlatform::CmComPtr<ID3D11SamplerState> sampler;
    if (FAILED(device->CreateSamplerState(&samplerDescription, sampler.ReleaseAndGetAddressOf())))
        throw NmError::CmError(QM_LOCATION, "Failed to create sampler state");
    ID3D11SamplerState* samplers[] = {sampler.Get()};
    // The context holds its own reference, so the local sampler may go. Sampler slot 1 and the
    // topology are set here and not in Render, which therefore depends on both still being in
    // place on this context.
    m_device->m_context->PSSetSamplers(1, 1, samplers);
    m_device->m_context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
}

void CmImmerVisionDirectX11::InitializeTransform(std::shared_ptr<CmDxSurface>& surface)
{
    if (surface->Interlacing() != 0)
        Fail(QM_LOCATION, "ImmerVision transformation cannot handle interlaced images");
    const SmDxSurfaceSize size = surface->Size();
    // Without a complete set-up input and output both count as changed. The first picture, and one
    // that follows a new lens or mount, thus takes the full SetVideoParams call below.
    const bool ready = m_initialised && m_parametersSet;
    const bool inputChanged = !ready || size.m_width != m_sourceWidth || size.m_height != m_sourceHeight;
    const bool outputChanged =
        !ready || m_outputWidth != m_outputBuffer.frameWidth || m_outputHeight != m_outputBuffer.frameHeight;
    if (inputChanged)
    {
        PrepareWorkImage(surface->CopyToImage(true), m_workImage);
        UpdateInputBuffer(m_workImage);
        // The surface's own size, so that a picture padded for the library is read back only once.
        m_sourceWidth = size.m_width;
        m_sourceHeight = size.m_height;
        m_workFormat = m_workImage.GetColorFormat();
    }
    if (outputChanged)
        UpdateOutputBuffer(CmImage());
    // m_viewChanged is left as it is here, so a view moved since the last picture still gets its
    // new mesh.
    if (!inputChanged && !outputChanged)
        return;

    bool done = false;
    for (int attempt = 0; attempt < 5 && !done; ++attempt)
    {
        // Only the full call can raise m_parametersSet. The two partial calls are reached just
        // when it is already true, because an incomplete set-up marks both sides as changed.
        if (inputChanged && outputChanged)
        {
            done = m_camera->SetVideoParams(&m_inputBuffer, &m_outputBuffer, ColourCode(), LibraryViewType(),
                                            LibraryMount()) == 0;
            m_parametersSet = m_parametersSet || done;
        }
        else if (inputChanged)
            done = m_camera->SetInputVideoParams(&m_inputBuffer) == 0;
        else
            done = m_camera->SetOutputVideoParams(&m_outputBuffer) == 0;
    }
    if (!done)
        FailParameters(QM_LOCATION);
    SetFieldOfViewForGenericLens(QM_LOCATION);
    if (!m_initialised)
        InitializeViews();
    // A new input or output description makes the uploaded mesh stale. InitializeViews does not
    // run for a mere change of size, so the flag is raised here too.
    m_viewChanged = true;
}

void CmImmerVisionDirectX11::Render(std::shared_ptr<CmDxSurface>& surface)
{
    std::shared_ptr<CmDxSurface> output =
        m_pool->GetSurface(m_outputWidth, m_outputHeight, DXGI_FORMAT_B8G8R8A8_UNORM, 0, 2);
    output->CopyAttributesFrom(*surface);
    ID3D11Device* device = m_device->m_device.Get();
    NmPlatform::CmComPtr<ID3D11RenderTargetView> target;
    NmPlatform::CmComPtr<ID3D11ShaderResourceView> input;
    if (FAILED(device->CreateRenderTargetView(output->Texture().get(), nullptr, target.ReleaseAndGetAddressOf())) ||
        FAILED(device->CreateShaderResourceView(surface->Texture().get(), nullptr, input.ReleaseAndGetAddressOf())))
        return;

    ID3D11DeviceContext1* context = m_device->m_context.Get();
    const D3D11_VIEWPORT viewport = {0.0f, 0.0f, static_cast<float>(m_outputWidth), static_cast<float>(m_outputHeight),
                                     0.0f, 1.0f};
    context->RSSetViewports(1, &viewport);
    const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    context->ClearRenderTargetView(target.Get(), black);
    context->PSSetShader(m_pixelShader.Get(), nullptr, 0);
    context->VSSetShader(m_vertexShader.Get(), nullptr, 0);
    context->IASetInputLayout(m_inputLayout.Get());
    // The slots are emptied before the new views are bound. Direct3D 11 does not allow one texture
    // to be render target and shader input at the same time, and the target of the previous call
    // is still bound when Render starts, so it could clash if that surface is now the input.
    ID3D11RenderTargetView* noTargets[] = {nullptr};
    ID3D11ShaderResourceView* noResources[] = {nullptr};
    context->OMSetRenderTargets(1, noTargets, nullptr);
    context->PSSetShaderResources(0, 1, noResources);
    ID3D11RenderTargetView* targets[] = {target.Get()};
    ID3D11ShaderResourceView* resources[] = {input.Get()};
    context->OMSetRenderTargets(1, targets, nullptr);
    context->PSSetShaderResources(0, 1, resources);
    ID3D11Buffer* buffers[] = {m_vertexBuffer.Get()};
    const UINT stride = VertexStride;
    const UINT offset = 0;
    context->IASetVertexBuffers(0, 1, buffers, &stride, &offset);

    // The mesh depends on the view and the sizes, not on the pixels, so pictures seen from an
    // unchanged view reuse the uploaded buffer.
    if (m_viewChanged)
    {
        int count = 0;
        const float* positions = nullptr;
        const float* coordinates = nullptr;
        // The buffer holds MaximumVertices; a larger mesh cannot be drawn whole.
        if (FlatCamera().GetFlatSurfaceModel(0, &count, &positions, &coordinates) != 0 || count <= 0 ||
            count > MaximumVertices)
            throw NmError::CmError(QM_LOCATION, "GetFlatSurface failed");
        const auto width = static_cast<float>(m_outputWidth);
        const auto height = static_cast<float>(m_outputHeight);
        for (size_t i = 0; i < static_cast<size_t>(count); ++i)
        {
            // Pixels become clip space, which runs from -1 to 1. With a width of 320, x = 0 gives
            // -1, 160 gives 0 and 320 gives 1. The y value is negated because clip space counts
            // upwards: with a height of 240, y = 0 gives 1 and 240 gives -1.
            m_vertices[i * 4] = 2.0f * positions[i * 2] / width - 1.0f;
            m_vertices[i * 4 + 1] = -(2.0f * positions[i * 2 + 1] / height - 1.0f);
            m_vertices[i * 4 + 2] = coordinates[i * 2];
            m_vertices[i * 4 + 3] = coordinates[i * 2 + 1];
        }
        m_vertexCount = count;
        // The whole buffer is uploaded, including vertices of an earlier, larger mesh behind the
        // new ones. They are not drawn, since Draw stops at m_vertexCount.
        context->UpdateSubresource(m_vertexBuffer.Get(), 0, nullptr, m_vertices.data(), 0, 0);
        // Lowered only after the upload, so when fetching the mesh throws, the next picture tries
        // again.
        m_viewChanged = false;
    }
    context->Draw(static_cast<UINT>(m_vertexCount), 0);
    surface = output;
}

void CmImmerVisionDirectX11::Transform(std::shared_ptr<CmDxSurface>& surface)
{
    SetDx11Device(surface->DeviceInfo());
    InitializeTransform(surface);
    // Update recomputes the mesh and is skipped while nothing has moved. It must come before
    // Render, which lowers the flag.
    if (m_viewChanged && m_camera->Update() != 0)
        Fail(QM_LOCATION, "Error excuting transformation");
    Render(surface);
    // Render has put the drawn output in place of the input, so the flush and the orientation
    // below apply to the new picture.
    surface->Flush();
    if (m_flipOutput)
    {
        SmImageOrientation flipped;
        flipped.Flip();
        surface->SetOrientation(flipped);
    }
}
} // namespace NmMediaProcessing
