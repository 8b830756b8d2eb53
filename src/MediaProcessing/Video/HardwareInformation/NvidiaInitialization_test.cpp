/*
 * Runs the NVIDIA start-up against emulated machines and checks the recorded devices, the thread's
 * CUDA context stack and the exact error texts. The initialization tests put their emulated
 * machine and adapter list in place before they build the adapter information, then call InitCUDA
 * and look devices up by bus id. A start is attempted once per object, whether it succeeds or
 * fails, so a repeated call is expected to change nothing. The context stack belongs to the thread
 * and not to the tested object, so it has to be cleared after a failed start.
 */
#include "MediaProcessing/Video/HardwareInformation/NvidiaInitialization.h"

#include "MediaProcessing/Video/HardwareInformation/HardwareInformationTestSupport.h"
#include "MediaProcessing/Video/HardwareInformation/NvidiaErrorText.h"
#include "Platform/Cuda/CudaTestSupport.h"
#include "Platform/DebugOutput/DebugOutput.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

using namespace NmHardwareInformation;
using namespace NmPlatform;
using NmError::CmIntegrityError;
using NmHardwareInformation::NmTest::ExpectError;
using NmPlatform::NmCudaTest::BusId;
using NmPlatform::NmCudaTest::CmNvidiaMachineScope;
using NmPlatform::NmCudaTest::NvidiaLuid;

namespace
{
// Start of the location text expected in an error; a test appends the name of the method that
// threw.
const std::string Method = "NmHardwareInformation::CmNvidiaInitialization::";

// The contexts a failed start left on the thread go, so the next test starts without.
void PopAll()
{
    // Each call takes one context off the thread's stack. On an empty stack the call fails, which
    // ends the loop.
    while (cuCtxPopCurrent_v2(nullptr) == CUDA_SUCCESS)
    {
    }
}

// With no context bound, cuCtxGetCurrent succeeds and yields null, so a null result means an empty
// stack and not a failed call.
CUcontext Current()
{
    CUcontext context = nullptr;
    EXPECT_EQ(CUDA_SUCCESS, cuCtxGetCurrent(&context));
    return context;
}
} // namespace

TEST(NvidiaErrorText, JoinsStatusLibraryTextAndMessage)
{
    EXPECT_EQ("Error: 2 out of memory ### Could not create a Cuda Stream!",
              CudaDriverErrorText(2, "### Could not create a Cuda Stream!"));
    // A number the library does not know gets the library's fallback text, and the negative sign
    // survives in the message.
    EXPECT_EQ("Error: -7 CUDA error code not recognized. m", CudaDriverErrorText(-7, "m"));
    EXPECT_EQ("Error: 719 unspecified launch failure m", CudaRuntimeErrorText(719, "m"));
    EXPECT_EQ("Error: 999 Unknown Error m", NvmlErrorText(999, "m"));
}

TEST(NvidiaInitialization, WithoutDriverFailsOnceAndThenDoesNothing)
{
    CmD3D11FaultScope d3d11;
    CmCudaFaultScope cuda;
    CmDX11Information adapters;
    CmNvidiaInitialization nvidia(adapters, nullptr);
    ExpectError<CmIntegrityError>([&] { nvidia.InitCUDA(); },
                                  "NVSMI - Could not find the file 'libnvidia-ml.so.1' in the loader's search "
                                  "path!Is the latest NVIDIA driver installed ? ",
                                  Method + "AppendNVSMIToPath", 2);
    // A machine with one GPU appears after the failure. A start that tried again would record that
    // GPU, so the count of zero below shows that the failed attempt was remembered.
    CmCudaFaults::InjectMachine(NmCudaTest::Machine(1));
    EXPECT_NO_THROW(nvidia.InitCUDA()) << "a second start does nothing";
    EXPECT_EQ(0u, nvidia.DeviceCount());
    EXPECT_EQ(nullptr, nvidia.GetHardwareDevice(BusId(0)));
}

TEST(NvidiaInitialization, RecordsEveryGpuMatchedToItsAdapter)
{
    for (uint32_t count : {0u, 1u, 2u})
    {
        SCOPED_TRACE(count);
        CmNvidiaMachineScope machine(count);
        CmDX11Information adapters;
        CmNvidiaInitialization nvidia(adapters, nullptr);
        // Capturing starts before InitCUDA, because the match lines compared below are written
        // during the start.
        CmDebugOutputCapture output;
        if (count == 0)
        {
            // Without GPUs NVML finds no driver to talk to.
            CmCudaFaults::InjectMachine({"/usr/lib/emulated-nvidia", {}});
            ExpectError<CmIntegrityError>([&] { nvidia.InitCUDA(); },
                                          "Error: 9 Driver Not Loaded NVSMI - Error initializing NVML!",
                                          Method + "InitNVML", 2);
            continue;
        }
        nvidia.InitCUDA();
        // Creating a context also makes it current on the thread, so each creation needs its own
        // pop. One missed pop would show up here.
        EXPECT_EQ(nullptr, Current()) << "every context is popped again";
        EXPECT_EQ(count, nvidia.DeviceCount());
        std::string lines;
        std::vector<CUcontext> contexts;
        for (uint32_t i = 0; i < count; ++i)
        {
            const auto device = nvidia.GetHardwareDevice(BusId(i));
            ASSERT_NE(nullptr, device);
            EXPECT_EQ(i, device->m_index);
            EXPECT_EQ(static_cast<CUdevice>(i), device->m_cudaDevice);
            // The emulated GPUs differ in memory, 4096 for the first and 8192 for the second, so a
            // value read from the wrong device is noticed.
            EXPECT_EQ(4096u * (i + 1), device->m_memoryTotal);
            // The software adapter comes first, then the NVIDIA adapters in reverse order.
            EXPECT_EQ(static_cast<int32_t>(count - i), device->m_dx11Index);
            EXPECT_EQ(BusId(i), nvidia.GetBusIdByAdapterId(NvidiaLuid(i)));
            contexts.push_back(device->m_cudaContext);
        }
        // The lines come in adapter order, which is the reverse of GPU order. With two GPUs,
        // position 1 names GPU 2 - 1 = 1 and position 2 names GPU 0.
        for (uint32_t position = 1; position <= count; ++position)
            lines += "UpdateDX11AdapterIndex:Adapter matched to Dx Index:" + std::to_string(position) + " DxLuid:0-" +
                     std::to_string(NvidiaLuid(count - position).LowPart) + " NvidiaLuid: 0-" +
                     std::to_string(NvidiaLuid(count - position).LowPart) + "\n";
        EXPECT_EQ(lines, output.GetText());
        // A set drops repeated values, so its size equals the count only if no two GPUs share a
        // context.
        EXPECT_EQ(count, std::set<CUcontext>(contexts.begin(), contexts.end()).size());
        // Lookups that find nothing do not throw: an unknown LUID gives an empty bus id, and an
        // unknown bus id gives null.
        EXPECT_EQ("", nvidia.GetBusIdByAdapterId({0xC0DE, 0}));
        EXPECT_EQ(nullptr, nvidia.GetHardwareDevice("00000000:09:00.0"));
        const auto first = nvidia.GetHardwareDevice(BusId(0));
        // The pointer taken before the second call must still be the one returned after it, so a
        // rebuilt record would fail even with equal contents.
        nvidia.InitCUDA();
        EXPECT_EQ(first, nvidia.GetHardwareDevice(BusId(0))) << "a second start does nothing";
    }
}

// A match needs the vendor and the LUID on the same adapter. In the second case both are present,
// but spread over two adapters: the NVIDIA one has LUID 0x2001 and the Intel one has the GPU's
// 0x1001.
TEST(NvidiaInitialization, AdaptersOfAnotherVendorOrLuidStayUnmatched)
{
    struct SmCase
    {
        const char* name;
        uint32_t vendor;
        uint32_t luid;
    } cases[] = {
        {"another vendor with the GPU's LUID", 0x8086, 0x1001},
        {"an NVIDIA adapter of another LUID", 0x10DE, 0x2001},
    };
    for (const SmCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        CmNvidiaMachineScope machine(1);
        // This has to follow the machine scope, whose own adapter list would give the GPU a match.
        CmD3D11Faults::InjectAdapters({CmD3D11Faults::BasicRenderDriver(),
                                       NmD3D11Test::Adapter(u"Other", c.vendor, c.luid),
                                       NmD3D11Test::Adapter(u"Intel", 0x8086, 0x1001)});
        CmDX11Information adapters;
        CmNvidiaInitialization nvidia(adapters, nullptr);
        nvidia.InitCUDA();
        // The index -1 means that no adapter matched. The start still succeeds and the device is
        // recorded.
        EXPECT_EQ(-1, nvidia.GetHardwareDevice(BusId(0))->m_dx11Index);
    }
}

TEST(NvidiaInitialization, AFailureAtEachStepEndsTheStartWithItsText)
{
    struct SmCase
    {
        EmCudaCall call;
        int32_t status;
        // How many calls of this kind succeed before the fault. With 1, the first GPU gets through
        // and the second one fails.
        uint32_t skip;
        std::string message;
        std::string method;
        // True where GPU 0 was stored before the fault struck, which in this table goes with a
        // skip of 1.
        bool firstRecorded;
    } cases[] = {
        {EmCudaCall::NvmlInit, 999, 0, "Error: 999 Unknown Error NVSMI - Error initializing NVML!", "InitNVML"},
        {EmCudaCall::CuInit, 3, 0, "Error: 3 initialization error NVSMI - Error initializing CUDA!", "InitCUDA"},
        {EmCudaCall::NvmlDeviceGetCount, 1, 0, "Error: 1 Uninitialized NVSMI - Error getting device count!",
         "CollectNumberOfDevices"},
        {EmCudaCall::NvmlDeviceGetHandleByIndex, 2, 0,
         "Error: 2 Invalid Argument NVSMI - Error getting handle of device!", "PopulateHardwareList"},
        {EmCudaCall::NvmlDeviceGetPciInfo, 999, 1, "Error: 999 Unknown Error NVSMI - Error getting PCI info of device!",
         "PopulateHardwareList", true},
        {EmCudaCall::CuDeviceGetByPCIBusId, 101, 0,
         "Error: 101 invalid device ordinal CUDA - Error getting bus id of device!", "PopulateHardwareList"},
        {EmCudaCall::CuCtxCreate, 12345, 0,
         "Error: 12345 CUDA error code not recognized. CUDA - Error creating CUDA context for device!",
         "PopulateHardwareList"},
        {EmCudaCall::CudaGetDeviceProperties, 101, 0,
         "Error: 101 invalid device ordinal CUDA - Error getting properties for decvice!", "PopulateHardwareList"},
        {EmCudaCall::CuCtxPopCurrent, 201, 1,
         "Error: 201 invalid device context CUDA - Error popping created CUDA context!", "PopulateHardwareList", true},
        {EmCudaCall::NvmlDeviceGetMemoryInfo, 999, 0,
         "Error: 999 Unknown Error Error collecting hardware memory total.", "CollectHardwareMemoryTotal"},
    };
    for (const SmCase& c : cases)
    {
        SCOPED_TRACE(c.message);
        CmNvidiaMachineScope machine(2);
        CmDX11Information adapters;
        CmNvidiaInitialization nvidia(adapters, nullptr);
        CmCudaFaults::Inject(c.call, c.status, 1, c.skip);
        ExpectError<CmIntegrityError>([&] { nvidia.InitCUDA(); }, c.message, Method + c.method, 2);
        PopAll();
        // A failure does not take back devices already recorded, while GPU 1 is absent in all the
        // cases because the start ends before it is stored.
        EXPECT_EQ(c.firstRecorded, nvidia.GetHardwareDevice(BusId(0)) != nullptr);
        EXPECT_EQ(nullptr, nvidia.GetHardwareDevice(BusId(1)));
        EXPECT_NO_THROW(nvidia.InitCUDA());
    }
}

// With only the software adapter listed the start throws, unlike the test above where other
// adapters exist and the GPU merely stays unmatched.
TEST(NvidiaInitialization, AGpuWithoutItsAdapterEndsTheStart)
{
    CmNvidiaMachineScope machine(1);
    CmD3D11Faults::InjectAdapters({CmD3D11Faults::BasicRenderDriver()});
    CmDX11Information adapters;
    CmNvidiaInitialization nvidia(adapters, nullptr);
    EXPECT_THROW(nvidia.InitCUDA(), CmIntegrityError);
    PopAll();
}
