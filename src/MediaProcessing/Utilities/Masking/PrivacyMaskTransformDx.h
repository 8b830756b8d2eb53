#pragma once

#include "MediaProcessing/Utilities/Masking/PrivacyMaskSettings.h"
#include "MediaProcessing/Video/Transformation/DxTransformation.h"
#include "Platform/Com/ComPtr.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace NmMediaProcessing
{
// Applies a privacy mask to Direct3D 11 surfaces: the mask becomes a texture of one texel per
// cell, and stencil buffers made from it once per target size select the pixels each pass
// writes: a separable box blur per blur group (a horizontal pass over the whole picture, then a
// vertical pass into the group's cells), the solid colours, and the unmasked copy of the input.
// Every output pixel is written by exactly one pass.
//
// Blurry methods form at most two groups by level; a method of a third level joins the group of
// the nearest level (the higher on a tie), so that no masked cell shows the input. Each solid
// method paints its own colour. Inputs must be in their default orientation. One rendering
// thread at a time, on the helper's device context.
class CmPrivacyMaskTransformDx : public CmDxTransformation
{
public:
    CmPrivacyMaskTransformDx(std::shared_ptr<CmDxTransformationHelper> helper, const SmPrivacyMaskSettings& settings,
                             bool removableMasksLifted);
    ~CmPrivacyMaskTransformDx() override;

    // Renders the masked input into the output, a surface of the helper's target size and
    // format (replaced when it has another shape). A failure while making the Direct3D objects
    // leaves them to be made again at the next call.
    void Execute(const std::shared_ptr<CmDxSurface>& input, std::shared_ptr<CmDxSurface>& output) override;
    void ReleaseResources() override;
    // Everything is made again at the next Execute.
    void Reset();
    bool HasMasks() const;
    // A new value masks, or leaves unmasked, the removable methods' cells from the next frame on.
    void SetRemovableMasksLifted(bool lifted);

    // The blur kernel of a level (0 to 1) on a target: a quarter of the shorter side at level 1,
    // made odd in its whole part.
    static float KernelSize(uint32_t width, uint32_t height, float level);

private:
    struct SmStencil
    {
        NmPlatform::CmComPtr<ID3D11Texture2D> texture;
        NmPlatform::CmComPtr<ID3D11DepthStencilView> view;
    };
    enum : size_t
    {
        StencilBlur1,
        StencilBlur2,
        StencilSolid,
        StencilUnmasked,
        StencilCount
    };

    void AssignMethodCodes();
    void UpdateMaskTexture();
    void InitializeShaders();
    void InitializeShaderParameters();
    void CreateTextures();
    void ClearStencils();
    void ReleaseSizeResources();
    // One draw of the full-screen triangle; a null target draws into the stencil alone.
    void Draw(ID3D11RenderTargetView* target, size_t stencil, ID3D11DepthStencilState* state, uint32_t reference,
              ID3D11ShaderResourceView* resource, size_t pixelShader);
    void BlurPasses(int group, ID3D11RenderTargetView* output, ID3D11ShaderResourceView* input);

    bool m_removableMasksLifted;
    bool m_initialized = false;
    bool m_stencilsToBuild = true;
    uint32_t m_cachedWidth = 0;
    uint32_t m_cachedHeight = 0;
    float m_blurLevel[2] = {0.0f, 0.0f};
    bool m_solidInUse = false;
    SmPrivacyMaskSettings m_settings;
    // The mask texel of each selector that takes part.
    std::map<uint8_t, uint32_t> m_texelOfSelector;
    struct
    {
        uint32_t width;
        uint32_t height;
        float kernelSize1;
        float kernelSize2;
    } m_maskValues = {};
    std::vector<uint32_t> m_texels;

    NmPlatform::CmComPtr<ID3D11VertexShader> m_vertexShader;
    NmPlatform::CmComPtr<ID3D11PixelShader> m_pixelShaders[12];
    NmPlatform::CmComPtr<ID3D11Buffer> m_constantBuffer;
    std::shared_ptr<CmDxSurface> m_intermediate;
    NmPlatform::CmComPtr<ID3D11RenderTargetView> m_intermediateTarget;
    NmPlatform::CmComPtr<ID3D11ShaderResourceView> m_intermediateView;
    NmPlatform::CmComPtr<ID3D11Texture2D> m_maskTexture;
    NmPlatform::CmComPtr<ID3D11ShaderResourceView> m_maskView;
    NmPlatform::CmComPtr<ID3D11DepthStencilState> m_writeState;
    NmPlatform::CmComPtr<ID3D11DepthStencilState> m_equalState;
    NmPlatform::CmComPtr<ID3D11DepthStencilState> m_greaterEqualState;
    SmStencil m_stencils[StencilCount];
};
} // namespace NmMediaProcessing
