/*
 * Converts fisheye picture points to world directions and back, and directions to points of a flat
 * view and back. The lens works in its own frame, where the angle from the axis alone sets the
 * distance from the circle's centre. The view works with right, up and ahead vectors fixed at
 * construction. Dewarping chains Through into ToPicture; finding a position chains FromPicture
 * into AnglesOf.
 */
#include "Platform/Dewarp/FisheyeView.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace NmPlatform
{
namespace
{
constexpr double Radians = std::numbers::pi / 180.0;

// Tilt counts from the lens's axis on a ceiling or ground mount, from the horizon on a wall.
double TiltOfHorizon(uint32_t mount)
{
    return mount == 1 ? 90.0 : mount == 2 ? -90.0 : 0.0;
}

double Elevation(double tilt, uint32_t mount)
{
    // Ceiling tilt 0 gives -90, straight down, and tilt 90 gives 0, the horizon.
    return tilt - TiltOfHorizon(mount);
}

// World to the lens's frame: x right and y down in the picture, z along the axis.
SmDirection ToLens(const SmDirection& d, uint32_t mount)
{
    if (mount == 1)
        return {d.x, -d.z, -d.y};
    if (mount == 2)
        return {d.x, d.z, d.y};
    return {d.x, -d.y, d.z};
}

SmDirection FromLens(const SmDirection& l, uint32_t mount)
{
    // Each mapping is its own inverse, so the formulas equal those in ToLens; change both
    // together.
    if (mount == 1)
        return {l.x, -l.z, -l.y};
    if (mount == 2)
        return {l.x, l.z, l.y};
    return {l.x, -l.y, l.z};
}

double Dot(const SmDirection& a, const SmDirection& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
} // namespace

bool SmFisheyeLens::ToPicture(const SmDirection& direction, double& x, double& y) const
{
    const SmDirection l = ToLens(direction, mount);
    const double off = std::hypot(l.x, l.y);
    // atan2 keeps angles past 90 degrees right, where l.z is negative, and needs no unit vector.
    const double angle = std::atan2(off, l.z);
    const double distance = radius * angle / halfAngle;
    x = centreX + (off > 0.0 ? distance * l.x / off : 0.0);
    y = centreY + (off > 0.0 ? distance * l.y / off : 0.0);
    // x and y are written even when this is false, and the mesh uses them.
    return angle <= halfAngle;
}

bool SmFisheyeLens::FromPicture(double x, double y, SmDirection& direction) const
{
    const double dx = x - centreX;
    const double dy = y - centreY;
    const double distance = std::hypot(dx, dy);
    if (distance > radius || radius <= 0.0)
        return false;
    const double angle = distance / radius * halfAngle;
    // Scales the pixel offset to length sin(angle), so the direction has length 1; the centre has
    // no bearing and would divide by zero.
    const double s = distance > 0.0 ? std::sin(angle) / distance : 0.0;
    direction = FromLens({dx * s, dy * s, std::cos(angle)}, mount);
    return true;
}

CmFisheyeView::CmFisheyeView(const SmFisheyeLens& lens, double pan, double tilt, double zoom, double width,
                             double height)
    : m_lens(lens)
    , m_width(width)
    , m_height(height)
    , m_focal(width / 2.0 / std::tan(zoom * Radians / 2.0))
{
    const double p = pan * Radians;
    const double e = Elevation(tilt, lens.mount) * Radians;
    // Right and up come from the angles, not from a cross product with the vertical, so they stay
    // defined when looking straight down: at pan 0, up is then +z.
    m_right = {std::cos(p), 0.0, -std::sin(p)};
    m_up = {-std::sin(e) * std::sin(p), std::cos(e), -std::sin(e) * std::cos(p)};
    m_ahead = DirectionOf(pan, tilt, lens.mount);
}

SmDirection CmFisheyeView::Through(double x, double y) const
{
    // The result is not of unit length; its part along m_ahead is 1.
    const double a = (x - m_width / 2.0) / m_focal;
    const double b = (m_height / 2.0 - y) / m_focal;
    return {m_right.x * a + m_up.x * b + m_ahead.x, m_right.y * a + m_up.y * b + m_ahead.y,
            m_right.z * a + m_up.z * b + m_ahead.z};
}

bool CmFisheyeView::Project(const SmDirection& direction, double& x, double& y) const
{
    const double ahead = Dot(direction, m_ahead);
    // On or behind the view's plane the division would blow up or mirror the point; x and y stay
    // untouched.
    if (ahead <= 1e-9)
        return false;
    x = m_width / 2.0 + m_focal * Dot(direction, m_right) / ahead;
    y = m_height / 2.0 - m_focal * Dot(direction, m_up) / ahead;
    return true;
}

SmDirection CmFisheyeView::DirectionOf(double pan, double tilt, uint32_t mount)
{
    const double p = pan * Radians;
    const double e = Elevation(tilt, mount) * Radians;
    return {std::cos(e) * std::sin(p), std::sin(e), std::cos(e) * std::cos(p)};
}

void CmFisheyeView::AnglesOf(const SmDirection& direction, uint32_t mount, double& pan, double& tilt)
{
    const double length = std::sqrt(Dot(direction, direction));
    // Rounding can push the ratio just past 1, where asin gives NaN.
    const double e = std::asin(std::clamp(direction.y / length, -1.0, 1.0));
    pan = std::atan2(direction.x, direction.z) / Radians;
    tilt = e / Radians + TiltOfHorizon(mount);
}
} // namespace NmPlatform
