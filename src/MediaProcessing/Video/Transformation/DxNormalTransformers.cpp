/*
 * Decides which passes a surface needs and runs them in order over one shared helper. Transform
 * returns early when nothing is to be done, points the helper at the surface's device, and lets
 * ApplyTransformations choose the sequence from size, format, orientation and interlacing. Each
 * pass reads `surface` and writes `spare`, then the two are swapped, so the newest result is in
 * `surface`. The target size lives in the helper and is read by the passes, which is why it is set
 * just before the scaling pass it is meant for.
 */
#include "MediaProcessing/Video/Transformation/DxNormalTransformers.h"

#include "MediaProcessing/Video/Transformation/DxPassRecorder.h"

#include <cmath>

namespace NmMediaProcessing
{
// The helper is declared before the passes in the class and so exists when they take their share
// of it; moving its declaration below theirs would hand them an empty pointer.
CmDxNormalTransformers::CmDxNormalTransformers()
    : m_helper(std::make_shared<CmDxTransformationHelper>())
    , m_basic(std::make_unique<CmDxBasicTransformation>(m_helper))
    , m_deinterlacing(std::make_unique<CmDxDeinterlacing>(m_helper))
    , m_rotation(std::make_unique<CmDxRotationAndFlip>(m_helper))
{
}

CmDxNormalTransformers::~CmDxNormalTransformers()
{
    m_rotation.reset();
    m_deinterlacing.reset();
    m_basic.reset();
}

void CmDxNormalTransformers::Transform(std::shared_ptr<CmDxSurface>& surface)
{
    if (surface == nullptr)
        return;
    const bool sameSize = !SizeDiffers(surface);
    if (sameSize && !IsNV12(surface) && !NeedsRotation(surface) && !IsInterlaced(surface))
        return;
    // True means the helper took up another device. Shaders and buffers of the previous device
    // cannot be used there, so the passes drop them and build new ones on demand.
    if (m_helper->SetSurfacePool(surface))
        ReleaseResources();
    std::shared_ptr<CmDxSurface> spare;
    ApplyTransformations(surface, spare);
    surface->Flush();
}

// With `ownSize` the next scaling pass only converts the format, as the target becomes the size
// the surface has at that moment. The letters noted here and in ApplyTransformation spell out the
// sequence that was run.
void CmDxNormalTransformers::SetTarget(const std::shared_ptr<CmDxSurface>& surface, bool ownSize)
{
    if (ownSize)
    {
        CmDxPassRecorder::Note('S');
        const SmDxSurfaceSize size = surface->Size();
        m_helper->SetTargetSize(size.m_width, size.m_height);
        return;
    }
    CmDxPassRecorder::Note('T');
    m_helper->SetTargetSize(static_cast<uint32_t>(m_targetWidth), static_cast<uint32_t>(m_targetHeight));
}

void CmDxNormalTransformers::ApplyTransformations(std::shared_ptr<CmDxSurface>& surface,
                                                  std::shared_ptr<CmDxSurface>& spare)
{
    m_helper->SetTargetFormat(m_targetFormat);
    // All five answers describe the incoming surface and are taken before the first pass, since
    // `surface` is replaced after each one.
    const bool m = !SizeDiffers(surface);
    const bool u = IsTargetLarger(surface);
    const bool n = IsNV12(surface);
    const bool r = NeedsRotation(surface);
    const bool i = IsInterlaced(surface);
    // The caller's surface is read, never written: it may be held elsewhere (a decoder's cache, a
    // queue), and as the output of an earlier bundle it has the shape a later pass would reuse.
    const CmDxSurface* input = surface.get();
    // After the first swap `spare` holds the caller's surface, and dropping it there makes the
    // next pass use another one. The raw pointer is only compared, never followed, so it does not
    // matter whether that surface still exists.
    const auto step = [&](ImDxTransformation& pass)
    {
        ApplyTransformation(pass, surface, spare);
        if (spare.get() == input)
            spare.reset();
    };
    const auto basic = [&] { step(*m_basic); };
    const auto deinterlace = [&] { step(*m_deinterlacing); };
    const auto rotate = [&] { step(*m_rotation); };
    const auto target = [&] { SetTarget(surface, false); };
    const auto own = [&] { SetTarget(surface, true); };

    // The first matching branch wins, so 8 takes the rotations without interlacing that 2 and 7
    // left over. Every combination of the flags reaches a branch. The comma runs the steps from
    // left to right.
    if (!r && !i) // 1
        target(), basic();
    else if (m && !n && r && !i) // 2
        rotate();
    else if (m && !n && !r && i) // 3
        deinterlace();
    else if (m && !n && r && i) // 4
        rotate(), deinterlace();
    else if (m && n && !r && i) // 5
        own(), basic(), deinterlace();
    else if (m && n && r && i) // 6
        own(), basic(), rotate(), deinterlace();
    else if (!u && n && r && !i) // 7
        rotate(), target(), basic();
    else if (r && !i) // 8
        target(), basic(), rotate();
    else if (!m && !n && !r && i) // 9
        deinterlace(), target(), basic();
    else if (!m && !n && r && i) // 10
        rotate(), deinterlace(), target(), basic();
    else if (!m && n && !r && i) // 11
        own(), basic(), deinterlace(), target(), basic();
    else if (!m && n && r && i) // 12
        target(), basic(), rotate(), deinterlace(), target(), basic();
}

void CmDxNormalTransformers::ApplyTransformation(ImDxTransformation& pass, std::shared_ptr<CmDxSurface>& surface,
                                                 std::shared_ptr<CmDxSurface>& spare)
{
    CmDxPassRecorder::Note(&pass == m_basic.get() ? 'B' : &pass == m_deinterlacing.get() ? 'D' : 'F');
    // If the pass throws, the swap is not reached and `surface` still holds what the pass was
    // reading.
    pass.Execute(surface, spare);
    surface.swap(spare);
}

void CmDxNormalTransformers::ReleaseResources()
{
    m_basic->ReleaseResources();
    m_deinterlacing->ReleaseResources();
    m_rotation->ReleaseResources();
}

bool CmDxNormalTransformers::SizeDiffers(const std::shared_ptr<CmDxSurface>& surface) const
{
    const SmDxSurfaceSize size = surface->Size();
    // Compared in 64 bits so that the unset target of -1 stays negative; as an unsigned 32-bit
    // value it would be 4294967295. An unset target therefore differs from every surface.
    return static_cast<int64_t>(size.m_width) != m_targetWidth || static_cast<int64_t>(size.m_height) != m_targetHeight;
}

bool CmDxNormalTransformers::IsTargetLarger(const std::shared_ptr<CmDxSurface>& surface) const
{
    const SmDxSurfaceSize size = surface->Size();
    // Both sides must grow: from 720 x 576 to 1280 x 576 is not larger.
    return m_targetWidth > static_cast<int64_t>(size.m_width) && m_targetHeight > static_cast<int64_t>(size.m_height);
}

bool CmDxNormalTransformers::IsNV12(const std::shared_ptr<CmDxSurface>& surface)
{
    return surface->DXGIFormat() == DXGI_FORMAT_NV12;
}

bool CmDxNormalTransformers::IsInterlaced(const std::shared_ptr<CmDxSurface>& surface)
{
    return surface->Interlacing() != 0;
}

bool CmDxNormalTransformers::NeedsRotation(const std::shared_ptr<CmDxSurface>& surface)
{
    const SmImageOrientation orientation = surface->Orientation();
    if (orientation == SmImageOrientation{})
        return false;
    // Two quarter turns followed by a flip and a mirroring, which together are another half turn,
    // bring the picture back to where it was.
    return !(orientation.m_quarterTurns == 2 && orientation.m_flipped && orientation.m_mirrored);
}

// The first factor only decides whether to correct at all; the second gives the ratio. From 1 up
// the width grows, below 1 the height does, so no side shrinks: 720 x 576 becomes 1024 x 576 at
// 1.4222 and 720 x 720 at 0.8.
SmDxTargetSize CmDxNormalTransformers::AspectCorrectedSize(const std::shared_ptr<CmDxSurface>& surface)
{
    const SmDxSurfaceDisplaySize display = surface->DisplaySize();
    const SmDxTargetSize size{display.m_width, display.m_height};
    if (surface->FirstScaleFactor() == 1.0)
        return size;
    const double r = surface->SecondScaleFactor();
    if (r >= 1.0)
    {
        const auto w = static_cast<int32_t>(std::lround(display.m_width * r));
        return w != display.m_width ? SmDxTargetSize{w, display.m_height} : size;
    }
    const auto h = static_cast<int32_t>(std::lround(display.m_height / r));
    return h != display.m_height ? SmDxTargetSize{display.m_width, h} : size;
}
} // namespace NmMediaProcessing
