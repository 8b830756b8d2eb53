/*
 * Checks the surface's memory layout, retries, both flush paths, cleanup and start-up probe by
 * injecting CUDA faults and comparing debug output, error locations and counts of live allocations
 * and registrations. The set of failed adapters lasts as long as the process, so the tests share
 * it and divide the GPUs: 0 has to stay able to register, 1 and 2 are made to fail, and 3 is left
 * for the probe test. Injected faults wait for a matching call, so a test should use up those it
 * injects where later tests would meet them.
 */
#include "MediaProcessing/Video/NvidiaSDKCodec/NvidiaDxSurface.h"

#include "MediaProcessing/Video/HardwareInformation/HardwareInformationTestSupport.h"
#include "MediaProcessing/Video/NvidiaSDKCodec/NvidiaDxSurfaceFactory.h"
#include "MediaProcessing/Video/NvidiaSDKCodec/NvidiaSDKCodecTestSupport.h"
#include "Platform/Clock/Clock.h"
#include "Platform/Clock/SimulatedClock.h"
#include "Platform/DebugOutput/DebugOutput.h"
#include "Primitives/Thread/Thread.h"

#include <gtest/gtest.h>

#include <numeric>
#include <thread>

using namespace NmMediaProcessing;
using namespace NmPlatform;
using NmHardwareInformation::NmTest::ExpectError;
using NmMediaProcessing::NmNvidiaTest::BusId;
using NmMediaProcessing::NmNvidiaTest::CmNvidiaTest;
using NmMediaProcessing::NmNvidiaTest::NvidiaLuid;

namespace
{
class NvidiaDxSurface : public CmNvidiaTest
{
};

// The place expected for allocation and registration errors: they are thrown in Allocate and
// Register but carry the constructor's location.
const std::string Constructor = "NmMediaProcessing::CmNvidiaDxSurface::CmNvidiaDxSurface";

// Counts up from 7, so the 96-byte picture runs from 7 to 102 and differs from memory left at
// zero.
std::vector<uint8_t> Pattern(size_t bytes)
{
    std::vector<uint8_t> pattern(bytes);
    std::iota(pattern.begin(), pattern.end(), uint8_t{7});
    return pattern;
}

// The prefix WriteLine puts before its text. It holds the current thread's id, so it must be
// called on the thread that builds the surface.
std::string Tid()
{
    return "TID: " + std::to_string(NmThread::CmThread::CurrentThreadId()) + " ";
}

// Whether `rows` rows of `rowBytes` fit into the surface's device memory.
bool Holds(const CmNvidiaDxSurface& surface, size_t rowBytes, size_t rows)
{
    // The target is tightly packed, with a pitch equal to rowBytes, while the source steps by the
    // surface's own pitch.
    std::vector<uint8_t> bytes(rowBytes * rows);
    const bool fits = cudaMemcpy2D(bytes.data(), rowBytes, reinterpret_cast<const void*>(surface.CudaDevicePointer()),
                                   surface.CudaPitch(), rowBytes, rows, cudaMemcpyDeviceToHost) == cudaSuccess;
    // A copy that does not fit sets the last error; clearing it keeps it out of later checks.
    cudaGetLastError();
    return fits;
}
} // namespace

// The sizes are uneven where rounding matters: 1081 NV12 rows need 540 more for chroma because the
// halving drops the remainder, and a width of 33 differs from its pitch.
TEST_F(NvidiaDxSurface, DeviceMemoryHoldsThePictureInTheFormatsLayout)
{
    struct SmCase
    {
        uint32_t format;
        uint32_t width, height;
        uint32_t nvidiaFormat;
        size_t rowBytes, rows;
    } cases[] = {
        {DXGI_FORMAT_B8G8R8A8_UNORM, 100, 30, NvidiaBGRA, 400, 30},
        {DXGI_FORMAT_NV12, 64, 1081, NvidiaNV12, 64, 1081 + 540},
        {DXGI_FORMAT_R8_UNORM, 33, 9, NvidiaGrayscale, 33, 9},
    };
    for (const SmCase& c : cases)
    {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(c.nvidiaFormat, CmNvidiaDxSurface::NvidiaFormatFromDXGIFormat(c.format));
        const auto surface = Surface(0, c.width, c.height, c.format, false);
        EXPECT_EQ(0u, surface->CudaPitch() % 256);
        EXPECT_TRUE(Holds(*surface, c.rowBytes, c.rows));
        // One row more must fail, which shows that the allocation has exactly the expected number
        // of rows.
        EXPECT_FALSE(Holds(*surface, c.rowBytes, c.rows + 1));
        EXPECT_FALSE(surface->CanReleaseInBackground());
        EXPECT_FALSE(surface->IsUsableWithoutTransformation());
    }
    // 28 is none of the three formats the switch accepts.
    ExpectError<NmError::CmError>([] { CmNvidiaDxSurface::NvidiaFormatFromDXGIFormat(28); },
                                  "Unrecognized color format.",
                                  "NmMediaProcessing::CmNvidiaDxSurface::NvidiaFormatFromDXGIFormat");
}

// Tries both sides of the limit: after 19 failures the twentieth attempt succeeds, while 20
// failures use up all attempts and throw.
TEST_F(NvidiaDxSurface, AllocationRetriesTwentyTimesFiftyMillisecondsApart)
{
    for (const uint32_t failures : {19u, 20u})
    {
        SCOPED_TRACE(failures);
        // Sleeps advance this clock instead of waiting, so the elapsed time can be compared
        // exactly.
        CmSimulatedClock clock(EmSimulatedSleep::AdvancesClock);
        const int64_t start = CmClock::MonotonicNanoseconds();
        CmDebugOutputCapture output;
        CmCudaFaults::InjectOutOfMemory(failures);
        std::string lines;
        for (uint32_t attempt = 0; attempt < failures; ++attempt)
            lines += Tid() + "cudaMemAllocPitch failed with memory allocation, retry in 50 ms. retry count: " +
                     std::to_string(attempt) + "\n";
        if (failures == 20)
        {
            // Follows the retry lines, as the twentieth failure is also announced as a retry
            // before the loop ends.
            lines += Tid() + "Failed to cudaMemAllocPitch error:2\n";
            ExpectError<NmError::CmSystemError>([&] { Surface(0, 16, 16, DXGI_FORMAT_R8_UNORM); },
                                                "Could not allocate cuda memory", Constructor, 0);
        }
        else
        {
            // The surface is a temporary and is gone at the end of this statement, so no
            // allocation is left for the count below.
            EXPECT_NE(0u, Surface(0, 16, 16, DXGI_FORMAT_R8_UNORM)->CudaDevicePointer());
        }
        EXPECT_EQ(lines, output.GetText());
        // 19 failures give 950 ms and 20 give 1000 ms, because the last failure is followed by a
        // sleep too.
        EXPECT_EQ(int64_t{failures} * 50'000'000, CmClock::MonotonicNanoseconds() - start);
        EXPECT_EQ(0u, CmCudaFaults::LiveAllocations());
    }
}

TEST_F(NvidiaDxSurface, FlushesThroughInteropWhileMapped)
{
    // Counts are compared with this starting value, so registrations that already exist do not
    // matter.
    const uint64_t registrations = CmCudaFaults::LiveRegistrations();
    CmNvidiaDxSurfaceFactory factory(Entry(0), true);
    std::unique_ptr<CmDxSurface> made;
    {
        // The context is bound for the construction, which records it for the destructor.
        CmNvidiaContextChecker bound(BusId(0));
        made.reset(factory.CreateSurface(6, 4, DXGI_FORMAT_B8G8R8A8_UNORM, NvidiaBT601, DxSurfaceShaderInput));
    }
    auto& surface = dynamic_cast<CmNvidiaDxSurface&>(*made);
    EXPECT_FALSE(surface.IsInteropDisabled());
    EXPECT_EQ(registrations + 1, CmCudaFaults::LiveRegistrations());
    // Six BGRA pixels make 24 bytes per row, times four rows.
    const std::vector<uint8_t> picture = Pattern(24 * 4);
    CmNvidiaContextChecker bound(BusId(0));
    Write(surface, picture, 24);
    surface.MapCudaArray(nullptr);
    surface.MapCudaArray(nullptr); // maps once
    surface.FlushToDx();
    surface.UnmapCudaArray(nullptr);
    surface.UnmapCudaArray(nullptr); // nothing mapped: nothing
    EXPECT_EQ(picture, TextureBytes(surface, 24, 4));
    // After the unmap there is no array to copy into, so the flush reports the runtime's error
    // instead of falling back to the CPU.
    ExpectError<NmError::CmError>([&] { surface.FlushToDx(); },
                                  "'invalid resource handle' while attempting FlushToDx::cudaMemcpy2DToArray",
                                  "NmMediaProcessing::CmNvidiaDxSurface::CheckCudaResult");
    made.reset();
    EXPECT_EQ(registrations, CmCudaFaults::LiveRegistrations());
}

// Covers both forms of the notice: status 999 on GPU 1 gives the long text, status 400 on GPU 2
// the single line.
TEST_F(NvidiaDxSurface, ARegistrationFailureTurnsItsAdapterToTheCpuPath)
{
    const int32_t index = Entry(1)->m_dx11Index;
    const std::string dashes(73, '-');
    struct SmCase
    {
        uint32_t gpu;
        int32_t status;
        std::string notice;
    } cases[] = {
        {1, cudaErrorUnknown,
         dashes + "\nFailed to register CUDA resource on GPU \"Emulated NVIDIA GPU(" + std::to_string(index) +
             ")\" (Error code = 999).\nThis error is caused by a known issue with NVidia's API\n"
             "The GPU vendor's developer forums discuss it under Direct3D 11 interop registration failures.\n"
             "A workaround will automatically activate. That will ensure that\n"
             "hardware accelerated decoding will still be enabled on all supported\n"
             "devices, but performance will suffer on each affected device.\n"
             "We are currently working with Nvidia to resolve the issue. In the mean\n"
             "time we apologize for the inconvenience.\nAdapter Index:" +
             std::to_string(index) + "\n" + dashes + "\n"},
        {2, cudaErrorInvalidResourceHandle,
         "Failed to register CUDA resource on GPU, cuda error:400 Adapter Index:" +
             std::to_string(Entry(2)->m_dx11Index) + "\n"},
    };
    for (const SmCase& c : cases)
    {
        SCOPED_TRACE(c.status);
        const uint64_t allocations = CmCudaFaults::LiveAllocations();
        // These statuses are not retried, so the constructor meets just one of the two failures. A
        // second registration on the adapter would meet the other.
        CmCudaFaults::InjectRegistration(NvidiaLuid(c.gpu), c.status, 2);
        CmDebugOutputCapture output;
        ExpectError<NmError::CmSystemError>([&] { Surface(c.gpu, 8, 2, DXGI_FORMAT_R8_UNORM); },
                                            "Could not register CUDA resource", Constructor, 0);
        // The whole output is compared, so a retry line would fail the test as well.
        EXPECT_EQ(c.notice, output.GetText());
        EXPECT_EQ(allocations, CmCudaFaults::LiveAllocations()) << "the memory goes with the failed surface";
        EXPECT_TRUE(CmNvidiaDxSurface::IsAdapterInteropDisabled(NvidiaLuid(c.gpu)));

        const auto later = Surface(c.gpu, 8, 2, DXGI_FORMAT_R8_UNORM);
        EXPECT_TRUE(later->IsInteropDisabled()) << "no second registration on the adapter";
        CmNvidiaContextChecker bound(BusId(c.gpu));
        const std::vector<uint8_t> picture = Pattern(16);
        Write(*later, picture, 8);
        // Does nothing on this path, so callers can use the same map, flush and unmap sequence for
        // either kind of surface.
        later->MapCudaArray(nullptr);
        later->FlushToDx();
        later->UnmapCudaArray(nullptr);
        EXPECT_EQ(picture, TextureBytes(*later, 8, 2)) << "flushed through the CPU";
    }
    // The set is kept by LUID, so failures on GPUs 1 and 2 leave GPU 0 on interop.
    EXPECT_FALSE(Surface(0, 8, 2, DXGI_FORMAT_R8_UNORM)->IsInteropDisabled()) << "other adapters still register";
}

// Three failures stay below the limit of 20, so the fourth attempt registers and GPU 0 does not
// enter the failed set, which other tests rely on.
TEST_F(NvidiaDxSurface, RegistrationRetriesWhileTheDeviceIsOutOfMemory)
{
    CmSimulatedClock clock(EmSimulatedSleep::AdvancesClock);
    CmDebugOutputCapture output;
    CmCudaFaults::InjectRegistration(NvidiaLuid(0), cudaErrorMemoryAllocation, 3);
    EXPECT_FALSE(Surface(0, 8, 2, DXGI_FORMAT_R8_UNORM)->IsInteropDisabled());
    std::string lines;
    for (int attempt = 0; attempt < 3; ++attempt)
        lines += Tid() +
                 "cudaGraphicsD3D11RegisterResource failed with memory allocation, retry in 50 ms. retry "
                 "count: " +
                 std::to_string(attempt) + "\n";
    EXPECT_EQ(lines, output.GetText());
    // The successful fourth attempt does not reset the last error; this read does.
    EXPECT_EQ(cudaErrorMemoryAllocation, cudaGetLastError()) << "the failed attempts' error";
}

TEST_F(NvidiaDxSurface, AFailedCpuFlushIsReportedNotDelivered)
{
    // Another test in the same process may already have failed this adapter. No registration would
    // then take place, and an injected fault would stay waiting.
    if (!CmNvidiaDxSurface::IsAdapterInteropDisabled(NvidiaLuid(1)))
    {
        CmCudaFaults::InjectRegistration(NvidiaLuid(1), cudaErrorUnknown);
        EXPECT_THROW(Surface(1, 8, 2, DXGI_FORMAT_R8_UNORM), NmError::CmSystemError);
    }
    const auto cpu = Surface(1, 8, 2, DXGI_FORMAT_R8_UNORM);
    ASSERT_TRUE(cpu->IsInteropDisabled());
    CmNvidiaContextChecker bound(BusId(1));
    // Hits the copy from device memory into the mapped texture, the step between Map and Unmap.
    CmCudaFaults::Inject(EmCudaCall::CudaMemcpy2D, cudaErrorLaunchFailure);
    ExpectError<NmError::CmError>([&] { cpu->FlushToDx(); },
                                  "'unspecified launch failure' while attempting FlushToDx::cudaMemcpy2D",
                                  "NmMediaProcessing::CmNvidiaDxSurface::CheckCudaResult");
    // The surface is unmapped before the error is thrown.
    EXPECT_FALSE(cpu->IsMapped());
}

// The surface is dropped on a thread that has no context, then on one that has another device's
// context bound.
TEST_F(NvidiaDxSurface, ASurfaceDroppedOnAnyThreadFreesInItsDevicesContext)
{
    const uint64_t allocations = CmCudaFaults::LiveAllocations();
    const uint64_t registrations = CmCudaFaults::LiveRegistrations();
    for (const bool otherBound : {false, true})
    {
        SCOPED_TRACE(otherBound);
        auto surface = Surface(0, 16, 16, DXGI_FORMAT_B8G8R8A8_UNORM);
        // Release writes a line for each failed call, so empty output means that the unregistering
        // and the freeing both succeeded.
        CmDebugOutputCapture output;
        std::thread(
            [&]
            {
                if (otherBound)
                    cuCtxPushCurrent_v2(Context(2));
                surface.reset();
                // The destructor must leave the thread with the context it had before, or with
                // none.
                EXPECT_EQ(otherBound ? Context(2) : nullptr, Current());
                if (otherBound)
                    cuCtxPopCurrent_v2(nullptr);
            })
            .join();
        EXPECT_EQ("", output.GetText());
        EXPECT_EQ(allocations, CmCudaFaults::LiveAllocations());
        EXPECT_EQ(registrations, CmCudaFaults::LiveRegistrations());
    }
}

// A failed registration makes the probe return null instead of throwing, so the GPU stays in the
// list and decodes with CPU flushes.
TEST_F(NvidiaDxSurface, TheStartProbesEveryAdapterAndKeepsGpusThatCannotRegister)
{
    NmPlatform::NmCudaTest::CmNvidiaMachineScope machine(NmNvidiaTest::Gpus);
    NmHardwareInformation::CmDX11Information adapters;
    // Receives the probe directly, so the test does not depend on RegisterNvidiaProbeSurface
    // having run.
    NmHardwareInformation::CmNvidiaInitialization nvidia(adapters, NvidiaProbeSurface());
    const uint64_t registrations = CmCudaFaults::LiveRegistrations();
    const uint64_t allocations = CmCudaFaults::LiveAllocations();
    // GPU 3 is kept for this test: the adapters other tests failed stay failed.
    CmCudaFaults::InjectRegistration(NvidiaLuid(3), cudaErrorInvalidDevice);
    CmDebugOutputCapture output;
    nvidia.InitCUDA();
    // 101 is the invalid-device status injected above, one of the two that give the long notice.
    EXPECT_NE(std::string::npos, output.GetText().find("(Error code = 101)"));
    EXPECT_TRUE(CmNvidiaDxSurface::IsAdapterInteropDisabled(NvidiaLuid(3)));
    // Includes GPU 3, whose registration has just failed, and those that earlier tests may have
    // put in the failed set.
    for (uint32_t gpu = 0; gpu < NmNvidiaTest::Gpus; ++gpu)
        EXPECT_NE(nullptr, nvidia.GetHardwareDevice(BusId(gpu))) << gpu;
    EXPECT_EQ(cudaErrorInvalidDevice, cudaGetLastError()) << "the failed probe's error";
    EXPECT_EQ(registrations, CmCudaFaults::LiveRegistrations()) << "the probes are gone";
    EXPECT_EQ(allocations, CmCudaFaults::LiveAllocations());
}
