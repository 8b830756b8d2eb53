#pragma once

#include "MediaProcessing/Video/DxSurface/DxSurface.h"
#include "MediaProcessing/Video/ImmerVision/ImmerVisionTransformation.h"
#include "Primitives/Thread/CriticalSection.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace NmToolkit
{
// Told by a digital zoom controller that its view has changed, so that a picture that does not
// move on by itself (paused, replayed) is drawn again. Called on the source renderer's thread.
class ImDigitalZoomObserver
{
public:
    virtual void OnDigitalZoomChanged() = 0;

protected:
    ~ImDigitalZoomObserver() = default;
};

// The dewarped pan, tilt and zoom view of a fisheye camera, as the caller steers it. View points
// are fractions of the dewarped view, (0, 0) top left and (0.5, 0.5) its centre; picture points
// fractions of the camera picture. Until the first picture has been zoomed the view cannot be
// moved: moves do nothing and a state text is kept for that picture. Safe from any thread.
class ImDigitalZoomController
{
public:
    using point_list_t = std::vector<std::pair<double, double>>;

    // The view a text of GetState describes; a text that does not fit this camera is ignored.
    virtual void SetState(const std::string& state) = 0;
    // "1 <camera mount> <count> <values>": version 1; the mount as the lens configuration
    // counts it (0 ceiling, 1 wall, 2 ground); the view position (pan, tilt, zoom).
    virtual std::string GetState() = 0;
    virtual void CenterOn(double x, double y) = 0;
    virtual void ZoomToRectangle(double left, double top, double right, double bottom) = 0;
    // 0 up, then clockwise to 7 up and left, each by a tenth of the view; 8 home; 9 zoom in and
    // 10 zoom out. Other directions do nothing.
    virtual void Move(int32_t direction) = 0;
    // 0.1 for the narrowest view to 1.0 for the widest.
    virtual double GetZoomFactor() = 0;
    // Where a picture point shows in the view.
    virtual void MapPoint(double x, double y, double& viewX, double& viewY) = 0;
    virtual point_list_t MapPoints(const point_list_t& points) = 0;

protected:
    // Held and destroyed through shared pointers to the controller itself.
    ~ImDigitalZoomController() = default;
};

// The digital zoom of one source renderer: owns the dewarping of the lens and applies the view to
// every picture the renderer prepares. Every call into the dewarping holds the transformation
// lock, so a move never overlaps a picture being dewarped; the text lock, taken after it, guards
// the kept state text and the switch to active. The observers have a lock of their own and are
// told outside it, so an observer may come or go while others are told.
class CmDigitalZoomController final : public ImDigitalZoomController
{
public:
    // The "panoramiclens" element at the root of `configurationXml`. An empty text, or one that
    // names no usable ImmerVision lens, throws CmInvalidArgumentError<1> ("configurationXML").
    explicit CmDigitalZoomController(const std::string& configurationXml);
    CmDigitalZoomController(const CmDigitalZoomController&) = delete;
    CmDigitalZoomController& operator=(const CmDigitalZoomController&) = delete;
    ~CmDigitalZoomController();

    void SetState(const std::string& state) override;
    std::string GetState() override;
    void CenterOn(double x, double y) override;
    void ZoomToRectangle(double left, double top, double right, double bottom) override;
    void Move(int32_t direction) override;
    double GetZoomFactor() override;
    void MapPoint(double x, double y, double& viewX, double& viewY) override;
    point_list_t MapPoints(const point_list_t& points) override;

    // Registering one twice keeps one entry; removing an absent one does nothing.
    void AddObserver(ImDigitalZoomObserver* observer);
    void RemoveObserver(ImDigitalZoomObserver* observer);
    // Replaces the surface by the dewarped view at width x height (a negative side: the
    // surface's own); true when it was dewarped. A side of 0 or no surface changes nothing. A
    // failure of the dewarping makes the controller inactive until the next success and gives
    // false; other errors pass.
    bool ApplyZoom(std::shared_ptr<NmMediaProcessing::CmDxSurface>& surface, int32_t width, int32_t height);
    // Tells every observer once when the view changed since the last call.
    void NotifyObservers();

private:
    // Under the transformation lock.
    void CenterOnLocked(double x, double y);
    void ApplyStateLocked(const std::string& state);
    uint32_t StateMount() const;
    void SetChanged() { m_changed.exchange(true); }

    std::string m_storedState;
    NmThread::CmCriticalSection m_transformationLock{"digital zoom transformation"};
    NmThread::CmCriticalSection m_textLock{"digital zoom state"};
    std::atomic<bool> m_changed{false};
    NmThread::CmCriticalSection m_observerLock{"digital zoom observers"};
    std::set<ImDigitalZoomObserver*> m_observers;
    std::unique_ptr<NmMediaProcessing::CmImmerVisionTransformation> m_transformation;
    double m_aspectRatio = 1.0;
    std::atomic<bool> m_active{false};
};
} // namespace NmToolkit
