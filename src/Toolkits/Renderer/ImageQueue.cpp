/*
 * Holds what the queues for the different modes have in common: scaling, masking and zooming a
 * decoded surface, moving it to the display adapter, and dropping images that are overdue. A
 * derived queue passes each surface through PrepareForDisplay, then CopyToDevice, and appends the
 * result to the image list, from which its GetImage takes the due one with the help of DropDue.
 * Changed parameters go to the display transformer and, under a separate lock, to the snapshot
 * transformer. Reset empties the shared state and then calls OnReset so that the derived queue can
 * rebuild its own.
 */
#include "Toolkits/Renderer/ImageQueue.h"

#include "MediaProcessing/Video/GenericVideo/LuidHelpers.h"
#include "MediaProcessing/Video/HardwareInformation/DX11Information.h"
#include "Primitives/Thread/CriticalSectionScope.h"

#include <cmath>

namespace NmToolkit
{
using NmMediaProcessing::CmDxSurface;
using NmMediaProcessing::SmDxTargetSize;
using NmMediaProcessing::SmVideoDecoderSettings;
using NmThread::CmCriticalSectionScope;
using NmTimeStamp::CmTimeSpan;

namespace
{
// Compares field by field. A parameter left out here would be ignored when it alone changes,
// because UpdateRenderingParameters stores nothing when this returns true.
bool SameParameters(const CmImageQueue::parameters_t& a, const CmImageQueue::parameters_t& b)
{
    return a.deinterlacingMode == b.deinterlacingMode && a.privacyMask == b.privacyMask &&
           a.decodingMode == b.decodingMode && a.decoderOption == b.decoderOption &&
           a.keepAspectRatio == b.keepAspectRatio && a.windowWidth == b.windowWidth &&
           a.windowHeight == b.windowHeight && a.bufferLength == b.bufferLength &&
           a.liveAdaptiveStreaming == b.liveAdaptiveStreaming &&
           a.recordedAdaptiveStreaming == b.recordedAdaptiveStreaming;
}

int32_t Even(int32_t value)
{
    return value % 2 != 0 ? value + 1 : value;
}

// The size a picture of `display` pixels is scaled to for the window.
SmDxTargetSize TargetFor(const SmDxTargetSize& display, bool squarePixels, const CmImageQueue::parameters_t& parameters)
{
    // Both sides serve as divisors below, directly or through the ratio, so an empty picture gets
    // a fixed size instead.
    if (display.m_width == 0 || display.m_height == 0)
        return {100, 100};
    // A negative window side means no scaling: the picture keeps its display size.
    if (parameters.windowWidth < 0 || parameters.windowHeight < 0)
        return display;
    // Used when either window side is 0.
    SmDxTargetSize target{256, 256};
    if (parameters.windowWidth != 0 && parameters.windowHeight != 0)
        target = {parameters.windowWidth, parameters.windowHeight};
    target = {Even(target.m_width), Even(target.m_height)};
    if (parameters.keepAspectRatio)
    {
        // Fits the picture inside the window by shrinking one side. A 2048 x 1536 picture (1.33)
        // in a 1920 x 1080 window (1.78) keeps the height 1080 and gets the width 1440. In a
        // window narrower than the picture the width stays and the height shrinks.
        const double picture = static_cast<double>(display.m_width) / display.m_height;
        const double window = static_cast<double>(target.m_width) / target.m_height;
        if (window > picture)
            target.m_width = static_cast<int32_t>(target.m_height * picture + 0.5);
        else
            target.m_height = static_cast<int32_t>(target.m_width / picture + 0.5);
        // The computed side can be odd again: a 1920 x 1080 picture in a 500 x 500 window gets the
        // height 281, rounded up to 282.
        target = {Even(target.m_width), Even(target.m_height)};
    }
    // Square pixels are never enlarged; other pictures are stretched to square pixels anyway.
    if (squarePixels && int64_t{target.m_width} * target.m_height > int64_t{display.m_width} * display.m_height)
        target = display;
    return target;
}
} // namespace

CmImageQueue::CmImageQueue(const parameters_t& parameters, uint32_t tag, std::shared_ptr<CmDigitalZoomController> zoom)
    : m_parameters(parameters)
    , m_displayTransformer(parameters.deinterlacingMode, parameters.privacyMask)
    , m_zoom(std::move(zoom))
    , m_tag(tag)
    , m_snapshotTransformer(parameters.deinterlacingMode, parameters.privacyMask)
{
    // The controller is shared and may outlive this queue, so the destructor has to take the
    // registration back.
    if (m_zoom)
        m_zoom->AddObserver(this);
}

CmImageQueue::~CmImageQueue()
{
    if (m_zoom)
        m_zoom->RemoveObserver(this);
}

bool CmImageQueue::UpdateRenderingParameters(const parameters_t& parameters)
{
    if (SameParameters(parameters, m_parameters))
    {
        m_refresh = false;
        return false;
    }
    m_parameters = parameters;
    m_displayTransformer.SetPrivacyMaskOption(parameters.privacyMask);
    m_displayTransformer.SetDeinterlacingMode(parameters.deinterlacingMode);
    {
        // TransformSnapshot may be running on the caller's thread; the lock keeps both settings
        // from changing in the middle of its work.
        CmCriticalSectionScope guard(m_snapshotLock, true);
        m_snapshotTransformer.SetPrivacyMaskOption(parameters.privacyMask);
        m_snapshotTransformer.SetDeinterlacingMode(parameters.deinterlacingMode);
    }
    m_refresh = true;
    return true;
}

void CmImageQueue::SetClock(std::shared_ptr<ImFlexibleClock> clock)
{
    m_clock = std::move(clock);
}

void CmImageQueue::Reset()
{
    // The decoder and the copy pool go with their surfaces, beside no snapshot.
    CmCriticalSectionScope gpu(m_gpuLock, true);
    CmCriticalSectionScope guard(m_queueLock, true);
    m_copyPool.reset();
    m_refresh = true;
    m_decoderState = NothingDecoded;
    m_failureShown = false;
    m_images.clear();
    // Runs with both locks held and after the list is emptied, so an override must not wait for a
    // thread that needs either lock.
    OnReset();
}

void CmImageQueue::AddObserver(ImImageQueueObserver* observer)
{
    m_observers.insert(observer);
}

void CmImageQueue::SetDigitalZoomController(std::shared_ptr<CmDigitalZoomController> zoom)
{
    // Unregisters from the old controller before the pointer is replaced; afterwards it could no
    // longer be reached from here.
    if (m_zoom)
        m_zoom->RemoveObserver(this);
    m_zoom = std::move(zoom);
    if (m_zoom)
        m_zoom->AddObserver(this);
    UpdateRenderingParameters(parameters_t(m_parameters));
}

void CmImageQueue::PrepareForDisplay(std::shared_ptr<CmDxSurface>& surface)
{
    if (m_zoom)
    {
        // With a controller the window size goes to ApplyZoom, not into the transformer's target
        // size, and observers learn whether a zoom was applied.
        m_displayTransformer.Transform(surface);
        NotifyQueueState(m_zoom->ApplyZoom(surface, m_parameters.windowWidth, m_parameters.windowHeight));
        return;
    }
    const SmDxTargetSize display = NmMediaProcessing::CmDxNormalTransformers::AspectCorrectedSize(surface);
    // The scale factor is read here to tell square pixels, so this has to come before it is set to
    // 1.0 below.
    m_displayTransformer.SetTargetSize(TargetFor(display, surface->FirstScaleFactor() == 1.0, m_parameters));
    surface->SetDisplaySize({display.m_width, display.m_height});
    surface->SetFirstScaleFactor(1.0);
    const CmDxSurface* input = surface.get();
    m_displayTransformer.Transform(surface);
    // A transformed picture is shown at its own extent, with square pixels: that is the extent it
    // reports, not the one it took over from its input.
    if (surface.get() != input)
    {
        const auto size = surface->Size();
        surface->SetDisplaySize({static_cast<int32_t>(size.m_width), static_cast<int32_t>(size.m_height)});
    }
}

std::shared_ptr<CmDxSurface> CmImageQueue::CopyToDevice(const std::shared_ptr<CmDxSurface>& surface, bool anyFormat)
{
    const NmHardwareInformation::SmDX11DeviceInfo* device = surface->DeviceInfoPointer();
    auto* information = NmHardwareInformation::CmDX11Information::Instance();
    // A surface without a device has nothing to copy; it is drawn as it is.
    if (device == nullptr || NmMediaProcessing::LuidEquals(device->m_description.AdapterLuid,
                                                           information->GetAdapterIdWithMostDisplaysAttached()))
    {
        surface->Flush();
        return surface;
    }
    // Created on the first surface that comes from another adapter. Reset drops the pool, so the
    // next such surface looks up the display adapter's device afresh.
    if (!m_copyPool)
    {
        m_copyDevice = information->CreateDeviceWithMostDisplaysAttached();
        m_copyFactory = std::make_shared<NmMediaProcessing::CmDxSurfaceFactory>(m_copyDevice);
        m_copyPool = NmMediaProcessing::CmDxSurfacePool::Create(m_copyFactory);
    }
    return m_copyPool->CopyToDevice(surface, anyFormat);
}

bool CmImageQueue::DropDue(int64_t time, bool forward)
{
    const auto due = [time, forward](const CmImageDetails& image)
    {
        const int64_t at = image.m_surface->TimeStamp().GetMilliseconds();
        return forward ? at <= time : at > time;
    };
    if (m_images.empty() || !due(m_images.front()))
        return false;
    // Looks one image ahead, so the latest due image is kept. Forward at time 150 with images at
    // 100, 140 and 180, the one at 100 goes and 140 stays in front. In reverse at time 130 with
    // 180, 140 and 100, the one at 180 goes and 140 stays.
    while (m_images.size() > 1 && due(m_images[1]))
        m_images.pop_front();
    return true;
}

CmTimeSpan CmImageQueue::GetQueuedSpan(bool skipFirst, double speed)
{
    // Enqueue in the live queue calls this with the lock already held, which works because the
    // lock is re-entrant.
    CmCriticalSectionScope guard(m_queueLock, true);
    const size_t skip = skipFirst ? 1 : 0;
    if (m_images.size() <= skip)
        return {};
    const auto selected = m_images[skip].m_surface->TimeStamp();
    const auto last = m_images.back().m_surface->TimeStamp();
    // The order of subtraction follows the playback direction, so the span is positive both ways.
    // Forward images at 0, 40, 80 and 120 give 120, or 80 with the first one skipped.
    return speed >= 0 ? last - selected : selected - last;
}

int32_t CmImageQueue::GetQueueDirection()
{
    CmCriticalSectionScope guard(m_queueLock, true);
    if (m_images.size() < 2)
        return 0;
    return m_images.back().m_surface->TimeStamp() > m_images.front().m_surface->TimeStamp() ? 1 : -1;
}

// Returns a reference to the one member object, which the next call overwrites.
const SmVideoDecoderSettings& CmImageQueue::BuildDecoderSettings()
{
    m_decoderSettings.m_decoderImplementation = ImplementationFor(m_parameters.decodingMode);
    m_decoderSettings.m_threadCount = static_cast<int32_t>(m_parameters.decoderOption);
    m_decoderSettings.m_lowLatency = IsLiveDecoding();
    m_decoderSettings.m_option2 = 1;
    m_decoderSettings.m_outputOption = 3;
    if (!m_zoom && AllowsDecoderScaling() && m_parameters.windowWidth >= 0 && m_parameters.windowHeight >= 0)
    {
        // The window size reaches the decoder only without a digital zoom, when the queue allows
        // scaling and neither side is negative. Otherwise both limits are -1. The sides are
        // rounded up to even, as in TargetFor.
        m_decoderSettings.m_maxHeight = Even(m_parameters.windowHeight);
        m_decoderSettings.m_maxWidth = Even(m_parameters.windowWidth);
    }
    else
        m_decoderSettings.m_maxHeight = m_decoderSettings.m_maxWidth = -1;
    return m_decoderSettings;
}

uint32_t CmImageQueue::ImplementationFor(uint32_t decodingMode)
{
    static constexpr uint32_t Implementations[] = {7, 2, 3, 0, 1};
    // The mode is an index into the table: mode 1 gives 2 and mode 4 gives 1. A mode of 5 or more
    // lies outside it and gives 0.
    return decodingMode < std::size(Implementations) ? Implementations[decodingMode] : 0;
}

SmVideoDecoderSettings CmImageQueue::SnapshotDecoderSettings()
{
    SmVideoDecoderSettings settings;
    settings.m_lowLatency = true;
    settings.m_threadCount = -1;
    settings.m_option2 = 1;
    return settings;
}

// Takes the implementation the decoder reports, not the one asked for: 4 and 6 do not occur in the
// table of ImplementationFor.
uint32_t CmImageQueue::MapDecoderKind(uint32_t decoderImplementation)
{
    switch (decoderImplementation)
    {
    case 4: return CmImageDetails::DecodedByIntel;
    case 6: return CmImageDetails::DecodedByNvidia;
    default: return CmImageDetails::DecodedOtherwise;
    }
}

void CmImageQueue::TransformSnapshot(std::shared_ptr<CmDxSurface>& surface, const ImPrivacyMaskProperty* mask)
{
    // Setting the mask and transforming share one lock, so the picture is drawn with the mask
    // passed in the same call.
    CmCriticalSectionScope guard(m_snapshotLock, true);
    m_snapshotTransformer.SetPrivacyMask(mask);
    m_snapshotTransformer.Transform(surface);
}

std::shared_ptr<CmDxSurface> CmImageQueue::BlankSurface()
{
    return std::make_shared<CmDxSurface>(2, 2);
}

// Can run on two threads: the live queue reports an overflow both when it appends and when it
// takes an image, so observers must cope with that.
void CmImageQueue::NotifyOverflow(uint32_t count)
{
    for (ImImageQueueObserver* observer : m_observers)
        observer->OnRenderQueueOverflow(count);
}

void CmImageQueue::NotifyUnderflow()
{
    for (ImImageQueueObserver* observer : m_observers)
        observer->OnRenderQueueUnderflow();
}

void CmImageQueue::NotifySize(uint32_t size)
{
    for (ImImageQueueObserver* observer : m_observers)
        observer->OnRenderQueueSize(size);
}

void CmImageQueue::NotifyQueueState(bool zoomApplied)
{
    for (ImImageQueueObserver* observer : m_observers)
        observer->ReportQueueState(zoomApplied);
}

void CmImageQueue::NotifyFrameStatistics(bool keyFrame, uint32_t size, const NmTimeStamp::CmTimeStamp& time)
{
    for (ImImageQueueObserver* observer : m_observers)
        observer->OnFrameStatistics(keyFrame, size, time);
}

void CmImageQueue::NotifyGpuInformation(const std::string& name, const std::string& pciLocation)
{
    for (ImImageQueueObserver* observer : m_observers)
        observer->OnGpuInformation(name, pciLocation);
}
} // namespace NmToolkit
