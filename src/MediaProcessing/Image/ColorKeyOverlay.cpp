/*
 * Lays a keyed picture over an image by one of two routes, after bringing the picture to the
 * target's size and format. The direct route compares each pixel with the key while copying, and
 * needs key bytes that mean the same in both formats. The other route copies through a mask made
 * from the unscaled picture. The scaled picture and the mask stay in members between calls, so a
 * run of frames of one geometry prepares them once, and calls on one object share that state
 * without a lock.
 */
#include "MediaProcessing/Image/ColorKeyOverlay.h"

#include "MediaProcessing/Image/ColorFormatGroups.h"
#include "MediaProcessing/Image/ImageBufferHelpers.h"
#include "MediaProcessing/Image/ImageColorFormatConvert.h"
#include "MediaProcessing/Image/ImageResize.h"
#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"

#include <memory>

namespace NmMediaProcessing
{
using NmError::CmIntegrityError;
using H = CmImageBufferHelpers;

namespace
{
bool IsSubsampled(color_format_t format)
{
    return format == YCbCr420_Planar || format == YCbCr422_Planar;
}

// Formats whose pixels give the key bytes the same meaning: RGB in either width, BGR in either
// width, gray of one sub-colour format; 0 for formats that are never keyed directly.
uint32_t KeyMeaning(const CmImage& image)
{
    const color_format_t format = image.GetColorFormat();
    // The width does not matter: RGB24 and RGBA both give 1, so one can be keyed on the other,
    // while RGB24 and BGRA give 1 and 2 and need the mask.
    if (NmColorFormatGroups::IsRgbGroup(format))
        return NmColorFormatGroups::IsBlueFirst(format) ? 2 : 1;
    // The offset keeps gray apart from the RGB values: JFIF gives 4 and BT601 gives 5, so two gray
    // images agree only when their sub-colour formats do.
    if (format == Gray)
        return 3 + image.GetAttributes().m_subColorFormat;
    return 0;
}
} // namespace

CmColorKeyOverlay::CmColorKeyOverlay(const CmImage& overlay, const SmOverlayParameters& parameters, uint8_t k0,
                                     uint8_t k1, uint8_t k2, uint8_t k3)
    : CmBaseOverlayTransformation(parameters)
    , m_overlay(overlay)
    , m_key{k0, k1, k2, k3}
{
    if (!m_overlay.IsValid())
        return;
    const color_format_t format = m_overlay.GetColorFormat();
    if (format != RGB32 && format != BGR32)
        return;
    // The fourth byte takes part in the comparison: the key takes the alpha the conversion writes.
    CmImageColorFormatConvert(format == RGB32 ? RGBA : BGRA, 0).Execute(m_overlay);
    // Has to follow the conversion, because the fourth byte has no meaning before it. The first
    // pixel stands for the whole picture.
    m_key[3] = m_overlay.Allocator().GetPlane(0).GetData()[3];
}

CmColorKeyOverlay::~CmColorKeyOverlay() = default;

CmColorKeyOverlay* CmColorKeyOverlay::Clone() const
{
    // Hands on the overlay after its conversion together with the adjusted key, so the constructor
    // finds RGBA or BGRA and leaves both as they are.
    return ReleaseClone(
        std::make_unique<CmColorKeyOverlay>(m_overlay, GetParameters(), m_key[0], m_key[1], m_key[2], m_key[3]));
}

bool CmColorKeyOverlay::KeysDirectly(const CmImage& image) const
{
    if (m_overlay.Allocator().GetNumberOfPlanes() >= 2 || image.Allocator().GetNumberOfPlanes() >= 2)
        return false;
    // Zero is refused first, since two formats without a meaning would otherwise compare equal.
    const uint32_t meaning = KeyMeaning(m_overlay);
    return meaning != 0 && meaning == KeyMeaning(image);
}

void CmColorKeyOverlay::UpdateScaledOverlay(const CmImage& target)
{
    if (IsOverlayMatching(target, m_overlay, m_scaledOverlay) &&
        m_scaledOverlay.GetColorFormat() == target.GetColorFormat())
        return;
    CmImage scaled = CreateScaledOverlay(target, m_overlay, 0);
    CmImageColorFormatConvert(target.GetColorFormat(), target.GetAttributes().m_subColorFormat, 0).Execute(scaled);
    const color_format_t format = scaled.GetColorFormat();
    // The fourth byte means nothing in these formats. Filling it with the key's own byte leaves
    // the four-byte comparison to be decided by the three colour bytes.
    if (format == RGB32 || format == BGR32)
        H::SetAlphaChannel(scaled.Allocator(), m_key[3]);
    if (scaled.GetWidth() == 0 || scaled.GetHeight() == 0)
        throw CmIntegrityError(QM_LOCATION, "Invalid image during overlay update", 1);
    // Stored last, so that a throw in the steps above keeps the earlier scaled overlay.
    m_scaledOverlay = scaled;
}

void CmColorKeyOverlay::UpdateMask(const CmImage& target)
{
    const color_format_t format = target.GetColorFormat();
    const bool subsampled = IsSubsampled(format);
    if (IsOverlayMatching(target, m_overlay, m_mask) &&
        ((!subsampled && m_mask.GetColorFormat() == Gray) || (subsampled && m_mask.GetColorFormat() == format)))
        return;

    // 255 where every plane of the overlay shows its key byte, then inverted: the visible pixels.
    CmImage mask;
    mask.AllocateWithDefaultAlignment(m_overlay.GetWidth(), m_overlay.GetHeight(), Gray);
    mask.CopyAttributes(m_overlay);
    // Must come after CopyAttributes, which would overwrite it. The conversion below asks for this
    // same value, so the mask keeps one sub-colour format throughout.
    mask.GetAttributes().m_subColorFormat = FullRange;
    const ImImageMemoryAllocation& overlay = m_overlay.Allocator();
    H::Compare(overlay.GetPlane(0), m_key[0], m_key[1], m_key[2], m_key[3], ippCmpEq,
               mask.Allocator().GetWriteablePlane(0));
    for (uint64_t i = 1; i < overlay.GetNumberOfPlanes(); ++i)
    {
        const ImImageMemoryAllocation::CmPlane& plane = overlay.GetPlane(i);
        CmImage equal;
        equal.AllocateWithDefaultAlignment(plane.GetWidth(), plane.GetHeight(), Gray);
        H::Compare(plane, m_key[i], 0, 0, 0, ippCmpEq, equal.Allocator().GetWriteablePlane(0));
        // Chroma planes can be smaller than the mask: for a 24 x 16 picture in 4:2:0 they are 12 x
        // 8, and their result is enlarged to 24 x 16 before the two are combined.
        if (equal.GetWidth() != mask.GetWidth() || equal.GetHeight() != mask.GetHeight())
        {
            CmImageResize resize(mask.GetWidth(), mask.GetHeight(), true, true);
            resize.AddFlags(TransformationPreferSpeed);
            resize.Execute(equal);
        }
        // A pixel stays 255 only if it matched in every plane so far: equal luma but different Cb
        // gives 255 & 0 = 0, which the inversion below turns into a visible 255.
        H::BitwiseAndPlaneContents(equal.Allocator().GetPlane(0), mask.Allocator().GetWriteablePlane(0));
    }
    H::BitwiseNotPlaneContents(mask.Allocator().GetWriteablePlane(0));
    mask = CreateScaledOverlay(target, mask, 0);

    if (subsampled)
    {
        // Each chroma sample shows the overlay when the luma sample at its scaled position does.
        CmImageColorFormatConvert(format, mask.GetAttributes().m_subColorFormat, 0).Execute(mask);
        ImImageMemoryAllocation& planes = mask.Allocator();
        uint64_t size = 0;
        H::CalculateResizeBufferSize(planes.GetPlane(0), planes.GetPlane(1), 1, IPPI_INTER_NN, false, size);
        // Nearest neighbour picks existing luma samples, so the chroma mask holds no blends of 0
        // and 255. The third plane has the same size and takes a copy.
        H::Resize(planes.GetPlane(0), planes.GetWriteablePlane(1), IPPI_INTER_NN, false, GetWorkBuffer(size));
        H::CopyPlaneContents(planes.GetPlane(1), planes.GetWriteablePlane(2));
    }
    if (mask.GetWidth() == 0 || mask.GetHeight() == 0)
        throw CmIntegrityError(QM_LOCATION, "Invalid image during overlay mask update", 1);
    m_mask = mask;
}

void CmColorKeyOverlay::Execute(CmImage& image)
{
    // Comes first because the region below is laid out from the scaled overlay.
    UpdateScaledOverlay(image);
    const bool direct = KeysDirectly(image);
    if (!direct)
        UpdateMask(image);
    CmOverlayRegion region(*this, m_scaledOverlay);
    CmStaticImageAllocator& target = region.GetWriteableRegion(image.Allocator());
    if (direct)
        H::ColorKeyOverlay(m_scaledOverlay.Allocator().GetPlane(0), m_key[0], m_key[1], m_key[2], m_key[3],
                           target.GetWriteablePlane(0));
    else
        H::CopyAllocatorMasked(m_scaledOverlay.Allocator(), m_mask.Allocator(), target);
}

void CmColorKeyOverlay::Execute(const CmImage& source, CmImage& destination)
{
    if (&source == &destination)
    {
        Execute(destination);
        return;
    }
    UpdateScaledOverlay(source);
    // An overlay as large as the source touches every pixel, so the result is written in one pass
    // from both pictures, without copying the source beforehand.
    if (KeysDirectly(source) && source.GetWidth() == m_scaledOverlay.GetWidth() &&
        source.GetHeight() == m_scaledOverlay.GetHeight())
    {
        destination.AllocateWithDefaultAlignment(source.GetWidth(), source.GetHeight(), source.GetColorFormat());
        H::ColorKeyOverlay(m_scaledOverlay.Allocator().GetPlane(0), m_key[0], m_key[1], m_key[2], m_key[3],
                           source.Allocator().GetPlane(0), destination.Allocator().GetWriteablePlane(0));
        destination.CopyAttributes(source);
        return;
    }
    UpdateMask(source);
    // The copy shares pixel memory until it is written to, so the source keeps its pixels. A
    // smaller picture uses the mask here even where its format could be keyed directly.
    destination = source;
    CmOverlayRegion region(*this, m_scaledOverlay);
    H::CopyAllocatorMasked(m_scaledOverlay.Allocator(), m_mask.Allocator(),
                           region.GetWriteableRegion(destination.Allocator()));
}
} // namespace NmMediaProcessing
