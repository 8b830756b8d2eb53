#pragma once

#include "Platform/Cuda/CudaFaults.h"
#include "Platform/Direct3D11/D3D11Faults.h"
#include "Platform/Direct3D11/Direct3D11TestSupport.h"

#include <string>
#include <vector>

// An emulated machine with NVIDIA GPUs for the tests of the NVIDIA code: `count` devices whose
// LUIDs are those of NVIDIA adapters of the Direct3D 11 stand-in, enumerated after the software
// adapter and in reverse order, so DX11 indices differ from the NVIDIA indices.
namespace NmPlatform::NmCudaTest
{
inline std::string BusId(uint32_t index)
{
    return "00000000:0" + std::to_string(index + 1) + ":00.0";
}

inline LUID NvidiaLuid(uint32_t index)
{
    return {0x1001 + index, 0};
}

inline SmCudaMachine Machine(uint32_t count)
{
    SmCudaMachine machine;
    machine.m_nvmlFolder = "/usr/lib/emulated-nvidia";
    for (uint32_t i = 0; i < count; ++i)
    {
        SmCudaDevice device;
        device.m_busId = BusId(i);
        device.m_luid = NvidiaLuid(i);
        device.m_memory = (uint64_t{4} << 30) * (i + 1);
        machine.m_devices.push_back(device);
    }
    return machine;
}

// Installs the machine of `count` devices and its adapters; clears both seams at its end.
class CmNvidiaMachineScope
{
public:
    explicit CmNvidiaMachineScope(uint32_t count)
    {
        std::vector<SmD3D11Adapter> adapters{CmD3D11Faults::BasicRenderDriver()};
        for (uint32_t i = count; i-- > 0;)
            adapters.push_back(NmD3D11Test::Adapter(u"Emulated NVIDIA GPU", 0x10DE, NvidiaLuid(i).LowPart));
        CmD3D11Faults::InjectAdapters(adapters);
        CmCudaFaults::InjectMachine(Machine(count));
    }
    CmNvidiaMachineScope(const CmNvidiaMachineScope&) = delete;
    CmNvidiaMachineScope& operator=(const CmNvidiaMachineScope&) = delete;

private:
    CmD3D11FaultScope m_d3d11;
    CmCudaFaultScope m_cuda;
};
} // namespace NmPlatform::NmCudaTest
