/*
 * Keeps a rectangle as four integer fractions and maps it onto the stored pixels of an image. The
 * setters compare opposite sides by cross multiplication, so no rounding can let them change
 * places. Rounding to pixels happens late, in the rectangle calculation, which then applies the
 * image's orientation.
 */
#include "MediaProcessing/Utilities/MotionDetection/SimpleImageRegion.h"

#include "MediaProcessing/Image/Image.h"
#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"

#include <utility>

namespace NmMediaProcessing
{
namespace
{
// Bounds ranges and sizes alike: the square of this value plus half a range still fits in 64 bits.
constexpr uint64_t MaxRange = 0xFFFFFFFFu;

// a <= b as fractions; the ranges' bound keeps the cross products within 64 bits.
bool NotAfter(const CmSimpleImageRegion::CmPosition& a, const CmSimpleImageRegion::CmPosition& b)
{
    return a.GetPosition() * b.GetRange() <= b.GetPosition() * a.GetRange();
}
} // namespace

CmSimpleImageRegion::CmPosition::CmPosition(uint64_t position, uint64_t range)
    : m_position(position)
    , m_range(range)
{
    // Tested before the position, so a range of 0 reports code 2 whatever the position. Later
    // divisions by the range rely on it.
    if (range == 0 || range > MaxRange)
        throw NmError::CmIntegrityError(QM_LOCATION, "Invalid range for position", 2);
    if (position > range)
        throw NmError::CmIntegrityError(QM_LOCATION, "Position cannot exceed range", 3);
}

uint64_t CmSimpleImageRegion::CmPosition::ToInteger(uint64_t size) const
{
    if (size < 1 || size > MaxRange)
        throw NmError::CmIntegrityError(QM_LOCATION, "Invalid range for conversion", 2);
    // Adding half the range before the integer division rounds to nearest: 1/2 of 5 is (5 + 1) / 2
    // = 3. As position <= range, the result never exceeds `size`.
    return (m_position * size + m_range / 2) / m_range;
}

CmSimpleImageRegion::CmPosition CmSimpleImageRegion::CmPosition::Complement() const
{
    return CmPosition(m_range - m_position, m_range);
}

CmSimpleImageRegion::CmSimpleImageRegion()
    : m_top(0, 1)
    , m_bottom(1, 1)
    , m_left(0, 1)
    , m_right(1, 1)
{
}

void CmSimpleImageRegion::SetTop(const CmPosition& top)
{
    if (!NotAfter(top, m_bottom))
        throw NmError::CmIntegrityError(QM_LOCATION, "The top position must not be below the bottom position", 2);
    m_top = top;
}

void CmSimpleImageRegion::SetBottom(const CmPosition& bottom)
{
    if (!NotAfter(m_top, bottom))
        throw NmError::CmIntegrityError(QM_LOCATION, "The bottom position must not be above the top position", 2);
    m_bottom = bottom;
}

void CmSimpleImageRegion::SetLeft(const CmPosition& left)
{
    if (!NotAfter(left, m_right))
        throw NmError::CmIntegrityError(QM_LOCATION, "The left position must not be to the right of the right position",
                                        2);
    m_left = left;
}

void CmSimpleImageRegion::SetRight(const CmPosition& right)
{
    if (!NotAfter(m_left, right))
        throw NmError::CmIntegrityError(QM_LOCATION, "The right position must not be to the left of the left position",
                                        2);
    m_right = right;
}

double CmSimpleImageRegion::GetRelativeArea() const
{
    // Works on the fractions, not on rounded pixels: a height of 1/3 counts as 0.333 here, though
    // on 10 rows it covers 3. The order of the sides keeps it from being negative.
    return (m_bottom.ToDouble() - m_top.ToDouble()) * (m_right.ToDouble() - m_left.ToDouble());
}

CmSimpleImageRegion::SmPixelRectangle CmSimpleImageRegion::GetPixelRectangle(const CmImage& image) const
{
    const uint64_t width = image.GetWidth();
    const uint64_t height = image.GetHeight();
    SmImageOrientation orientation = image.GetAttributes().m_orientation;
    // The code below only tells zero quarter turns from any other count, so it relies on half
    // turns having become a flip plus a mirror.
    orientation.Normalize();
    SmPixelRectangle r;
    bool flipped = orientation.m_flipped;
    bool mirrored = orientation.m_mirrored;
    if (orientation.m_quarterTurns == 0)
        r = {m_left.ToInteger(width), m_right.ToInteger(width), m_top.ToInteger(height), m_bottom.ToInteger(height)};
    else
    {
        // The upright view's rows are the stored columns, read from the right.
        r = {m_bottom.Complement().ToInteger(width), m_top.Complement().ToInteger(width), m_left.ToInteger(height),
             m_right.ToInteger(height)};
        // Flip and mirror refer to the upright view. After a quarter turn its vertical axis is the
        // stored horizontal one, so an upright flip becomes a stored mirror.
        std::swap(flipped, mirrored);
    }
    // Reflecting the rounded rectangle keeps its size, and exchanging the two ends keeps top <=
    // bottom.
    if (flipped)
        r = {r.left, r.right, height - r.bottom, height - r.top};
    if (mirrored)
        r = {width - r.right, width - r.left, r.top, r.bottom};
    return r;
}
} // namespace NmMediaProcessing
