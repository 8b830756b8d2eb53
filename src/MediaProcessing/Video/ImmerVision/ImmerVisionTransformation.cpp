/*
 * Converts view positions between the 0 to 1 scale and the degrees of the camera mount, and hands
 * the remaining work to a dewarper that holds the view state. The kind picks the dewarper's class
 * once, in the constructor, and TransformSurface depends on that choice for its cast. Construction
 * centres views 1 to 4, whereas the position setters and getters here work on view 1. Zoom is an
 * angle, so the upper limit is the widest view.
 */
#include "MediaProcessing/Video/ImmerVision/ImmerVisionTransformation.h"

#include "MediaProcessing/Video/ImmerVision/ImmerVisionDirectX11.h"
#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"

#include <algorithm>
#include <iterator>

namespace NmMediaProcessing
{
namespace
{
// Angles in degrees, held as start and extent so that a normalised value maps by one
// multiplication and one addition.
struct SmMountRanges
{
    double panMinimum;
    double panRange;
    double tiltMinimum;
    double tiltRange;
};

// The pan and tilt ranges of the mounts 0 wall, 1 ceiling and 2 ground; none for other values.
const SmMountRanges* RangesOf(uint32_t mount)
{
    // Indexed by mount. The ceiling tilts from 0 to 90 and centres on 45; the ground tilts from
    // -90 to 0 and centres on -45.
    static const SmMountRanges ranges[] = {
        {-90.0, 180.0, -90.0, 180.0}, {-180.0, 360.0, 0.0, 90.0}, {-180.0, 360.0, -90.0, 90.0}};
    // The mount is unsigned, so one comparison catches all values outside the table. Callers have
    // to handle null.
    return mount < std::size(ranges) ? &ranges[mount] : nullptr;
}
} // namespace

// The public constructors end here. A null field of view leaves the dewarper's own value in place;
// the pointer is read during construction and not kept, so the address of a caller's parameter
// will do.
CmImmerVisionTransformation::CmImmerVisionTransformation(uint32_t viewType, uint32_t cameraMount,
                                                         const std::string& lens, uint32_t kind,
                                                         const float* fieldOfView)
    : m_kind(kind)
{
    // Any other kind value selects the CPU dewarper.
    if (kind == Direct3D11)
        m_dewarper = std::make_unique<CmImmerVisionDirectX11>();
    else
        m_dewarper = std::make_unique<CmImmerVision>();
    m_dewarper->SetLensRPL(lens);
    m_dewarper->SetViewType(viewType);
    m_dewarper->SetCameraMount(cameraMount);
    if (fieldOfView != nullptr)
        m_dewarper->SetFieldOfView(*fieldOfView);
    // Comes after the mount is set, because the centre is computed from the mount's ranges.
    CentreViews();
}

CmImmerVisionTransformation::CmImmerVisionTransformation(uint32_t viewType, uint32_t cameraMount,
                                                         const std::string& lens, uint32_t kind)
    : CmImmerVisionTransformation(viewType, cameraMount, lens, kind, nullptr)
{
}

CmImmerVisionTransformation::CmImmerVisionTransformation(uint32_t viewType, uint32_t cameraMount,
                                                         const std::string& lens, uint32_t kind, float fieldOfView)
    : CmImmerVisionTransformation(viewType, cameraMount, lens, kind, &fieldOfView)
{
}

CmImmerVisionTransformation::CmImmerVisionTransformation(uint32_t viewType, uint32_t cameraMount, uint32_t kind)
    : CmImmerVisionTransformation(viewType, cameraMount, CmImmerVision::DefaultLens, kind, nullptr)
{
}

CmImmerVisionTransformation::~CmImmerVisionTransformation() = default;

void CmImmerVisionTransformation::CentreViews()
{
    const SmMountRanges* ranges = RangesOf(m_dewarper->GetCameraMount());
    // For the ceiling this gives pan -180 + 360 / 2 = 0 and, below, tilt 0 + 90 / 2 = 45. A mount
    // without ranges is centred on 0, 0.
    const double pan = ranges != nullptr ? ranges->panMinimum + ranges->panRange / 2.0 : 0.0;
    const double tilt = ranges != nullptr ? ranges->tiltMinimum + ranges->tiltRange / 2.0 : 0.0;
    float minimum = 0.0f, maximum = 0.0f;
    m_dewarper->GetZoomLimits(minimum, maximum);
    for (int view = 1; view <= 4; ++view)
        m_dewarper->SetPosition(static_cast<float>(pan), static_cast<float>(tilt), maximum, view);
}

void CmImmerVisionTransformation::Execute(const CmImage& source, CmImage& destination)
{
    m_dewarper->Transform(source, destination);
}

CmImmerVisionTransformation* CmImmerVisionTransformation::Clone() const
{
    // Takes the mount from the dewarper and not from GetCameraMount(), which would turn an unknown
    // mount 7 into 1 and so centre the clone on the ceiling's tilt of 45 instead of 0.
    return ReleaseClone(
        std::make_unique<CmImmerVisionTransformation>(m_dewarper->GetViewType(), m_dewarper->GetCameraMount(),
                                                      m_dewarper->GetLensRPL(), m_kind, m_dewarper->GetFieldOfView()));
}

uint32_t CmImmerVisionTransformation::GetCameraMount() const
{
    // Unknown mounts are reported as 1, but their angles do not use the ceiling's ranges, since
    // RangesOf looks at the unchanged value.
    const uint32_t mount = m_dewarper->GetCameraMount();
    return mount <= 2 ? mount : 1;
}

void CmImmerVisionTransformation::MoveToPoint(double x, double y)
{
    m_dewarper->MoveToPoint(x, y);
}

void CmImmerVisionTransformation::SetNormalizedPosition(double pan, double tilt, double zoom)
{
    // Clamping keeps the angles inside the mount's ranges: a pan of 1.5 counts as 1 and gives -180
    // + 360 = 180 on the ground mount.
    pan = std::clamp(pan, 0.0, 1.0);
    tilt = std::clamp(tilt, 0.0, 1.0);
    zoom = std::clamp(zoom, 0.0, 1.0);
    float minimum = 0.0f, maximum = 0.0f;
    m_dewarper->GetZoomLimits(minimum, maximum);
    const SmMountRanges* ranges = RangesOf(m_dewarper->GetCameraMount());
    // Without ranges the pan and tilt arguments have no effect and both angles become 0; the zoom
    // still applies.
    const double p = ranges != nullptr ? ranges->panMinimum + pan * ranges->panRange : 0.0;
    const double t = ranges != nullptr ? ranges->tiltMinimum + tilt * ranges->tiltRange : 0.0;
    // With limits of 6 and 180 a zoom of 0.25 gives 6 + 0.25 * 174 = 49.5.
    m_dewarper->SetPosition(static_cast<float>(p), static_cast<float>(t),
                            static_cast<float>(minimum + zoom * (maximum - minimum)), 1);
}

void CmImmerVisionTransformation::GetNormalizedPosition(double& pan, double& tilt, double& zoom) const
{
    float p = 0.0f, t = 0.0f, z = 0.0f, minimum = 0.0f, maximum = 0.0f;
    m_dewarper->GetPosition(p, t, z, 1);
    m_dewarper->GetZoomLimits(minimum, maximum);
    // For a mount without ranges pan and tilt are not written, so they keep what the caller put
    // there.
    if (const SmMountRanges* ranges = RangesOf(m_dewarper->GetCameraMount()))
    {
        // Inverse of SetNormalizedPosition, without clamping: pan -45 on the wall gives (-45 + 90)
        // / 180 = 0.25.
        pan = (p - ranges->panMinimum) / ranges->panRange;
        tilt = (t - ranges->tiltMinimum) / ranges->tiltRange;
    }
    zoom = (z - minimum) / (maximum - minimum);
}

void CmImmerVisionTransformation::GetPosition(std::list<double>& position) const
{
    float pan = 0.0f, tilt = 0.0f, zoom = 0.0f;
    m_dewarper->GetPosition(pan, tilt, zoom, 1);
    position = {pan, tilt, zoom};
}

void CmImmerVisionTransformation::SetPosition(const std::list<double>& position)
{
    // A list of another length is ignored without an error. The order is pan, tilt, zoom, as
    // GetPosition returns it.
    if (position.size() != 3)
        return;
    auto value = position.begin();
    const auto pan = static_cast<float>(*value++);
    const auto tilt = static_cast<float>(*value++);
    m_dewarper->SetPosition(pan, tilt, static_cast<float>(*value), 1);
}

void CmImmerVisionTransformation::SetNormalizedZoom(double zoom)
{
    // Also recentres the view: 0.5 is the middle of the pan and tilt ranges, so an earlier
    // position is given up.
    SetNormalizedPosition(0.5, 0.5, zoom);
}

void CmImmerVisionTransformation::ConvertPoint(double x, double y, double& convertedX, double& convertedY)
{
    m_dewarper->ConvertPoint(x, y, convertedX, convertedY);
}

void CmImmerVisionTransformation::SetFlipOutput(bool flip)
{
    m_dewarper->SetFlipOutput(flip);
}

void CmImmerVisionTransformation::SetOutputSize(uint64_t width, uint64_t height)
{
    m_dewarper->SetOutputSize(width, height);
}

void CmImmerVisionTransformation::Prepare(const CmImage& source)
{
    // Both images just fill the parameters and are dropped on return; what stays is the set-up
    // inside the dewarper.
    CmImage work;
    CmImage destination;
    m_dewarper->InitializeTransform(source, work, destination, true);
}

void CmImmerVisionTransformation::ZoomToRectangle(double left, double right, double top, double bottom, bool fromInput)
{
    m_dewarper->ZoomToRectangle(left, right, top, bottom, fromInput);
}

void CmImmerVisionTransformation::TransformSurface(std::shared_ptr<CmDxSurface>& surface)
{
    // Guards the cast below, which is valid because the constructor makes a CmImmerVisionDirectX11
    // for exactly this kind. It runs before the surface is touched.
    if (m_kind != Direct3D11)
        throw NmError::CmIntegrityError(QM_LOCATION, "Surfaces are dewarped only by the Direct3D 11 kind", 2);
    static_cast<CmImmerVisionDirectX11&>(*m_dewarper).Transform(surface);
}
} // namespace NmMediaProcessing
