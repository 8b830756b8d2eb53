/*
 * Lets a test see when a pool really deletes a surface. The factory hands its one log to each
 * surface it makes, and the surface's destructor writes its own address there, so a test can
 * compare count and order with addresses it noted while it held the surfaces. Log and factory are
 * shared by pointer, because a pool and its surfaces can outlive the test's own handles.
 */
#pragma once

#include "MediaProcessing/Video/DxSurface/DxSurfaceFactory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

// A factory whose surfaces report their destruction, for the pool tests: which surfaces went, in
// which order, and on which thread, whether or not a pool worker deleted them.
namespace NmMediaProcessing::NmDxSurfacePoolTest
{
class CmDestructionLog
{
public:
    // The address serves as an identity only: the object behind it is already being destroyed, so
    // it must not be dereferenced.
    void Add(const CmDxSurface* surface)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_destroyed.push_back(surface);
        m_changed.notify_all();
    }
    // Waits in real time for the workers (10 s at most, only as a guard against a hang).
    bool WaitForCount(size_t count)
    {
        std::unique_lock<std::mutex> guard(m_lock);
        // The predicate is checked before the first wait, so a count reached earlier returns at
        // once.
        return m_changed.wait_for(guard, std::chrono::seconds(10), [&] { return m_destroyed.size() >= count; });
    }
    std::vector<const CmDxSurface*> Destroyed()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_destroyed;
    }
    size_t Count()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_destroyed.size();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<const CmDxSurface*> m_destroyed;
};

class CmLoggedSurface final : public CmDxSurface
{
public:
    CmLoggedSurface(uint64_t width, uint64_t height, uint32_t dxgiFormat, uint32_t subColorFormat,
                    std::shared_ptr<NmHardwareInformation::SmDX11DeviceInfo> device, uint32_t kind,
                    std::shared_ptr<CmDestructionLog> log, bool background)
        : CmDxSurface(width, height, dxgiFormat, subColorFormat, std::move(device), kind)
        , m_log(std::move(log))
        , m_background(background)
    {
    }
    // Runs before the base destructor, so a logged surface may still be releasing what the base
    // holds.
    ~CmLoggedSurface() override { m_log->Add(this); }
    bool CanReleaseInBackground() const override { return m_background; }

private:
    std::shared_ptr<CmDestructionLog> m_log;
    bool m_background;
};

class CmLoggingFactory final : public CmDxSurfaceFactory
{
public:
    CmLoggingFactory(std::shared_ptr<NmHardwareInformation::SmDX11DeviceInfo> device,
                     std::shared_ptr<CmDestructionLog> log, bool background)
        : CmDxSurfaceFactory(std::move(device))
        , m_log(std::move(log))
        , m_background(background)
    {
    }

    CmDxSurface* CreateSurface(uint64_t width, uint64_t height, uint32_t dxgiFormat, uint32_t subColorFormat,
                               uint32_t kind) override
    {
        // Counted before construction, so a creation that throws is counted too.
        ++m_created;
        return new CmLoggedSurface(width, height, dxgiFormat, subColorFormat, m_device, kind, m_log, m_background);
    }

    std::atomic<uint32_t> m_created{0};

private:
    std::shared_ptr<CmDestructionLog> m_log;
    bool m_background;
};
} // namespace NmMediaProcessing::NmDxSurfacePoolTest
