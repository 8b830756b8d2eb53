#include "MediaProcessing/Image/BaseOverlayTransformation.h"

#include "MediaProcessing/Image/ImageCrop.h"
#include "MediaProcessing/Image/ImageResize.h"
#include "MediaProcessing/Image/NormalizeImageOrientation.h"
#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"

#include <algorithm>
#include <cstdint>
#include <tuple>
#include <utility>

namespace NmMediaProcessing
{
using NmError::CmIntegrityError;

namespace
{
constexpr double kTwoTo64 = 18446744073709551616.0;

// Half-up rounding of a size; what is not a positive number becomes 0 and what does not fit the
// largest value, so that absurd factors reach the resize's range check instead of wrapping.
uint64_t RoundSize(double value)
{
    value += 0.5;
    if (!(value >= 1.0))
        return 0;
    if (value >= kTwoTo64)
        return UINT64_MAX;
    return static_cast<uint64_t>(value);
}

// A position left of the target (or not a number) becomes the largest value: the crop refuses it.
uint64_t TruncatePosition(double value)
{
    if (!(value >= 0.0) || value >= kTwoTo64)
        return UINT64_MAX;
    return static_cast<uint64_t>(value);
}

bool IsTurned(const SmImageOrientation& orientation)
{
    SmImageOrientation normal = orientation;
    normal.Normalize();
    return normal.m_quarterTurns % 2 == 1;
}

enum class EmSide
{
    Start, // left or top
    Centre,
    End, // right or bottom
};

EmSide Opposite(EmSide side)
{
    return side == EmSide::Start ? EmSide::End : side == EmSide::End ? EmSide::Start : EmSide::Centre;
}

// The alignment of the shown picture translated to the stored pixels of an image with this
// orientation.
std::pair<EmSide, EmSide> StoredAlignment(uint32_t flags, SmImageOrientation orientation)
{
    orientation.Normalize();
    EmSide horizontal = (flags & AlignLeft) != 0    ? EmSide::Start
                        : (flags & AlignRight) != 0 ? EmSide::End
                                                    : EmSide::Centre;
    EmSide vertical = (flags & AlignTop) != 0      ? EmSide::Start
                      : (flags & AlignBottom) != 0 ? EmSide::End
                                                   : EmSide::Centre;
    if (orientation.m_mirrored)
        horizontal = Opposite(horizontal);
    if (orientation.m_flipped)
        vertical = Opposite(vertical);
    if (orientation.m_quarterTurns % 2 == 1)
        // The shown left edge is the stored top, the shown top the stored right.
        std::tie(horizontal, vertical) = std::make_pair(Opposite(vertical), horizontal);
    return {horizontal, vertical};
}

uint64_t Offset(EmSide side, uint64_t size, uint64_t room)
{
    if (size >= room)
        return 0;
    return side == EmSide::Start ? 0 : side == EmSide::Centre ? (room - size) / 2 : room - size;
}
} // namespace

CmBaseOverlayTransformation::CmBaseOverlayTransformation(const SmOverlayParameters& parameters)
    : m_parameters(parameters)
{
    const uint32_t flags = parameters.m_flags;
    if ((flags & Scale) != 0 && !(parameters.m_scalingFactor > 0.0))
        throw CmIntegrityError(QM_LOCATION, "Scaling factor must be positive if scaling is enabled", 2);
    if ((flags & AlignLeft) != 0 && (flags & AlignRight) != 0)
        throw CmIntegrityError(QM_LOCATION, "Overlay cannot be both left- and right-aligned", 2);
    if ((flags & AlignTop) != 0 && (flags & AlignBottom) != 0)
        throw CmIntegrityError(QM_LOCATION, "Overlay cannot be both top- and bottom-aligned", 2);
    if (parameters.m_horizontalPosition == -1.0 && parameters.m_verticalPosition == -1.0)
        return;
    if ((flags & AlignLeft) == 0 || (flags & AlignTop) == 0)
        throw CmIntegrityError(QM_LOCATION, "Exact positioning of overlay requires top and left flags to be set", 2);
    if ((flags & Scale) != 0)
        throw CmIntegrityError(QM_LOCATION, "Exact positioned overlays cannot be scaled", 2);
}

CmBaseOverlayTransformation::~CmBaseOverlayTransformation() = default;

void CmBaseOverlayTransformation::GetActualOverlaySize(const CmImage& target, const CmImage& overlay, bool clip,
                                                       uint64_t& width, uint64_t& height) const
{
    double w = static_cast<double>(overlay.GetWidth());
    double h = static_cast<double>(overlay.GetHeight());
    double r = overlay.GetAttributes().m_pixelAspectFactor1;
    SmImageOrientation turns = overlay.GetAttributes().m_orientation;
    turns.Rotate(target.GetAttributes().m_orientation.m_quarterTurns);
    if (turns.m_quarterTurns % 2 == 1)
    {
        std::swap(w, h);
        r = 1.0 / r;
    }
    const uint64_t targetWidth = target.GetWidth();
    const uint64_t targetHeight = target.GetHeight();
    if (targetWidth == 0 || targetHeight == 0 || w == 0.0 || h == 0.0)
        throw CmIntegrityError(QM_LOCATION, "Invalid image for overlay", 2);
    const double tw = static_cast<double>(targetWidth);
    const double th = static_cast<double>(targetHeight);
    const double s = m_parameters.m_scalingFactor;
    const uint32_t flags = m_parameters.m_flags;

    if ((flags & IgnoreAspectRatio) != 0)
    {
        width = RoundSize((flags & Scale) != 0 ? tw * s : w);
        height = RoundSize((flags & Scale) != 0 ? th * s : h);
    }
    else
    {
        r /= target.GetAttributes().m_pixelAspectFactor1;
        if ((flags & Scale) != 0)
        {
            // Fit by width when the overlay's shown shape is wider than the target's: compare
            // the aspect ratios w * r / h and tw / th, multiplied out.
            if (w * r * th > h * tw)
            {
                width = RoundSize(s * tw);
                height = RoundSize(tw * h * s / (w * r));
            }
            else
            {
                width = RoundSize(th * w * s * r / h);
                height = RoundSize(th * s);
            }
        }
        else if (r > 1.0)
        {
            width = RoundSize(w * r);
            height = RoundSize(h);
        }
        else
        {
            width = RoundSize(w);
            height = RoundSize(h / r);
        }
    }

    if (clip)
    {
        uint64_t widthLimit = targetWidth;
        uint64_t heightLimit = targetHeight;
        if (m_parameters.m_horizontalPosition != -1.0)
        {
            // The positions belong to the shown picture: on a quarter-turned target its
            // vertical position limits the stored width.
            double px = m_parameters.m_horizontalPosition;
            double py = m_parameters.m_verticalPosition;
            if (IsTurned(target.GetAttributes().m_orientation))
                std::swap(px, py);
            widthLimit = std::min(targetWidth, RoundSize((1.0 - px) * tw));
            heightLimit = std::min(targetHeight, RoundSize((1.0 - py) * th));
        }
        width = std::min(width, widthLimit);
        height = std::min(height, heightLimit);
    }
    width = std::max<uint64_t>(width, 1);
    height = std::max<uint64_t>(height, 1);
}

CmImage CmBaseOverlayTransformation::CreateScaledOverlay(const CmImage& target, const CmImage& overlay,
                                                         uint32_t mode) const
{
    CmImage turned;
    CmNormalizeImageOrientation(target.GetAttributes().m_orientation).Execute(overlay, turned);

    uint64_t width = 0;
    uint64_t height = 0;
    GetActualOverlaySize(target, turned, false, width, height);
    CmImageResize resize(width, height, false, true);
    if (mode == 0)
        resize.AddFlags(TransformationPreferSpeed);
    else if (mode == 2)
        resize.AddFlags(TransformationPreferQuality);
    CmImage result;
    resize.Execute(turned, result);

    uint64_t clippedWidth = 0;
    uint64_t clippedHeight = 0;
    GetActualOverlaySize(target, turned, true, clippedWidth, clippedHeight);
    if (clippedWidth != result.GetWidth() || clippedHeight != result.GetHeight())
    {
        // An overlay too large for the image keeps the part towards its alignment.
        const auto [horizontal, vertical] = StoredAlignment(m_parameters.m_flags, result.GetAttributes().m_orientation);
        CmImageCrop(Offset(horizontal, clippedWidth, result.GetWidth()),
                    Offset(vertical, clippedHeight, result.GetHeight()), clippedWidth, clippedHeight)
            .Execute(result);
    }
    result.GetAttributes().m_pixelAspectFactor1 = target.GetAttributes().m_pixelAspectFactor1;
    return result;
}

bool CmBaseOverlayTransformation::IsOverlayMatching(const CmImage& target, const CmImage& overlay,
                                                    const CmImage& prepared) const
{
    if (target.GetAttributes().m_interlacing != Progressive)
        throw CmIntegrityError(QM_LOCATION, "Overlays cannot be placed on interlaced images", 2);
    if (!prepared.IsValid() || prepared.GetAttributes().m_orientation != target.GetAttributes().m_orientation)
        return false;
    uint64_t width = 0;
    uint64_t height = 0;
    GetActualOverlaySize(target, overlay, true, width, height);
    if (width != prepared.GetWidth() || height != prepared.GetHeight() || width == 0 || height == 0)
        return false;
    if ((m_parameters.m_flags & IgnoreAspectRatio) != 0)
        return true;
    // The prepared copy survives a change of the target's pixel aspect worth less than one pixel
    // in width and in height.
    const double a = target.GetAttributes().m_pixelAspectFactor1;
    const double b = prepared.GetAttributes().m_pixelAspectFactor1;
    const double w = static_cast<double>(width);
    const double h = static_cast<double>(height);
    if (a > b)
    {
        if (w > 1.0 && a > w * b / (w - 1.0))
            return false;
        if (a > (h + 1.0) * b / h)
            return false;
    }
    else
    {
        if (w * b / (w + 1.0) > a)
            return false;
        if ((h - 1.0) * b / h > a)
            return false;
    }
    return true;
}

void CmBaseOverlayTransformation::GetOverlayPosition(uint64_t targetWidth, uint64_t targetHeight,
                                                     const CmImage& prepared, uint64_t& x, uint64_t& y) const
{
    const uint64_t width = prepared.GetWidth();
    const uint64_t height = prepared.GetHeight();
    SmImageOrientation orientation = prepared.GetAttributes().m_orientation;
    orientation.Normalize();
    if (m_parameters.m_horizontalPosition == -1.0 && m_parameters.m_verticalPosition == -1.0)
    {
        const auto [horizontal, vertical] = StoredAlignment(m_parameters.m_flags, orientation);
        x = Offset(horizontal, width, targetWidth);
        y = Offset(vertical, height, targetHeight);
        return;
    }
    const double tw = static_cast<double>(targetWidth);
    const double th = static_cast<double>(targetHeight);
    const bool turned = orientation.m_quarterTurns % 2 == 1;
    // The overlay's extent along the shown picture's width and height, as fractions of it; on a
    // quarter-turned image the shown width runs along the stored height.
    const double shownWidth = turned ? static_cast<double>(height) / th : static_cast<double>(width) / tw;
    const double shownHeight = turned ? static_cast<double>(width) / tw : static_cast<double>(height) / th;
    double px = m_parameters.m_horizontalPosition;
    double py = m_parameters.m_verticalPosition;
    double ax = 1e-12;
    double ay = 1e-12;
    if (orientation.m_flipped)
    {
        py = std::max(0.0, 1.0 - py - shownHeight);
        ay = 0.5;
    }
    if (orientation.m_mirrored)
    {
        px = std::max(0.0, 1.0 - px - shownWidth);
        ax = 0.5;
    }
    if (turned)
    {
        // The shown top edge is the stored right edge, the shown left edge the stored top.
        std::tie(px, py) = std::make_pair(std::max(0.0, 1.0 - py - shownHeight), px);
        ax = 0.5;
        ay = 0.5;
    }
    x = TruncatePosition(tw * px + ax);
    y = TruncatePosition(th * py + ay);
}
} // namespace NmMediaProcessing
