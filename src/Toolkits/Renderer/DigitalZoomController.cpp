/*
 * Holds one dewarping transformation and lets callers steer its view while pictures are drawn
 * through it. Steering calls change the position under the transformation lock and raise a flag;
 * ApplyZoom dewarps a picture with the position then set, and NotifyObservers takes the flag down,
 * so several changes between two calls reach an observer as one. Until ApplyZoom has switched the
 * controller to active, SetState only keeps its text, which ApplyZoom then applies and clears.
 * GetState and ReadState share one text form and the classic locale, so a text does not depend on
 * the decimal point of the process's locale.
 */
#include "Toolkits/Renderer/DigitalZoomController.h"

#include "Primitives/Common/GenericError.h"
#include "Primitives/Thread/CriticalSectionScope.h"
#include "Primitives/Xerces/XmlDocumentWrapper.h"
#include "Primitives/Xerces/XmlWrapper.h"
#include "Toolkits/Framework/Core/PanoramicLensReader.h"
#include "Toolkits/Framework/Core/ToolkitErrors.h"

#include <algorithm>
#include <cmath>
#include <list>
#include <locale>
#include <sstream>

namespace NmToolkit
{
namespace
{
using NmMediaProcessing::CmImmerVisionTransformation;
using NmThread::CmCriticalSectionScope;

constexpr double HomeZoom = 0.75;
// Added to or taken from the square root of the zoom, so twenty steps span the whole range from 0
// to 1.
constexpr double ZoomStep = 0.05;

// The values of a state text for a camera of `mount`; false for a text that is not valid.
bool ReadState(const std::string& text, uint32_t mount, std::list<double>& values)
{
    if (text.empty())
        return false;
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    int32_t version = 0;
    // A text that ends right after the version leaves the stream at its end and is refused here;
    // the mount below is checked alike.
    if (!(in >> version) || in.eof() || version != 1)
        return false;
    int32_t cameraMount = 0;
    if (!(in >> cameraMount) || in.eof() || cameraMount != static_cast<int32_t>(mount))
        return false;
    uint64_t count = 0;
    // The end of the text is allowed here, so "1 0 0" is valid and gives no values.
    if (!(in >> count))
        return false;
    // Read one by one: the count is the text's word, not a size to allocate.
    for (uint64_t i = 0; i < count; ++i)
    {
        double value = 0.0;
        // The end is checked before each read, not after, so the last value may close the text. "1
        // 0 3 1 2" fails at its third value, with two already in `values`; the result must be
        // checked before the list is used.
        if (in.eof() || !(in >> value))
            return false;
        values.push_back(value);
    }
    return true;
}

std::unique_ptr<CmImmerVisionTransformation> ReadLens(const std::string& configurationXml)
{
    if (configurationXml.empty())
        throw CmInvalidArgumentError<1>("configurationXML", "", "Configuration is empty");
    const auto document = NmXerces::CmXmlWrapper().LoadXml(configurationXml);
    std::string error;
    auto transformation = CreatePanoramicTransformation(*document, false, error);
    // Null both when no transformation was made and when it is of another type; either way the
    // reader's error text goes into the exception.
    auto* immerVision = dynamic_cast<CmImmerVisionTransformation*>(transformation.get());
    if (immerVision == nullptr)
        throw CmInvalidArgumentError<1>("configurationXML", configurationXml, error);
    // Given up only once the cast has succeeded; at the throw above, `transformation` still frees
    // the object.
    transformation.release();
    return std::unique_ptr<CmImmerVisionTransformation>(immerVision);
}
} // namespace

CmDigitalZoomController::CmDigitalZoomController(const std::string& configurationXml)
    : m_transformation(ReadLens(configurationXml))
{
    m_transformation->SetNormalizedZoom(HomeZoom);
}

CmDigitalZoomController::~CmDigitalZoomController() = default;

// Used for writing and for checking a text, so both sides of the mapping must change together or a
// controller would refuse its own texts.
uint32_t CmDigitalZoomController::StateMount() const
{
    // The dewarping counts 0 wall, 1 ceiling; stored texts count as lens configurations do.
    switch (m_transformation->GetCameraMount())
    {
    case 0: return 1;
    case 1: return 0;
    default: return 2;
    }
}

void CmDigitalZoomController::ApplyStateLocked(const std::string& state)
{
    std::list<double> values;
    // A refused text leaves the view as it was. The number of values is not checked here but left
    // to SetPosition.
    if (ReadState(state, StateMount(), values))
        m_transformation->SetPosition(values);
}

void CmDigitalZoomController::SetState(const std::string& state)
{
    // The kept text is not parsed yet: GetState gives it back word for word, and ApplyZoom finds
    // out whether it is valid.
    if (!m_active)
    {
        CmCriticalSectionScope text(m_textLock, true);
        m_storedState = state;
        return;
    }
    {
        CmCriticalSectionScope scope(m_transformationLock, true);
        ApplyStateLocked(state);
    }
    // Raised for a refused text too, as ApplyStateLocked does not report whether it moved the
    // view.
    SetChanged();
}

std::string CmDigitalZoomController::GetState()
{
    if (!m_active)
    {
        CmCriticalSectionScope text(m_textLock, true);
        return m_storedState;
    }
    CmCriticalSectionScope scope(m_transformationLock, true);
    std::list<double> values;
    m_transformation->GetPosition(values);
    std::ostringstream out;
    out.imbue(std::locale::classic());
    // The stream's default of six digits would shift the view when a text is read back.
    out.precision(15);
    out << 1 << ' ' << StateMount() << ' ' << values.size();
    for (const double value : values)
        out << ' ' << value;
    return out.str();
}

void CmDigitalZoomController::CenterOnLocked(double x, double y)
{
    m_transformation->MoveToPoint(x, y);
    SetChanged();
}

void CmDigitalZoomController::CenterOn(double x, double y)
{
    if (!m_active)
        return;
    CmCriticalSectionScope scope(m_transformationLock, true);
    CenterOnLocked(x, y);
}

void CmDigitalZoomController::ZoomToRectangle(double left, double top, double right, double bottom)
{
    if (!m_active)
        return;
    CmCriticalSectionScope scope(m_transformationLock, true);
    // The sides are passed as left, right, top, bottom, not in the order of this method's own
    // parameters.
    m_transformation->ZoomToRectangle(left, right, top, bottom, false);
    SetChanged();
}

void CmDigitalZoomController::Move(int32_t direction)
{
    if (!m_active || direction < 0 || direction > 10)
        return;
    CmCriticalSectionScope scope(m_transformationLock, true);
    // Read under the lock because ApplyZoom writes the ratio under it. At 640 x 480 the step is
    // 0.1 / (4 / 3) = 0.075, so direction 0 centres on (0.5, 0.425).
    const double step = 0.1 / m_aspectRatio;
    switch (direction)
    {
    case 0: CenterOnLocked(0.5, 0.5 - step); break;
    case 1: CenterOnLocked(0.6, 0.5 - step); break;
    case 2: CenterOnLocked(0.6, 0.5); break;
    case 3: CenterOnLocked(0.6, 0.5 + step); break;
    case 4: CenterOnLocked(0.5, 0.5 + step); break;
    case 5: CenterOnLocked(0.4, 0.5 + step); break;
    case 6: CenterOnLocked(0.4, 0.5); break;
    case 7: CenterOnLocked(0.4, 0.5 - step); break;
    case 8:
        m_transformation->SetNormalizedZoom(HomeZoom);
        SetChanged();
        break;
    default:
    {
        // The steps work on the square root so that they feel even from close up to wide.
        double pan = 0.0, tilt = 0.0, zoom = 0.0;
        m_transformation->GetNormalizedPosition(pan, tilt, zoom);
        // Zooming in from 0.81 takes the root from 0.9 to 0.85 and the zoom to 0.7225.
        const double root = std::sqrt(zoom) + (direction == 9 ? -ZoomStep : ZoomStep);
        // Without the lower limit, zooming in at 0 would give a root of -0.05, whose square of
        // 0.0025 would zoom out again.
        const double clamped = std::clamp(root, 0.0, 1.0);
        m_transformation->SetNormalizedPosition(pan, tilt, clamped * clamped);
        SetChanged();
    }
    }
}

double CmDigitalZoomController::GetZoomFactor()
{
    CmCriticalSectionScope scope(m_transformationLock, true);
    double pan = 0.0, tilt = 0.0, zoom = 0.0;
    m_transformation->GetNormalizedPosition(pan, tilt, zoom);
    return 0.1 + 0.9 * zoom;
}

void CmDigitalZoomController::MapPoint(double x, double y, double& viewX, double& viewY)
{
    CmCriticalSectionScope scope(m_transformationLock, true);
    m_transformation->ConvertPoint(x, y, viewX, viewY);
}

ImDigitalZoomController::point_list_t CmDigitalZoomController::MapPoints(const point_list_t& points)
{
    // Sized beforehand so that MapPoint writes straight into the pair with the same index.
    point_list_t mapped(points.size());
    for (size_t i = 0; i < points.size(); ++i)
        MapPoint(points[i].first, points[i].second, mapped[i].first, mapped[i].second);
    return mapped;
}

void CmDigitalZoomController::AddObserver(ImDigitalZoomObserver* observer)
{
    CmCriticalSectionScope scope(m_observerLock, true);
    m_observers.insert(observer);
}

void CmDigitalZoomController::RemoveObserver(ImDigitalZoomObserver* observer)
{
    CmCriticalSectionScope scope(m_observerLock, true);
    m_observers.erase(observer);
}

void CmDigitalZoomController::NotifyObservers()
{
    // Taken down before the observers are called, so a change made during the calls is kept for
    // the next one.
    if (!m_changed.exchange(false))
        return;
    std::set<ImDigitalZoomObserver*> observers;
    {
        CmCriticalSectionScope scope(m_observerLock, true);
        observers = m_observers;
    }
    for (ImDigitalZoomObserver* observer : observers)
        observer->OnDigitalZoomChanged();
}

bool CmDigitalZoomController::ApplyZoom(std::shared_ptr<NmMediaProcessing::CmDxSurface>& surface, int32_t width,
                                        int32_t height)
{
    if (width == 0 || height == 0 || surface == nullptr)
        return false;
    // A window side of -1 stands for the picture's own size; the dewarping takes sizes unsigned.
    const auto allocated = surface->Size();
    const uint32_t outputWidth = width < 0 ? allocated.m_width : static_cast<uint32_t>(width);
    const uint32_t outputHeight = height < 0 ? allocated.m_height : static_cast<uint32_t>(height);
    CmCriticalSectionScope scope(m_transformationLock, true);
    try
    {
        m_transformation->SetFlipOutput(false);
        m_transformation->SetOutputSize(outputWidth, outputHeight);
        {
            CmCriticalSectionScope text(m_textLock, true);
            if (!m_active)
            {
                // No change is flagged, since the picture being drawn already shows this view. The
                // block runs again on the first picture after a failure.
                ApplyStateLocked(m_storedState);
                m_storedState.clear();
                m_active = true;
            }
        }
        // Zero only when the surface itself reports no height; the old ratio then stays and the
        // division is avoided.
        if (outputHeight != 0)
            m_aspectRatio = static_cast<double>(outputWidth) / static_cast<double>(outputHeight);
        m_transformation->TransformSurface(surface);
        return true;
    }
    catch (const NmError::CmIntegrityError&)
    {
        // Steering is ignored from here on and SetState keeps its text again. The change flag
        // stays, so a move made before the failure is still told.
        m_active = false;
        return false;
    }
}
} // namespace NmToolkit
