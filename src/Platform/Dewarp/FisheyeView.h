#pragma once

#include <cstdint>

// The geometry of the dewarping model. World directions: x right, y up, z ahead of a wall-mounted
// lens. A ceiling lens looks down (-y), a ground lens up (+y). Input-picture coordinates count
// pixels from the centre of the first one, output coordinates from its top-left corner.
namespace NmPlatform
{
struct SmDirection
{
    double x = 0.0;
    double y = 0.0;
    double z = 1.0;
};

// An equidistant fisheye: the distance from the circle's centre grows with the angle from the
// lens's axis, reaching the radius at half the lens's angle.
struct SmFisheyeLens
{
    double centreX = 0.0;
    double centreY = 0.0;
    double radius = 0.0;
    double halfAngle = 0.0; // radians
    uint32_t mount = 0;     // 0 wall, 1 ceiling, 2 ground

    // False when the direction lies outside the lens's angle.
    bool ToPicture(const SmDirection& direction, double& x, double& y) const;
    // False outside the image circle.
    bool FromPicture(double x, double y, SmDirection& direction) const;
};

// A rectilinear view of the lens's scene: pan turns it about the vertical, tilt raises it, zoom
// is its horizontal field of view; all in degrees. Tilt 0 looks at the horizon on a wall mount
// and along the lens's axis on a ceiling or ground mount, whose horizon lies at 90 and -90.
class CmFisheyeView
{
public:
    CmFisheyeView(const SmFisheyeLens& lens, double pan, double tilt, double zoom, double width, double height);

    // The direction seen at an output point.
    SmDirection Through(double x, double y) const;
    // The output point of a direction; false for one behind the view.
    bool Project(const SmDirection& direction, double& x, double& y) const;
    const SmFisheyeLens& Lens() const { return m_lens; }

    static SmDirection DirectionOf(double pan, double tilt, uint32_t mount);
    static void AnglesOf(const SmDirection& direction, uint32_t mount, double& pan, double& tilt);

private:
    SmFisheyeLens m_lens;
    double m_width;
    double m_height;
    double m_focal;
    SmDirection m_right;
    SmDirection m_up;
    SmDirection m_ahead;
};
} // namespace NmPlatform
