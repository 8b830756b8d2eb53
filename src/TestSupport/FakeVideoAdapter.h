/*
 * Answers the adapter interface from two sources: a description fixed at construction, and state
 * the test changes through the setters while other code may be reading. The description is const
 * and read without a lock; the load, decoder maker and pool are guarded by one mutex, and the
 * flags and counters are atomic. The two counters let a test see how often the load was read and a
 * decoder was asked for.
 */
#pragma once

#include "MediaProcessing/Video/VideoAdapters/VideoAdapter.h"
#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace NmTestSupport
{
// A video adapter whose identity, loads and monitors a test sets, for the logic that places
// streams on adapters. Vendors and load classes follow the adapters' own rules: the vendor comes
// from a DXGI vendor id (an id outside the table throws "GPU Vendor not supported"), a load is in
// a class by the two thresholds. It hands out the decoders its decoder maker makes and the pool a
// test gives it (null without them), and creates no device. Safe from any thread.
class CmFakeVideoAdapter : public NmMediaProcessing::ImVideoAdapter
{
public:
    // The factories below fill this by position, so a field that is added or moved changes what
    // their lists mean.
    struct SmDescription
    {
        std::string name;
        NmMediaProcessing::LUID luid;
        uint32_t vendorId = 0x10DE;
        bool hardware = true;
        bool integrated = false;
        bool isDefault = false;
        // The lowest load that counts as fully loaded; `overloaded` is the lowest that counts as
        // overloaded. With 90 and 95, 90 to 94 is the class between.
        uint32_t fullyLoaded = 90;
        uint32_t overloaded = 95;
        // A count, not a mask: HasMonitor accepts the numbers 1 up to this one.
        uint64_t monitors = 0;
        // The codec ids CanDecode says yes to; GetDecoder does not consult them.
        std::set<uint32_t> codecs = {1, 10, 14, 15};
    };

    // The later members read m_description, not the parameter, which has been moved from by then.
    // This relies on m_description being declared first.
    explicit CmFakeVideoAdapter(SmDescription description)
        : m_description(std::move(description))
        , m_isDefault(m_description.isDefault)
        , m_monitors(m_description.monitors)
    {
    }

    // The kinds the manager makes, with their default thresholds.
    static std::shared_ptr<CmFakeVideoAdapter> Software(uint32_t luid)
    {
        // The one kind here that is not hardware; its thresholds are 70 and 80, and the vendor id
        // maps to microsoft.
        return std::make_shared<CmFakeVideoAdapter>(SmDescription{
            "Software", {luid, 0}, 0x1414, false, false, false, 70, 80, 0, {1, 4, 5, 6, 7, 9, 10, 11, 14, 15, 128}});
    }
    static std::shared_ptr<CmFakeVideoAdapter> Nvidia(uint32_t luid, bool isDefault = false)
    {
        return std::make_shared<CmFakeVideoAdapter>(SmDescription{
            "NVIDIA " + std::to_string(luid), {luid, 0}, 0x10DE, true, false, isDefault, 90, 95, 0, {1, 10, 14, 15}});
    }
    static std::shared_ptr<CmFakeVideoAdapter> Intel(uint32_t luid, bool isDefault = false)
    {
        return std::make_shared<CmFakeVideoAdapter>(SmDescription{
            "Intel " + std::to_string(luid), {luid, 0}, 0x8086, true, true, isDefault, 90, 95, 0, {10, 14}});
    }
    // Thresholds 0: every load is overloaded; it decodes nothing.
    static std::shared_ptr<CmFakeVideoAdapter> RenderOnly(uint32_t luid, uint32_t vendorId)
    {
        // The vendor id is not checked here; one that is not in GetVendor's table throws only when
        // GetVendor is called.
        return std::make_shared<CmFakeVideoAdapter>(
            SmDescription{"Render " + std::to_string(luid), {luid, 0}, vendorId, true, false, false, 0, 0, 0, {}});
    }

    void SetLoad(const NmMediaProcessing::SmAdapterLoad& load)
    {
        std::lock_guard guard(m_lock);
        m_load = load;
    }
    // Sets the first three values of the load and puts 0 in the fourth, replacing the whole load
    // at once under the lock.
    void SetLoad(uint32_t decoder, uint32_t renderer = 0, uint32_t dedicatedMemory = 0)
    {
        SetLoad({decoder, renderer, dedicatedMemory, 0});
    }
    // Makes the decoders GetDecoder returns: (codec, favour render adapter, surface adapter).
    using DecoderMaker = std::function<std::shared_ptr<NmMediaProcessing::ImVideoDecoder>(
        uint32_t, bool, std::shared_ptr<NmMediaProcessing::ImVideoAdapter>)>;
    // An empty maker takes the decoders away again: GetDecoder then returns null.
    void SetDecoderMaker(DecoderMaker maker)
    {
        std::lock_guard guard(m_lock);
        m_decoderMaker = std::move(maker);
    }
    void SetSurfacePool(std::shared_ptr<NmMediaProcessing::CmDxSurfacePool> pool)
    {
        std::lock_guard guard(m_lock);
        m_pool = std::move(pool);
    }
    // Counts calls of GetDecoder, including those that returned null.
    uint64_t GetDecoderRequestCount() const { return m_decoderRequests; }
    void SetMonitors(uint64_t monitors) { m_monitors = monitors; }
    void SetDefault(bool isDefault) { m_isDefault = isDefault; }
    uint64_t GetLoadReadCount() const { return m_loadReads; }

    NmMediaProcessing::LUID GetLuid() const override { return m_description.luid; }
    vendor_t GetVendor() const override
    {
        // Several ids can share a vendor: 0x8086, 0x8087 and 0x163C are all intel.
        switch (m_description.vendorId)
        {
        case 0x8086:
        case 0x8087:
        case 0x163C: return intel;
        case 0x10DE: return nvidia;
        case 0x1002:
        case 0x1022: return amd;
        case 0x1414: return microsoft;
        default: throw NmError::CmIntegrityError(QM_LOCATION, "GPU Vendor not supported", 0);
        }
    }
    bool IsHardware() const override { return m_description.hardware; }
    bool IsIntegrated() const override { return m_description.integrated; }
    bool IsDefault() const override { return m_isDefault; }
    // The same number that was given to the factory, so a test can recognise an adapter by it.
    uint32_t GetDeviceId() const override { return m_description.luid.LowPart; }
    uint32_t GetSubSysId() const override { return 0; }
    std::string GetName() const override { return m_description.name; }
    NmMediaProcessing::SmAdapterLoad GetLoad() const override
    {
        // Counted before the lock is taken; the counter is atomic and mutable because this method
        // is const.
        ++m_loadReads;
        std::lock_guard guard(m_lock);
        return m_load;
    }
    bool IsInLoadClass(uint32_t load, load_class_t loadClass) const override
    {
        // With thresholds 90 and 95, a load of 89 is regular, 90 and 94 are fully loaded and 95 is
        // overloaded. Equal thresholds leave the middle class empty, and a class outside these
        // three matches no load.
        switch (loadClass)
        {
        case regular: return load < m_description.fullyLoaded;
        case fully_loaded: return load >= m_description.fullyLoaded && load < m_description.overloaded;
        case overloaded: return load >= m_description.overloaded;
        default: return false;
        }
    }
    uint64_t GetNumberOfMonitors() const override { return m_monitors; }
    // Monitors are numbered from 1: with two of them, 1 and 2 are there, 0 and 3 are not.
    bool HasMonitor(uint64_t monitor) const override { return monitor != 0 && monitor <= m_monitors; }
    std::shared_ptr<NmMediaProcessing::CmDxSurfacePool> CreateSurfacePool(bool) override
    {
        // Hands out the test's own pool, the same one as CreateSurfacePoolOnSharedDevice; the flag
        // has no effect.
        std::lock_guard guard(m_lock);
        return m_pool;
    }
    std::shared_ptr<NmMediaProcessing::CmDxSurfacePool> CreateSurfacePoolOnSharedDevice(bool) override
    {
        std::lock_guard guard(m_lock);
        return m_pool;
    }
    bool CanDecode(const NmMediaProcessing::SmStreamCodecInfo& info) const override
    {
        // Only the codec id decides; the rest of the stream's information is not looked at.
        return m_description.codecs.contains(info.m_codec);
    }
    std::shared_ptr<NmMediaProcessing::ImVideoDecoder> GetDecoder(
        uint32_t codec, bool favourRenderAdapter, std::shared_ptr<ImVideoAdapter> surfaceAdapter) override
    {
        ++m_decoderRequests;
        // The maker is copied under the lock and called after it is released. A maker that calls
        // back into this adapter, say SetLoad, would otherwise block on the mutex its own thread
        // holds.
        DecoderMaker maker;
        {
            std::lock_guard guard(m_lock);
            maker = m_decoderMaker;
        }
        return maker ? maker(codec, favourRenderAdapter, std::move(surfaceAdapter)) : nullptr;
    }
    std::shared_ptr<NmHardwareInformation::SmDX11DeviceInfo> CreateDeviceInfo() override { return nullptr; }
    void PrintDeviceInformation() const override {}

private:
    // Const, so it can be read from several threads without the lock.
    const SmDescription m_description;
    // Starts from the description and may then change; m_description.isDefault keeps only the
    // starting value.
    std::atomic<bool> m_isDefault;
    std::atomic<uint64_t> m_monitors;
    // Mutable so that the const GetLoad can lock it.
    mutable std::mutex m_lock;
    NmMediaProcessing::SmAdapterLoad m_load;                    // guarded by m_lock
    DecoderMaker m_decoderMaker;                                // guarded by m_lock
    std::shared_ptr<NmMediaProcessing::CmDxSurfacePool> m_pool; // guarded by m_lock
    mutable std::atomic<uint64_t> m_loadReads{0};
    std::atomic<uint64_t> m_decoderRequests{0};
};
} // namespace NmTestSupport
