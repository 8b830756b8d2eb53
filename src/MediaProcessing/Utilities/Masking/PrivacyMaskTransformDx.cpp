/*
 * Masks a picture with pixel shaders, using a texture with one texel per grid cell and stencils of
 * the picture's size. AssignMethodCodes sorts the methods into two blur groups and the solid
 * colours; its result decides which texels, stencils and passes exist, so it has to run before
 * CreateTextures. Execute prepares whatever is out of date, then draws blur, solid and unmasked
 * pixels into one output, each pass with a stencil of its kind. The stencils are drawn once and
 * reused until the picture size or the lifting of removable masks changes.
 */
#include "MediaProcessing/Utilities/Masking/PrivacyMaskTransformDx.h"

#include "MediaProcessing/Common/ThrowIfFail.h"
#include "Primitives/Common/Error.h"

#include <cmath>
#include <cstdlib>

namespace NmMediaProcessing
{
namespace
{
using Grid = CmPrivacyMaskGridDefinition;

// The pixel shaders, in the order of m_pixelShaders.
enum : size_t
{
    // The two shaders of a pair must stay next to each other, because BlurPasses adds 0 or 1 to
    // the first for the blur group.
    CreateExtendedBlurMask1,
    CreateExtendedBlurMask2,
    CreateBlurMask1,
    CreateBlurMask2,
    CreateSolidMask,
    CreateNonMask,
    ApplyHorizontalBlurMask1,
    ApplyHorizontalBlurMask2,
    ApplyVerticalBlurMask1,
    ApplyVerticalBlurMask2,
    ApplySolidMask,
    ApplyNonMask,
};
// InitializeShaders uses one index for both arrays, so a name out of place would put the wrong
// shader in a slot without an error.
const char* const PixelShaderNames[] = {
    "CreateExtendedBlurMask1", "CreateExtendedBlurMask2", "CreateBlurMask1",          "CreateBlurMask2",
    "CreateSolidMask",         "CreateNonMask",           "ApplyHorizontalBlurMask1", "ApplyHorizontalBlurMask2",
    "ApplyVerticalBlurMask1",  "ApplyVerticalBlurMask2",  "ApplySolidMask",           "ApplyNonMask",
};

// Mask texels in B8G8R8A8 memory order: red or green without alpha for the blur groups, a
// colour with alpha 255 for a solid method (so black is a colour too), 0 for none.
constexpr uint32_t BlurTexel[2] = {0x00FF0000u, 0x0000FF00u};

uint32_t SolidTexel(const Grid::Solid& solid)
{
    // Red 255, green 128, blue 0 gives 0xFFFF8000.
    return uint32_t{solid.GetBlue()} | uint32_t{solid.GetGreen()} << 8 | uint32_t{solid.GetRed()} << 16 | 0xFF000000u;
}

enum : uint32_t
{
    // None of them is 0, the value a cleared stencil holds, so a test for equality passes only
    // where a mask pass has written.
    ReferenceExtended = 1,
    ReferenceBlur = 2,
    ReferenceSolid = 3,
    ReferenceUnmasked = 4,
};
} // namespace

CmPrivacyMaskTransformDx::CmPrivacyMaskTransformDx(std::shared_ptr<CmDxTransformationHelper> helper,
                                                   const SmPrivacyMaskSettings& settings, bool removableMasksLifted)
    : CmDxTransformation(std::move(helper))
    , m_removableMasksLifted(removableMasksLifted)
    , m_settings(settings)
{
}

CmPrivacyMaskTransformDx::~CmPrivacyMaskTransformDx() = default;

float CmPrivacyMaskTransformDx::KernelSize(uint32_t width, uint32_t height, float level)
{
    const auto shorter = static_cast<float>(std::min(width, height));
    // The level is a fraction here. For 1920 x 1080, level 0.5 gives 135, which is odd and stays;
    // 0.75 gives 202.5, whose whole part is even, and becomes 203.5. Level 0, a blur group not in
    // use, gives 1.
    float k = shorter * 0.25f * level;
    if (static_cast<int64_t>(k) % 2 == 0)
        k += 1.0f;
    return k;
}

bool CmPrivacyMaskTransformDx::HasMasks() const
{
    return !m_settings.rectangles.empty() || !m_texelOfSelector.empty();
}

void CmPrivacyMaskTransformDx::AssignMethodCodes()
{
    // Everything is rebuilt from nothing, so a method lifted since the last call loses its texel
    // and its group.
    m_blurLevel[0] = m_blurLevel[1] = 0.0f;
    m_solidInUse = false;
    m_texelOfSelector.clear();

    std::vector<SmPrivacyMaskSettings::MethodPtr> methods;
    // Lifted methods are not listed, so their cells find no texel and are drawn like unmasked
    // ones.
    m_settings.GetMethods(Grid::method_solid, m_removableMasksLifted, methods);
    for (const auto& method : methods)
    {
        m_texelOfSelector[method->GetSelector()] = SolidTexel(static_cast<const Grid::Solid&>(*method));
        m_solidInUse = true;
    }

    // The first two levels open the groups; a later level joins the nearer group.
    methods.clear();
    m_settings.GetMethods(Grid::method_blurry, m_removableMasksLifted, methods);
    // 0 marks a group that is still free, which works because methods of level 0 are skipped
    // below.
    uint32_t levels[2] = {0, 0};
    for (const auto& method : methods)
    {
        const uint32_t level = static_cast<const Grid::Blurry&>(*method).GetLevel();
        // Such a method gets no texel, so its cells end up in the unmasked copy.
        if (level == 0)
            continue;
        int group = 0;
        if (levels[0] == 0 || level == levels[0])
            group = 0;
        else if (levels[1] == 0 || level == levels[1])
            group = 1;
        else
        {
            // The levels are unsigned, so the difference is taken in signed 64-bit numbers to keep
            // it from wrapping.
            const auto distance = [level](uint32_t other) { return std::abs(int64_t{level} - int64_t{other}); };
            const int64_t first = distance(levels[0]), second = distance(levels[1]);
            // With groups at 20 and 50, level 40 is 20 and 10 away and joins the 50. Level 35 is
            // 15 from both, and a tie goes to the stronger blur, again the 50.
            group = second < first || (second == first && levels[1] > levels[0]) ? 1 : 0;
        }
        if (levels[group] == 0)
        {
            // Only the level that opens a group sets its strength; one that joins is blurred at
            // the group's level, so 40 in a group of 50 is blurred as 50.
            levels[group] = level;
            m_blurLevel[group] = static_cast<float>(level) * 0.01f;
        }
        m_texelOfSelector[method->GetSelector()] = BlurTexel[group];
    }
}

void CmPrivacyMaskTransformDx::UpdateMaskTexture()
{
    // Has to come first, since the loop below looks up the texels assigned here.
    AssignMethodCodes();
    const auto [columns, rows] = m_settings.grid.GetSize();
    // Cells whose selector has no texel keep this 0: unmasked, lifted, or blurry at level 0.
    m_texels.assign(columns * rows, 0);
    for (uint64_t r = 0; r < rows; ++r)
        for (uint64_t c = 0; c < columns; ++c)
        {
            const auto found = m_texelOfSelector.find(m_settings.grid.GetCell(r, c));
            if (found != m_texelOfSelector.end())
                m_texels[r * columns + c] = found->second;
        }
    const D3D11_TEXTURE2D_DESC description = {
        static_cast<UINT>(columns), static_cast<UINT>(rows),    1, 1, DXGI_FORMAT_B8G8R8A8_UNORM, {1, 0},
        D3D11_USAGE_DEFAULT,        D3D11_BIND_SHADER_RESOURCE, 0, 0};
    // Rows are packed without padding at 4 bytes a texel, so 16 columns make a pitch of 64 bytes.
    const D3D11_SUBRESOURCE_DATA data = {m_texels.data(), static_cast<UINT>(4 * columns), 0};
    NmPlatform::CmComPtr<ID3D11Device> device = Device();
    throw_if_fail(device->CreateTexture2D(&description, &data, m_maskTexture.ReleaseAndGetAddressOf()));
    throw_if_fail(device->CreateShaderResourceView(m_maskTexture.Get(), nullptr, m_maskView.ReleaseAndGetAddressOf()));

    // Without depth test; stencil masks 0xFF; back faces never pass. A state that is not made
    // would leave every pass writing every pixel, the unmasked copy last: its failure fails.
    const auto state = [&](D3D11_COMPARISON_FUNC function, D3D11_STENCIL_OP pass,
                           NmPlatform::CmComPtr<ID3D11DepthStencilState>& created)
    {
        const D3D11_DEPTH_STENCIL_DESC stateDescription = {
            0,
            D3D11_DEPTH_WRITE_MASK_ZERO,
            D3D11_COMPARISON_ALWAYS,
            1,
            0xFF,
            0xFF,
            {D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP, pass, function},
            {D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP, D3D11_COMPARISON_NEVER}};
        throw_if_fail(device->CreateDepthStencilState(&stateDescription, created.ReleaseAndGetAddressOf()));
    };
    // Stores the pass's reference value for each pixel that its shader does not discard.
    state(D3D11_COMPARISON_ALWAYS, D3D11_STENCIL_OP_REPLACE, m_writeState);
    // The drawing states keep the stencil as it is, which lets later frames use the same stencils
    // again.
    state(D3D11_COMPARISON_EQUAL, D3D11_STENCIL_OP_KEEP, m_equalState);
    state(D3D11_COMPARISON_GREATER_EQUAL, D3D11_STENCIL_OP_KEEP, m_greaterEqualState);
}

void CmPrivacyMaskTransformDx::InitializeShaders()
{
    try
    {
        CreateVertexShader("VSQuad", m_vertexShader);
        // Relies on PixelShaderNames having at least as many entries as m_pixelShaders.
        for (size_t i = 0; i < std::size(m_pixelShaders); ++i)
            CreatePixelShader(PixelShaderNames[i], m_pixelShaders[i]);
    }
    catch (const NmError::CmError& error)
    {
        throw NmError::CmError(QM_LOCATION, "Failed to create shader", error);
    }
    InitializeShaderParameters();
    // Set only when everything above has succeeded, so after a failure the next Execute starts the
    // whole setup again.
    m_initialized = true;
}

void CmPrivacyMaskTransformDx::InitializeShaderParameters()
{
    try
    {
        // Direct3D takes constant buffers only in multiples of 16 bytes, so a change to
        // m_maskValues has to keep its size to that. Execute fills the buffer once the picture
        // size is known.
        const D3D11_BUFFER_DESC description = {
            sizeof m_maskValues, D3D11_USAGE_DEFAULT, D3D11_BIND_CONSTANT_BUFFER, 0, 0, 0};
        throw_if_fail(Device()->CreateBuffer(&description, nullptr, m_constantBuffer.ReleaseAndGetAddressOf()));
        ID3D11Buffer* buffers[] = {m_constantBuffer.Get()};
        Context()->PSSetConstantBuffers(0, 1, buffers);
    }
    catch (const NmError::CmError& error)
    {
        throw NmError::CmError(QM_LOCATION, "Failed to set shader constant buffer", error);
    }
    // Also sets the blur levels and m_solidInUse, which CreateTextures reads afterwards. It stands
    // outside the try block so that its errors are not reported as constant buffer failures.
    UpdateMaskTexture();
}

void CmPrivacyMaskTransformDx::ReleaseSizeResources()
{
    m_intermediate.reset();
    m_intermediateTarget.Reset();
    m_intermediateView.Reset();
    for (SmStencil& stencil : m_stencils)
    {
        stencil.view.Reset();
        stencil.texture.Reset();
    }
}

void CmPrivacyMaskTransformDx::CreateTextures()
{
    try
    {
        // Stencils that are no longer wanted must lose their views, because ClearStencils goes by
        // the view to tell which ones exist.
        ReleaseSizeResources();
        NmPlatform::CmComPtr<ID3D11Device> device = Device();
        // Holds the result of the horizontal blur pass for the vertical one, so it is needed only
        // when a group is in use.
        if (m_blurLevel[0] != 0.0f || m_blurLevel[1] != 0.0f)
        {
            m_helper->CreateSurface(m_intermediate);
            throw_if_fail(device->CreateRenderTargetView(m_intermediate->Texture().get(), nullptr,
                                                         m_intermediateTarget.ReleaseAndGetAddressOf()));
            throw_if_fail(device->CreateShaderResourceView(m_intermediate->Texture().get(), nullptr,
                                                           m_intermediateView.ReleaseAndGetAddressOf()));
        }
        // The order must follow the stencil indices. The last is wanted in any case, as the
        // unmasked copy is drawn for each picture.
        const bool wanted[StencilCount] = {m_blurLevel[0] != 0.0f, m_blurLevel[1] != 0.0f, m_solidInUse, true};
        // Direct3D needs a stencil of the same size as the render target it is used with, hence a
        // new set for each picture size.
        const D3D11_TEXTURE2D_DESC description = {
            m_cachedWidth,       m_cachedHeight,           1, 1, DXGI_FORMAT_D24_UNORM_S8_UINT, {1, 0},
            D3D11_USAGE_DEFAULT, D3D11_BIND_DEPTH_STENCIL, 0, 0};
        for (size_t i = 0; i < StencilCount; ++i)
        {
            if (!wanted[i])
                continue;
            SmStencil& stencil = m_stencils[i];
            throw_if_fail(device->CreateTexture2D(&description, nullptr, stencil.texture.ReleaseAndGetAddressOf()));
            throw_if_fail(
                device->CreateDepthStencilView(stencil.texture.Get(), nullptr, stencil.view.ReleaseAndGetAddressOf()));
        }
        // A texture created without data has undefined content, and the mask passes write only
        // some of the pixels.
        ClearStencils();
    }
    catch (const NmError::CmError& error)
    {
        throw NmError::CmError(QM_LOCATION, "Failed to create DxSurface", error);
    }
}

void CmPrivacyMaskTransformDx::ClearStencils()
{
    for (const SmStencil& stencil : m_stencils)
        if (stencil.view)
            Context()->ClearDepthStencilView(stencil.view.Get(), D3D11_CLEAR_DEPTH | D3D11_CLEAR_STENCIL, 1.0f, 0);
    // Clearing wipes the areas the mask passes marked, so they must be drawn again before an
    // equality test can pass.
    m_stencilsToBuild = true;
}

void CmPrivacyMaskTransformDx::SetRemovableMasksLifted(bool lifted)
{
    if (lifted == m_removableMasksLifted)
        return;
    m_removableMasksLifted = lifted;
    // Before the first Execute there is no texture to renew; the setup will read the new flag by
    // itself.
    if (m_initialized)
    {
        // A texture that cannot be made again is made at the next frame, with everything else.
        m_initialized = false;
        UpdateMaskTexture();
        m_initialized = true;
    }
    // A cached size of 0 sends the next Execute through its resize branch, which is needed because
    // the change may alter the kernel sizes and the set of stencils wanted.
    m_cachedWidth = 0;
    m_cachedHeight = 0;
    ClearStencils();
}

void CmPrivacyMaskTransformDx::Reset()
{
    // Nothing is released here; the next Execute makes each object again and replaces the old one.
    m_initialized = false;
    m_cachedWidth = 0;
    m_cachedHeight = 0;
}

void CmPrivacyMaskTransformDx::ReleaseResources()
{
    ReleaseSizeResources();
    m_vertexShader.Reset();
    for (auto& shader : m_pixelShaders)
        shader.Reset();
    m_constantBuffer.Reset();
    m_maskTexture.Reset();
    m_maskView.Reset();
    m_writeState.Reset();
    m_equalState.Reset();
    m_greaterEqualState.Reset();
    // Without this the next Execute would take the released shaders and stencils for ready ones.
    Reset();
}

void CmPrivacyMaskTransformDx::Draw(ID3D11RenderTargetView* target, size_t stencil, ID3D11DepthStencilState* state,
                                    uint32_t reference, ID3D11ShaderResourceView* resource, size_t pixelShader)
{
    NmPlatform::CmComPtr<ID3D11DeviceContext1> context = Context();
    ID3D11RenderTargetView* targets[] = {target};
    // Without a target only the stencil is written, which is how the mask passes work. Targets are
    // set before the resource below, so a texture drawn to by the previous pass is no longer a
    // target when it is read.
    context->OMSetRenderTargets(target != nullptr ? 1 : 0, target != nullptr ? targets : nullptr,
                                m_stencils[stencil].view.Get());
    context->OMSetDepthStencilState(state, reference);
    ID3D11ShaderResourceView* resources[] = {resource};
    context->PSSetShaderResources(0, 1, resources);
    context->PSSetShader(m_pixelShaders[pixelShader].Get(), nullptr, 0);
    context->Draw(3, 0);
}

void CmPrivacyMaskTransformDx::BlurPasses(int group, ID3D11RenderTargetView* output, ID3D11ShaderResourceView* input)
{
    const size_t stencil = group == 0 ? StencilBlur1 : StencilBlur2;
    const size_t offset = group == 0 ? 0 : 1;
    if (m_stencilsToBuild)
    {
        // Both mask passes write the same stencil, and where both draw a pixel the later value
        // stands. In the other order the vertical pass, which asks for exactly ReferenceBlur,
        // would miss those pixels.
        Draw(nullptr, stencil, m_writeState.Get(), ReferenceExtended, m_maskView.Get(),
             CreateExtendedBlurMask1 + offset);
        Draw(nullptr, stencil, m_writeState.Get(), ReferenceBlur, m_maskView.Get(), CreateBlurMask1 + offset);
        UnbindResources(1);
    }
    // The blur is done in two steps, rows into the intermediate surface and then columns into the
    // output, so each pixel needs two lines of samples instead of a square.
    Draw(m_intermediateTarget.Get(), stencil, m_greaterEqualState.Get(), ReferenceBlur, input,
         ApplyHorizontalBlurMask1 + offset);
    UnbindResources(1);
    Draw(output, stencil, m_equalState.Get(), ReferenceBlur, m_intermediateView.Get(), ApplyVerticalBlurMask1 + offset);
    // The second group draws into the intermediate surface again, and Direct3D does not allow a
    // texture to be target and shader input at the same time.
    UnbindResources(1);
}

void CmPrivacyMaskTransformDx::Execute(const std::shared_ptr<CmDxSurface>& input, std::shared_ptr<CmDxSurface>& output)
{
    if (input == nullptr)
        throw NmError::CmError(QM_LOCATION, "Input surface is null, a valid input surface must be provided!");
    // The mask texture is laid over the pixels as stored and is not turned, so only the default
    // orientation is accepted.
    if (input->Orientation() != SmImageOrientation{})
        throw NmError::CmError(QM_LOCATION,
                               "Can not apply privacy masking on an image that has a different orientation.");
    // Comes before the size check, since the blur levels and the constant buffer used there are
    // made here.
    if (!m_initialized)
        InitializeShaders();
    if (m_helper->NeedsNewSurface(output))
        m_helper->CreateSurface(output);

    const uint32_t width = m_helper->TargetWidth();
    const uint32_t height = m_helper->TargetHeight();
    NmPlatform::CmComPtr<ID3D11DeviceContext1> context = Context();
    if (width != m_cachedWidth || height != m_cachedHeight)
    {
        m_cachedWidth = width;
        m_cachedHeight = height;
        if (width != 0 && height != 0)
        {
            // Kernel sizes depend on the picture size, so they are worked out again with each
            // change; a group not in use gets 1.
            m_maskValues = {width, height, KernelSize(width, height, m_blurLevel[0]),
                            KernelSize(width, height, m_blurLevel[1])};
            context->UpdateSubresource(m_constantBuffer.Get(), 0, nullptr, &m_maskValues, 0, 0);
        }
        try
        {
            CreateTextures();
        }
        catch (...)
        {
            // Without its stencils every pass would write every pixel: make them again next time.
            m_cachedWidth = 0;
            m_cachedHeight = 0;
            throw;
        }
    }
    output->CopyAttributesFrom(*input);

    // Both surfaces come from the caller and may differ from one call to the next, so their views
    // are made for each picture.
    NmPlatform::CmComPtr<ID3D11ShaderResourceView> inputView;
    NmPlatform::CmComPtr<ID3D11RenderTargetView> outputTarget;
    try
    {
        NmPlatform::CmComPtr<ID3D11Device> device = Device();
        throw_if_fail(
            device->CreateShaderResourceView(input->Texture().get(), nullptr, inputView.ReleaseAndGetAddressOf()));
        throw_if_fail(
            device->CreateRenderTargetView(output->Texture().get(), nullptr, outputTarget.ReleaseAndGetAddressOf()));
    }
    catch (const NmError::CmError& error)
    {
        throw NmError::CmError(QM_LOCATION, "Failed to create views", error);
    }

    UnbindResources(1);
    context->VSSetShader(m_vertexShader.Get(), nullptr, 0);
    // The constant buffer may have been replaced at slot 0 by another pass of the context.
    ID3D11Buffer* buffers[] = {m_constantBuffer.Get()};
    context->PSSetConstantBuffers(0, 1, buffers);
    // The blur reads the input and not the output, so the second group does not pick up pixels
    // written by the first.
    for (int group = 0; group < 2; ++group)
        if (m_blurLevel[group] != 0.0f)
            BlurPasses(group, outputTarget.Get(), inputView.Get());
    if (m_solidInUse)
    {
        if (m_stencilsToBuild)
            Draw(nullptr, StencilSolid, m_writeState.Get(), ReferenceSolid, m_maskView.Get(), CreateSolidMask);
        // The fill reads its colours from the mask texture, so one pass covers all solid methods.
        Draw(outputTarget.Get(), StencilSolid, m_equalState.Get(), ReferenceSolid, m_maskView.Get(), ApplySolidMask);
        UnbindResources(1);
    }
    if (m_stencilsToBuild)
        Draw(nullptr, StencilUnmasked, m_writeState.Get(), ReferenceUnmasked, m_maskView.Get(), CreateNonMask);
    // The output is not cleared beforehand; this pass brings in the input's pixels that no method
    // covers.
    Draw(outputTarget.Get(), StencilUnmasked, m_equalState.Get(), ReferenceUnmasked, inputView.Get(), ApplyNonMask);
    UnbindResources(1);
    // Passes after this one draw without stencil test.
    context->OMSetDepthStencilState(nullptr, 0);
    // Reset only after the last pass, because each group of passes above reads it to decide
    // whether its stencil must be drawn first.
    m_stencilsToBuild = false;
}
} // namespace NmMediaProcessing
