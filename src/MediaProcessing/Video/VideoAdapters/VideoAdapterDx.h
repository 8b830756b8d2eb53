#pragma once

#include "MediaProcessing/Video/GenericVideo/VideoAdapterDecoderReporting.h"
#include "MediaProcessing/Video/VideoAdapters/VideoAdapter.h"
#include "Platform/Com/ComPtr.h"
#include "Platform/Direct3D11/D3D11.h"
#include "Primitives/Thread/CriticalSection.h"

#include <atomic>
#include <vector>

namespace NmMediaProcessing
{
// What every adapter kind shares: the identity from the DXGI description taken at construction,
// the monitors of its outputs, the load classes by its two thresholds, the devices and surface
// pools on the adapter and the decoder count. Only the default flag and the monitor list change
// after construction (UpdateAdapter), and the shared device is made on first demand.
class CmVideoAdapterDx : public ImVideoAdapter
{
public:
    // Throws the integrity error code 2 for a null adapter or a description that cannot be read.
    CmVideoAdapterDx(NmPlatform::CmComPtr<IDXGIAdapter1> adapter, bool isDefault, bool isIntegrated,
                     uint32_t fullyLoadedThreshold, uint32_t overloadedThreshold);
    CmVideoAdapterDx(const CmVideoAdapterDx&) = delete;
    CmVideoAdapterDx& operator=(const CmVideoAdapterDx&) = delete;

    LUID GetLuid() const override { return m_description.AdapterLuid; }
    vendor_t GetVendor() const override;
    bool IsHardware() const override { return true; }
    bool IsIntegrated() const override { return m_isIntegrated; }
    bool IsDefault() const override { return m_isDefault.load(); }
    uint32_t GetDeviceId() const override { return m_description.DeviceId; }
    uint32_t GetSubSysId() const override { return m_description.SubSysId; }
    std::string GetName() const override;
    bool IsInLoadClass(uint32_t load, load_class_t loadClass) const override;
    uint64_t GetNumberOfMonitors() const override;
    bool HasMonitor(uint64_t monitor) const override;
    std::shared_ptr<CmDxSurfacePool> CreateSurfacePool(bool imageSurfaces) override;
    std::shared_ptr<CmDxSurfacePool> CreateSurfacePoolOnSharedDevice(bool imageSurfaces) override;
    std::shared_ptr<NmHardwareInformation::SmDX11DeviceInfo> CreateDeviceInfo() override;
    void PrintDeviceInformation() const override;

    // Takes the default flag and the monitors of `other`, an adapter object made afresh for the
    // same DXGI adapter, and prints the description again. Another LUID throws the integrity
    // error code 2 and changes nothing.
    void UpdateAdapter(const std::shared_ptr<CmVideoAdapterDx>& other);
    // The one device all shared-device pools use, made on first demand; a failure keeps none.
    std::shared_ptr<NmHardwareInformation::SmDX11DeviceInfo> GetSharedDeviceInfo();
    uint64_t GetDedicatedVideoMemory() const { return m_description.DedicatedVideoMemory; }
    uint64_t GetSharedSystemMemory() const { return m_description.SharedSystemMemory; }
    uint32_t GetNumberOfDecoders() const { return m_reporting->GetNumberOfDecoders(); }

protected:
    // A new device on the adapter with its immediate context; failures throw NmError::CmSystemError.
    void CreateDxDevice(NmPlatform::CmComPtr<ID3D11Device>& device,
                        NmPlatform::CmComPtr<ID3D11DeviceContext1>& context);
    // The pool over `device`, image-backed or plain.
    static std::shared_ptr<CmDxSurfacePool> CreatePool(
        bool imageSurfaces, const std::shared_ptr<NmHardwareInformation::SmDX11DeviceInfo>& device);

    const DXGI_ADAPTER_DESC1& Description() const { return m_description; }
    const std::shared_ptr<CmVideoAdapterDecoderReporting>& Reporting() const { return m_reporting; }

private:
    DXGI_ADAPTER_DESC1 m_description{};
    const uint32_t m_fullyLoadedThreshold;
    const uint32_t m_overloadedThreshold;
    NmThread::CmCriticalSection m_deviceLock;
    std::shared_ptr<NmHardwareInformation::SmDX11DeviceInfo> m_sharedDevice; // under m_deviceLock
    // Re-entrant: UpdateAdapter prints while it holds it.
    mutable NmThread::CmCriticalSection m_monitorLock;
    const std::shared_ptr<CmVideoAdapterDecoderReporting> m_reporting =
        std::make_shared<CmVideoAdapterDecoderReporting>();
    std::vector<uint64_t> m_monitors; // under m_monitorLock, in output order
    NmPlatform::CmComPtr<IDXGIAdapter1> m_adapter;
    std::atomic<bool> m_isDefault;
    const bool m_isIntegrated;
};
} // namespace NmMediaProcessing
