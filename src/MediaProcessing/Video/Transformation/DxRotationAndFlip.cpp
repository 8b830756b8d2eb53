/*
 * Turns a surface's orientation into a single shader draw. Execute picks the pixel shader, sets
 * the helper's target size, then gets an output of that size and draws into it. Shaders are kept
 * between calls until ReleaseResources.
 */
#include "MediaProcessing/Video/Transformation/DxRotationAndFlip.h"

#include <cstring>

namespace NmMediaProcessing
{
// Two more quarter turns equal toggling both flags, so rows 2 and 3 are rows 0 and 1 read
// backwards. Two turns with flipped give flags 2 and Names[2][2], the plain mirror.
const char* CmDxRotationAndFlip::ShaderName(const SmImageOrientation& orientation)
{
    // By quarter turns, then neither flag, mirrored only, flipped only, both.
    static const char* const Names[4][4] = {
        {"BGRAPixelShader", "MirrorPixelShader", "FlipPixelShader", "Rotation180PixelShader"},
        {"Rotation90PixelShader", "Rotate90AndMirrorPixelShader", "Rotate90AndFlipPixelShader", "Rotate270PixelShader"},
        {"Rotation180PixelShader", "FlipPixelShader", "MirrorPixelShader", "BGRAPixelShader"},
        {"Rotate270PixelShader", "Rotate90AndFlipPixelShader", "Rotate90AndMirrorPixelShader", "Rotation90PixelShader"},
    };
    if (orientation.m_quarterTurns > 3)
        return "BGRAPixelShader";
    const int flags = (orientation.m_flipped ? 2 : 0) + (orientation.m_mirrored ? 1 : 0);
    return Names[orientation.m_quarterTurns][flags];
}

void CmDxRotationAndFlip::PrepareShaders(const SmImageOrientation& orientation)
{
    if (!m_vertexShader)
        CreateVertexShader("VSQuad", m_vertexShader);
    const char* name = ShaderName(orientation);
    if (m_pixelShader && m_pixelShaderName != nullptr && std::strcmp(name, m_pixelShaderName) == 0)
        return;
    // CreatePixelShader empties the held shader and may throw; with the name cleared first, the
    // next call creates again.
    m_pixelShaderName = nullptr;
    CreatePixelShader(name, m_pixelShader);
    m_pixelShaderName = name;
}

void CmDxRotationAndFlip::Execute(const std::shared_ptr<CmDxSurface>& input, std::shared_ptr<CmDxSurface>& output)
{
    const SmImageOrientation orientation = input->Orientation();
    PrepareShaders(orientation);
    const SmDxSurfaceSize size = input->Size();
    // An odd number of turns swaps the sides: 1920x1080 becomes 1080x1920. This has to precede
    // PrepareOutput, which checks the output against the target size.
    if (orientation.m_quarterTurns == 1 || orientation.m_quarterTurns == 3)
        m_helper->SetTargetSize(size.m_height, size.m_width);
    else
        m_helper->SetTargetSize(size.m_width, size.m_height);
    PrepareOutput(input, output);
    // PrepareOutput copies the input's attributes, so the identity is set after it.
    output->SetOrientation(SmImageOrientation{});
    Render(input, output, m_vertexShader.Get(), m_pixelShader.Get());
}

void CmDxRotationAndFlip::ReleaseResources()
{
    m_vertexShader.Reset();
    m_pixelShader.Reset();
    m_pixelShaderName = nullptr;
}
} // namespace NmMediaProcessing
