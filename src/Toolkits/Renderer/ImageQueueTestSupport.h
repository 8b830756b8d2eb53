#pragma once

#include "MediaProcessing/Video/HardwareInformation/DX11Information.h"
#include "Platform/Direct3D11/D3D11Faults.h"
#include "Platform/Direct3D11/Direct3D11TestSupport.h"
#include "Toolkits/Renderer/ImageQueue.h"
#include "Toolkits/Renderer/ImageQueueObserver.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

// What the image queues' tests share: the machine they run on and an observer that writes down
// what it is told.
namespace NmToolkit::NmImageQueueTest
{
// A display adapter with one output, and a second adapter without, as a machine that decodes on
// one GPU and shows on another has. The process's adapter register enumerates them anew.
inline void UseTwoAdapters()
{
    NmPlatform::CmD3D11Faults::InjectAdapters({NmPlatform::NmD3D11Test::Adapter(u"Display", 0x1414, 7, 1),
                                               NmPlatform::NmD3D11Test::Adapter(u"Decoder", 0x1414, 9, 0)});
    NmHardwareInformation::CmDX11Information::Instance()->RequestFactoryRecreation();
    NmHardwareInformation::CmDX11Information::Instance()->RefreshAdapters();
}

// Runs `source` on this thread as the source renderer's while another thread takes images as the
// composite renderer does and a third takes snapshots as the caller does; how many images were
// taken. `source` must leave an image due: the threads stop only once the composite renderer's
// has taken one, however late the machine lets it run.
inline int ShareBetweenThreads(CmImageQueue& queue, const std::function<void()>& source)
{
    std::atomic<bool> done{false};
    std::atomic<int> shown{0};
    std::thread composite(
        [&]
        {
            CmImageDetails image;
            while (!done)
                if (queue.GetImage(image))
                {
                    ++shown;
                    shown.notify_all();
                }
        });
    std::thread caller(
        [&]
        {
            std::shared_ptr<NmMediaProcessing::CmDxSurface> surface;
            while (!done)
                queue.GetCurrentSurface(surface);
        });
    source();
    shown.wait(0);
    done = true;
    composite.join();
    caller.join();
    return shown;
}

// Each notification as one line of text, in order.
class CmRecordingObserver : public ImImageQueueObserver
{
public:
    void OnRenderQueueOverflow(uint32_t count) override { Add("overflow " + std::to_string(count)); }
    void OnRenderQueueUnderflow() override { Add("underflow"); }
    void OnRenderQueueSize(uint32_t size) override { Add("size " + std::to_string(size)); }
    void ReportQueueState(bool zoomApplied) override { Add(zoomApplied ? "zoom" : "no zoom"); }
    void OnFrameStatistics(bool keyFrame, uint32_t, const NmTimeStamp::CmTimeStamp&) override
    {
        Add(keyFrame ? "key frame" : "frame");
    }
    // The name is the machine's; only that one came is kept.
    void OnGpuInformation(const std::string&, const std::string&) override { Add("gpu"); }

    std::vector<std::string> Take()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return std::move(m_events);
    }

private:
    void Add(std::string event)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_events.push_back(std::move(event));
    }

    std::mutex m_lock;
    std::vector<std::string> m_events;
};
} // namespace NmToolkit::NmImageQueueTest
