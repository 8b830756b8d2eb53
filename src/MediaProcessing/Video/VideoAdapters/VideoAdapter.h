#pragma once

#include "MediaProcessing/Video/GenericVideo/LuidHelpers.h"
#include "MediaProcessing/Video/VideoAdapters/StreamCodecInfo.h"

#include <cstdint>
#include <memory>
#include <string>

namespace NmHardwareInformation
{
struct SmDX11DeviceInfo;
} // namespace NmHardwareInformation

namespace NmMediaProcessing
{
class CmDxSurfacePool;
class ImVideoDecoder;

// An adapter's load, each figure in percent; a kind without a figure leaves it 0.
struct SmAdapterLoad
{
    uint32_t m_decoderLoad = 0;
    uint32_t m_rendererLoad = 0;
    uint32_t m_dedicatedMemoryLoad = 0;
    uint32_t m_sharedMemoryLoad = 0;
};

// One video adapter of the machine: a GPU, or the software rasteriser that stands for decoding
// on the processor. The load balancer, the decoded streams and the adapter manager ask it who it
// is, how loaded it is and whether it can decode a stream, and have it create decoders and
// surface pools. Adapters are shared between all of them and used from any thread; what changes
// after construction (the default flag, the monitors, the loads) is read under the adapter's own
// guards. Errors are thrown, never returned.
class ImVideoAdapter
{
public:
    enum vendor_t : uint32_t
    {
        intel = 0,
        nvidia = 1,
        amd = 2,
        microsoft = 3,
    };

    // A load value is in one class by the adapter's thresholds: regular below the fully-loaded
    // one, fully_loaded from it to below the overloaded one, overloaded from that one on.
    enum load_class_t : uint32_t
    {
        regular = 0,
        fully_loaded = 1,
        overloaded = 2,
    };

    virtual ~ImVideoAdapter() = default;

    virtual LUID GetLuid() const = 0;
    // Throws an integrity error (code 0) "GPU Vendor not supported" for a vendor outside vendor_t.
    virtual vendor_t GetVendor() const = 0;
    // False only for the software adapter.
    virtual bool IsHardware() const = 0;
    // Decoding and rendering share one engine, so the larger of the two loads counts.
    virtual bool IsIntegrated() const = 0;
    // The adapter was the first one enumerated.
    virtual bool IsDefault() const = 0;
    virtual uint32_t GetDeviceId() const = 0;
    virtual uint32_t GetSubSysId() const = 0;
    // UTF-8.
    virtual std::string GetName() const = 0;
    virtual SmAdapterLoad GetLoad() const = 0;
    // False for a class outside load_class_t.
    virtual bool IsInLoadClass(uint32_t load, load_class_t loadClass) const = 0;
    virtual uint64_t GetNumberOfMonitors() const = 0;
    virtual bool HasMonitor(uint64_t monitor) const = 0;
    // A pool on a new device of the adapter, or on its one shared device.
    virtual std::shared_ptr<CmDxSurfacePool> CreateSurfacePool(bool imageSurfaces) = 0;
    virtual std::shared_ptr<CmDxSurfacePool> CreateSurfacePoolOnSharedDevice(bool imageSurfaces) = 0;
    virtual bool CanDecode(const SmStreamCodecInfo& info) const = 0;
    // A new decoder of `codec`; `surfaceAdapter` is the adapter on whose device a software
    // decoder's pictures land.
    virtual std::shared_ptr<ImVideoDecoder> GetDecoder(uint32_t codec, bool favourRenderAdapter,
                                                       std::shared_ptr<ImVideoAdapter> surfaceAdapter) = 0;
    // A new device on the adapter, with its description.
    virtual std::shared_ptr<NmHardwareInformation::SmDX11DeviceInfo> CreateDeviceInfo() = 0;
    // The adapter's description block, to the debugger output.
    virtual void PrintDeviceInformation() const = 0;
};
} // namespace NmMediaProcessing
