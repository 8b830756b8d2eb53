#pragma once

#include "MediaProcessing/Video/Transformation/DxTransformation.h"

#include <cstdint>

namespace NmMediaProcessing
{
// Turns an interlaced surface into a progressive one. The surface's interlacing says how its
// fields are stored; the mode says whether both are woven (0), one field is line-doubled (1 top,
// 2 bottom), or both are woven and then filtered and blurred (3); a mode above 3 weaves as 0.
// The shaders are chosen again whenever the interlacing differs from the one they were chosen
// for, and the filter and blur passes run only when they were chosen.
class CmDxDeinterlacing : public CmDxTransformation
{
public:
    explicit CmDxDeinterlacing(std::shared_ptr<CmDxTransformationHelper> helper)
        : CmDxTransformation(std::move(helper))
    {
    }

    void SetDeinterlacingMode(uint32_t mode);
    void Execute(const std::shared_ptr<CmDxSurface>& input, std::shared_ptr<CmDxSurface>& output) override;
    void ReleaseResources() override;

    // The first pass's entry point for an interlacing value in a mode.
    static const char* ShaderName(uint32_t interlacing, uint32_t mode);

private:
    struct SmTextureSize
    {
        float m_pixelWidth = 0.0f;
        float m_pixelHeight = 0.0f;
        int32_t m_width = 0;
        int32_t m_height = 0;
    };

    void PrepareShaders(uint32_t interlacing);
    void UpdateTextureSize(const std::shared_ptr<CmDxSurface>& input);
    // A pass of the same target size from `input` into `output` with `shader`.
    void FollowingPass(const std::shared_ptr<CmDxSurface>& input, std::shared_ptr<CmDxSurface>& output,
                       ID3D11PixelShader* shader);

    NmPlatform::CmComPtr<ID3D11VertexShader> m_vertexShader;
    NmPlatform::CmComPtr<ID3D11PixelShader> m_pixelShader;
    NmPlatform::CmComPtr<ID3D11PixelShader> m_filterShader;
    NmPlatform::CmComPtr<ID3D11PixelShader> m_blurShader;
    NmPlatform::CmComPtr<ID3D11Buffer> m_textureSizeBuffer;
    uint32_t m_mode = 0;
    bool m_shadersStale = true;
    uint32_t m_chosenInterlacing = 0; // the interlacing the shaders were chosen for
    SmTextureSize m_textureSize;
};
} // namespace NmMediaProcessing
