/*
 * Draws an interlaced surface into a progressive one in one pass, or in three when the filter and
 * blur shaders are present. Execute chooses shaders by the input's interlacing and the mode, sets
 * the helper's target size from the input, uploads the input's dimensions for the shaders and
 * renders. The target size set here stays in the shared helper afterwards, so a scaling pass that
 * follows needs its own target set again.
 */
#include "MediaProcessing/Video/Transformation/DxDeinterlacing.h"

#include "MediaProcessing/Common/ThrowIfFail.h"

namespace NmMediaProcessing
{
const char* CmDxDeinterlacing::ShaderName(uint32_t interlacing, uint32_t mode)
{
    // By interlacing 1 to 4, then mode 0 to 3.
    static const char* const Names[4][4] = {
        {"BGRAPixelShader", "DeinterlaceStretchEvenRows", "DeinterlaceStretchOddRows", "BGRAPixelShader"},
        {"DeinterlaceTwoFieldsInterleavedBottomFirst", "DeinterlaceStretchOddRows", "DeinterlaceStretchEvenRows",
         "DeinterlaceTwoFieldsInterleavedBottomFirst"},
        {"DeinterlaceTwoFieldsSeparateTopFirst", "DeinterlaceStretchFirstHalf", "DeinterlaceStretchSecondtHalf",
         "DeinterlaceTwoFieldsSeparateTopFirst"},
        {"DeinterlaceTwoFieldsSeparateBottomFirst", "DeinterlaceStretchSecondtHalf", "DeinterlaceStretchFirstHalf",
         "DeinterlaceTwoFieldsSeparateBottomFirst"},
    };
    // Values outside 1 to 4 have no row in the table and get the plain shader in every mode.
    if (interlacing < 1 || interlacing > 4)
        return "BGRAPixelShader";
    return Names[interlacing - 1][mode > 3 ? 0 : mode];
}

void CmDxDeinterlacing::SetDeinterlacingMode(uint32_t mode)
{
    m_mode = mode;
    // Only marks the choice as outdated; the shaders are made in the next Execute, when the
    // interlacing is known.
    m_shadersStale = true;
}

void CmDxDeinterlacing::PrepareShaders(uint32_t interlacing)
{
    if (!m_vertexShader)
        CreateVertexShader("VSQuad", m_vertexShader);
    if (m_pixelShader && !m_shadersStale && interlacing == m_chosenInterlacing)
        return;
    // Set before anything is created: if one of the creations below throws, the next call starts
    // over instead of taking a half-changed set for complete.
    m_shadersStale = true;
    CreatePixelShader(ShaderName(interlacing, m_mode), m_pixelShader);
    if (m_mode == 3 && interlacing >= 1 && interlacing <= 4)
    {
        CreatePixelShader("AdaptiveFilter", m_filterShader);
        CreatePixelShader("BlurVerticaliy", m_blurShader);
    }
    else
    {
        // Execute takes the presence of both shaders as the sign to run the extra passes, so they
        // must go when the mode or interlacing no longer asks for them.
        m_filterShader.Reset();
        m_blurShader.Reset();
    }
    m_chosenInterlacing = interlacing;
    m_shadersStale = false;
}

void CmDxDeinterlacing::UpdateTextureSize(const std::shared_ptr<CmDxSurface>& input)
{
    const SmDxSurfaceSize size = input->Size();
    if (static_cast<int32_t>(size.m_width) != m_textureSize.m_width ||
        static_cast<int32_t>(size.m_height) != m_textureSize.m_height)
    {
        const D3D11_BUFFER_DESC description = {16, D3D11_USAGE_DEFAULT, D3D11_BIND_CONSTANT_BUFFER, 0, 0, 0};
        throw_if_fail(Device()->CreateBuffer(&description, nullptr, m_textureSizeBuffer.ReleaseAndGetAddressOf()));
        ID3D11Buffer* buffers[] = {m_textureSizeBuffer.Get()};
        Context()->PSSetConstantBuffers(2, 1, buffers);
        // Stored after the buffer exists, so a failed creation leaves the old size in place and
        // the next call tries again.
        m_textureSize = {1.0f / float(size.m_width), 1.0f / float(size.m_height), static_cast<int32_t>(size.m_width),
                         static_cast<int32_t>(size.m_height)};
    }
    Context()->UpdateSubresource(m_textureSizeBuffer.Get(), 0, nullptr, &m_textureSize, 0, 0);
}

void CmDxDeinterlacing::Execute(const std::shared_ptr<CmDxSurface>& input, std::shared_ptr<CmDxSurface>& output)
{
    const uint32_t interlacing = input->Interlacing();
    PrepareShaders(interlacing);
    const SmDxSurfaceSize size = input->Size();
    // Interlacing 5 and 6 carry a single field, so the output gets twice the rows: 6 rows in, 12
    // rows out.
    m_helper->SetTargetSize(size.m_width, interlacing == 5 || interlacing == 6 ? size.m_height * 2 : size.m_height);
    PrepareOutput(input, output);
    output->SetInterlacing(0);
    UpdateTextureSize(input);
    Render(input, output, m_vertexShader.Get(), m_pixelShader.Get());
    if (!m_filterShader || !m_blurShader)
        return;
    std::shared_ptr<CmDxSurface> woven = std::move(output);
    // With output empty, the next pass gets a surface of its own and does not draw into the one it
    // reads.
    output.reset();
    FollowingPass(woven, output, m_filterShader.Get());
    woven.reset();
    std::shared_ptr<CmDxSurface> filtered = std::move(output);
    output.reset();
    FollowingPass(filtered, output, m_blurShader.Get());
}

void CmDxDeinterlacing::FollowingPass(const std::shared_ptr<CmDxSurface>& input, std::shared_ptr<CmDxSurface>& output,
                                      ID3D11PixelShader* shader)
{
    PrepareOutput(input, output);
    output->SetInterlacing(0);
    Render(input, output, m_vertexShader.Get(), shader);
}

void CmDxDeinterlacing::ReleaseResources()
{
    m_vertexShader.Reset();
    m_pixelShader.Reset();
    m_filterShader.Reset();
    m_blurShader.Reset();
    m_textureSizeBuffer.Reset();
    // A zeroed size differs from that of the next input, which makes UpdateTextureSize create and
    // bind a new buffer.
    m_textureSize = {};
}
} // namespace NmMediaProcessing
