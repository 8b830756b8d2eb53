#include "Platform/Cuda/Cuda.h"

#include "Platform/Cuda/CudaKernel.h"
#include "Platform/Cuda/CudaRuntime.h"
#include "Platform/Cuda/CudaTestSupport.h"
#include "Platform/Cuda/Npp.h"
#include "Platform/Cuda/Nvdec.h"
#include "Platform/Cuda/Nvml.h"
#include "Platform/Direct3D11/SoftwareDevice.h"
#include "TestSupport/EncodedVideo.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdio>
#include <memory>

#include <thread>
#include <vector>

using namespace NmPlatform;
using NmPlatform::NmCudaTest::CmNvidiaMachineScope;

namespace
{
// Device memory of `rows` rows of `width` bytes, with the context of device 0 current.
struct SmBlock
{
    SmBlock(size_t width, size_t rows)
    {
        // A constructor cannot use the fatal ASSERT macros, because they return from the function,
        // so a refused allocation is reported and the test goes on.
        EXPECT_EQ(CUDA_SUCCESS, cuMemAllocPitch_v2(&pointer, &pitch, width, rows, 4));
    }
    // Freeing needs a current context. A block local to a test body is destroyed before TearDown
    // pops the contexts, but a test that pops its last context itself must have let its blocks go
    // first.
    ~SmBlock() { EXPECT_EQ(CUDA_SUCCESS, cuMemFree_v2(pointer)); }
    uint8_t* Bytes() const { return reinterpret_cast<uint8_t*>(pointer); }

    CUdeviceptr pointer = 0;
    // Bytes from one row's start to the next, chosen by the allocator and possibly larger than the
    // width asked for, so rows must be stepped by this value.
    size_t pitch = 0;
};

class CudaStandIn : public testing::Test
{
protected:
    // Creating a context also makes it current on this thread. A fatal failure here keeps the test
    // body from running without one.
    void SetUp() override { ASSERT_EQ(CUDA_SUCCESS, cuCtxCreate_v2(&m_context, CU_CTX_SCHED_BLOCKING_SYNC, 0)); }
    void TearDown() override
    {
        // Pops until the stack is empty, however many contexts the test left on it, so that none
        // stays current on this thread for the next test.
        while (cuCtxPopCurrent_v2(nullptr) == CUDA_SUCCESS)
        {
        }
        EXPECT_EQ(0u, CmCudaFaults::LiveAllocations());
        // Only one error is held and reading it clears it. Failures of the driver's own calls are
        // returned without being recorded here, as the memory test shows by never reading an
        // error.
        EXPECT_EQ(cudaSuccess, cudaGetLastError());
    }

    // Constructed before SetUp runs, so the devices exist when the context is created. Device 0
    // has 4 GiB and device 1 has 8 GiB.
    CmNvidiaMachineScope m_machine{2};
    CUcontext m_context = nullptr;
};

// Serves as the kernel: each thread works out its place in the whole grid and writes its own
// linear index there. With blocks of 4 by 4 and a width of 8, thread (2, 3) of block (1, 0) is at
// x = 1 * 4 + 2 = 6, y = 3, and writes 30 to out[30]. An index above 255 would wrap in the byte.
void WriteIndex(const SmCudaThread& thread, uint8_t* out, uint32_t width)
{
    const uint32_t x = thread.blockIdx.x * thread.blockDim.x + thread.threadIdx.x;
    const uint32_t y = thread.blockIdx.y * thread.blockDim.y + thread.threadIdx.y;
    out[y * width + x] = static_cast<uint8_t>(y * width + x);
}
} // namespace

TEST(CudaDefaultMachine, HasNoDriver)
{
    CmCudaFaultScope scope;
    // Filled beforehand so that the check below shows the failing call writes to it.
    std::string folder = "x";
    EXPECT_FALSE(NvmlLibraryFolder(folder));
    EXPECT_EQ("", folder);
    EXPECT_EQ(NVML_ERROR_LIBRARY_NOT_FOUND, nvmlInit_v2());
    EXPECT_EQ(CUDA_ERROR_NO_DEVICE, cuInit(0));
    int32_t device = -1;
    // A failing runtime call both returns its status and records it for the thread, so the first
    // read below finds it and the second finds nothing.
    EXPECT_EQ(cudaErrorNoDevice, cudaGetDevice(&device));
    EXPECT_EQ(cudaErrorNoDevice, cudaGetLastError());
    EXPECT_EQ(cudaSuccess, cudaGetLastError()) << "read once";
    CUcontext context = nullptr;
    EXPECT_EQ(CUDA_ERROR_NO_DEVICE, cuCtxCreate_v2(&context, 0, 0));
}

TEST(CudaMachine, DescribesItsDevicesThroughNvmlAndTheRuntime)
{
    // No context is created in this test, so the queries below are shown to work without one.
    CmNvidiaMachineScope machine(2);
    ASSERT_EQ(NVML_SUCCESS, nvmlInit_v2());
    uint32_t count = 0;
    ASSERT_EQ(NVML_SUCCESS, nvmlDeviceGetCount_v2(&count));
    ASSERT_EQ(2u, count);
    nvmlDevice_t handle = nullptr;
    // Index 1 is used throughout because its values differ from those of device 0: bus 02, LUID
    // 0x1001 + 1 and 4 GiB * 2.
    ASSERT_EQ(NVML_SUCCESS, nvmlDeviceGetHandleByIndex_v2(1, &handle));
    nvmlPciInfo_t pci;
    ASSERT_EQ(NVML_SUCCESS, nvmlDeviceGetPciInfo_v3(handle, &pci));
    EXPECT_STREQ("00000000:02:00.0", pci.busId);
    nvmlMemory_t memory;
    ASSERT_EQ(NVML_SUCCESS, nvmlDeviceGetMemoryInfo(handle, &memory));
    EXPECT_EQ(uint64_t{8} << 30, memory.total);
    // With two devices, index 2 is the first one out of range.
    EXPECT_EQ(NVML_ERROR_INVALID_ARGUMENT, nvmlDeviceGetHandleByIndex_v2(2, &handle));

    CUdevice device = -1;
    ASSERT_EQ(CUDA_SUCCESS, cuDeviceGetByPCIBusId(&device, "00000000:02:00.0"));
    EXPECT_EQ(1, device);
    EXPECT_EQ(CUDA_ERROR_INVALID_DEVICE, cuDeviceGetByPCIBusId(&device, "00000000:09:00.0"));
    cudaDeviceProp properties;
    ASSERT_EQ(cudaSuccess, cudaGetDeviceProperties_v2(&properties, 1));
    LUID luid;
    // The runtime gives the LUID as eight raw bytes, the low part first. Copying the halves avoids
    // reading an integer through a char pointer.
    std::memcpy(&luid.LowPart, properties.luid, 4);
    std::memcpy(&luid.HighPart, properties.luid + 4, 4);
    EXPECT_EQ(0x1002u, luid.LowPart);
    EXPECT_EQ(0, luid.HighPart);
    int32_t major = 0, minor = 0;
    EXPECT_EQ(cudaSuccess, cudaDeviceGetAttribute(&major, cudaDevAttrComputeCapabilityMajor, 1));
    EXPECT_EQ(cudaSuccess, cudaDeviceGetAttribute(&minor, cudaDevAttrComputeCapabilityMinor, 1));
    // Compute capability 8.6 comes as two attributes, folded here into 8 * 10 + 6.
    EXPECT_EQ(86, major * 10 + minor);
    EXPECT_EQ(cudaErrorInvalidDevice, cudaGetDeviceProperties_v2(&properties, 2));
    // This test has no fixture to notice a leftover error, so the read also keeps it from reaching
    // a later test on the same thread.
    EXPECT_EQ(cudaErrorInvalidDevice, cudaGetLastError());
}

TEST_F(CudaStandIn, ContextsStackPerThread)
{
    CUcontext second = nullptr;
    // The new context goes on top of the fixture's, which stays on the stack beneath it.
    ASSERT_EQ(CUDA_SUCCESS, cuCtxCreate_v2(&second, 0, 1));
    CUcontext current = nullptr;
    EXPECT_EQ(CUDA_SUCCESS, cuCtxGetCurrent(&current));
    EXPECT_EQ(second, current);
    int32_t device = -1;
    EXPECT_EQ(cudaSuccess, cudaGetDevice(&device));
    EXPECT_EQ(1, device) << "the runtime follows the current context";
    // The thread is joined at once, so the locals captured by reference outlive it and its checks
    // are done before the stack of this thread is looked at again.
    std::thread(
        [&]
        {
            // Starts as a real context so that the null below must have been written by the call.
            CUcontext other = m_context;
            EXPECT_EQ(CUDA_SUCCESS, cuCtxGetCurrent(&other));
            EXPECT_EQ(nullptr, other) << "another thread has a stack of its own";
            EXPECT_EQ(CUDA_ERROR_INVALID_CONTEXT, cuCtxPopCurrent_v2(&other));
            // A context belongs to no single thread: one made on the main thread can be pushed
            // here while it is still current there.
            EXPECT_EQ(CUDA_SUCCESS, cuCtxPushCurrent_v2(second));
            EXPECT_EQ(CUDA_SUCCESS, cuCtxPopCurrent_v2(&other));
            EXPECT_EQ(second, other);
        })
        .join();
    // The push and pop on the other thread left this stack alone, so its top is still the second
    // context and the fixture's lies below.
    CUcontext popped = nullptr;
    EXPECT_EQ(CUDA_SUCCESS, cuCtxPopCurrent_v2(&popped));
    EXPECT_EQ(second, popped);
    EXPECT_EQ(CUDA_SUCCESS, cuCtxGetCurrent(&current));
    EXPECT_EQ(m_context, current);
}

TEST_F(CudaStandIn, DeviceMemoryIsPitchedBoundedAndNeedsAContext)
{
    {
        // A row of 1000 bytes is given a pitch of 1024. The inner braces free the block before the
        // allocations below.
        SmBlock block(1000, 3);
        EXPECT_EQ(1024u, block.pitch);
        EXPECT_EQ(1u, CmCudaFaults::LiveAllocations());
    }
    CUdeviceptr pointer = 0;
    size_t pitch = 0;
    // 2^20 bytes times 2^13 rows is 2^33 bytes, or 8 GiB.
    EXPECT_EQ(CUDA_ERROR_OUT_OF_MEMORY, cuMemAllocPitch_v2(&pointer, &pitch, 1 << 20, 1 << 13, 4))
        << "more than the device's 4 GiB";
    // The size in bytes does not fit in size_t. A product that wrapped round could look small
    // enough to grant, so the refusal shows that overflow is caught.
    EXPECT_EQ(CUDA_ERROR_OUT_OF_MEMORY, cuMemAllocPitch_v2(&pointer, &pitch, SIZE_MAX / 2, 4, 4));
    // The last argument is the element size: 3 is refused, while the 4 used elsewhere is accepted.
    EXPECT_EQ(CUDA_ERROR_INVALID_VALUE, cuMemAllocPitch_v2(&pointer, &pitch, 16, 16, 3));
    // The fault covers the next two allocations, and the third goes through with the same
    // arguments.
    CmCudaFaults::InjectOutOfMemory(2);
    EXPECT_EQ(CUDA_ERROR_OUT_OF_MEMORY, cuMemAllocPitch_v2(&pointer, &pitch, 16, 16, 4));
    EXPECT_EQ(CUDA_ERROR_OUT_OF_MEMORY, cuMemAllocPitch_v2(&pointer, &pitch, 16, 16, 4));
    ASSERT_EQ(CUDA_SUCCESS, cuMemAllocPitch_v2(&pointer, &pitch, 16, 16, 4));
    // Popping leaves both the context and the memory alive. What is missing is a current context,
    // without which neither freeing nor allocating works.
    ASSERT_EQ(CUDA_SUCCESS, cuCtxPopCurrent_v2(nullptr));
    EXPECT_EQ(CUDA_ERROR_INVALID_CONTEXT, cuMemFree_v2(pointer));
    // The refused call has to leave `pointer` as it was, because the block it holds is freed
    // below.
    EXPECT_EQ(CUDA_ERROR_INVALID_CONTEXT, cuMemAllocPitch_v2(&pointer, &pitch, 16, 16, 4));
    ASSERT_EQ(CUDA_SUCCESS, cuCtxPushCurrent_v2(m_context));
    EXPECT_EQ(CUDA_SUCCESS, cuMemFree_v2(pointer));
    EXPECT_EQ(CUDA_ERROR_INVALID_VALUE, cuMemFree_v2(pointer)) << "freed twice";
}

TEST_F(CudaStandIn, CopiesStayInsideDeviceMemory)
{
    SmBlock block(8, 4);
    const std::vector<uint8_t> host = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // Fills the first four columns of rows 0 to 2 with 1 to 4, 5 to 8 and 9 to 12. The other bytes
    // stay as allocated.
    ASSERT_EQ(cudaSuccess, cudaMemcpy2D(block.Bytes(), block.pitch, host.data(), 4, 4, 3, cudaMemcpyHostToDevice));
    // Moves a 2 by 2 rectangle within one block: 6, 7 and 10, 11 at column 1 of rows 1 and 2 go to
    // column 4 of rows 0 and 1. Source and destination do not overlap. The destination row is left
    // at its default and is expected to be 0.
    CUDA_MEMCPY2D copy;
    copy.srcDevice = block.pointer;
    copy.srcPitch = block.pitch;
    copy.srcXInBytes = 1;
    copy.srcY = 1;
    copy.dstDevice = block.pointer;
    copy.dstPitch = block.pitch;
    copy.dstXInBytes = 4;
    copy.WidthInBytes = 2;
    copy.Height = 2;
    ASSERT_EQ(CUDA_SUCCESS, cuMemcpy2DAsync_v2(&copy, nullptr));
    std::vector<uint8_t> back(16);
    ASSERT_EQ(cudaSuccess, cudaMemcpy2D(back.data(), 8, block.Bytes(), block.pitch, 8, 2, cudaMemcpyDeviceToHost));
    // The zeros in columns 6 and 7 were never written, so the comparison also counts on new device
    // memory being zeroed.
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 3, 4, 6, 7, 0, 0, 5, 6, 7, 8, 10, 11, 0, 0}), back);

    copy.srcY = 3; // two rows from row 3 of four
    EXPECT_EQ(CUDA_ERROR_INVALID_VALUE, cuMemcpy2DAsync_v2(&copy, nullptr));
    // Five rows are asked of a block that has four, so the last one would start beyond it.
    EXPECT_EQ(cudaErrorInvalidValue,
              cudaMemcpy2D(back.data(), 8, block.Bytes(), block.pitch, 8, 5, cudaMemcpyDeviceToHost));
    EXPECT_EQ(cudaErrorInvalidValue, cudaMemcpy2D(back.data(), 8, host.data(), 4, 4, 2, cudaMemcpyDeviceToHost))
        << "host memory named as device memory";
    // Two runtime copies failed, yet one read is enough, since the thread keeps a single last
    // error.
    EXPECT_EQ(cudaErrorInvalidValue, cudaGetLastError());
}

TEST_F(CudaStandIn, MappedTexturesAliasTheTextureMemory)
{
    const auto device = NmD3D11Test::CreateDevice(1);
    D3D11_TEXTURE2D_DESC description{};
    description.Width = 6;
    description.Height = 2;
    description.MipLevels = description.ArraySize = 1;
    description.Format = DXGI_FORMAT_R8_UNORM;
    description.SampleDesc.Count = 1;
    CmComPtr<ID3D11Texture2D> texture;
    ASSERT_EQ(S_OK, device.device->CreateTexture2D(&description, nullptr, texture.ReleaseAndGetAddressOf()));
    // Refers to the texture's own bytes, so a write made through the CUDA array can be seen here
    // without any copy back.
    auto& memory = dynamic_cast<NmD3D11Detail::CmSoftwareTexture*>(texture.Get())->Memory();

    cudaGraphicsResource_t resource = nullptr;
    ASSERT_EQ(cudaSuccess, cudaGraphicsD3D11RegisterResource(&resource, texture.Get(), 0));
    cudaArray_t array = nullptr;
    // The array can be had only between mapping and unmapping; registration alone is not enough.
    EXPECT_EQ(cudaErrorNotMapped, cudaGraphicsSubResourceGetMappedArray(&array, resource, 0, 0));
    ASSERT_EQ(cudaSuccess, cudaGraphicsMapResources(1, &resource, nullptr));
    ASSERT_EQ(cudaSuccess, cudaGraphicsSubResourceGetMappedArray(&array, resource, 0, 0));
    const uint8_t rows[] = {9, 8, 7, 6, 5, 4};
    // Writes two rows of three bytes from x = 1: row 0 gets 9, 8, 7 at x = 1 to 3 and row 1 gets
    // 6, 5, 4. So x = 2 of row 0 holds 8 and x = 3 of row 1 holds 4.
    ASSERT_EQ(cudaSuccess, cudaMemcpy2DToArray(array, 1, 0, rows, 3, 3, 2, cudaMemcpyHostToDevice));
    EXPECT_EQ(8, memory.bytes[2]);
    EXPECT_EQ(4, memory.bytes[memory.rowPitch + 3]);
    // Offset 4 plus 3 bytes reaches 7 in a row of 6; the next call starts at row 1 and would need
    // a third row.
    EXPECT_EQ(cudaErrorInvalidValue, cudaMemcpy2DToArray(array, 4, 0, rows, 3, 3, 2, cudaMemcpyHostToDevice))
        << "past the row's end";
    EXPECT_EQ(cudaErrorInvalidValue, cudaMemcpy2DToArray(array, 0, 1, rows, 3, 3, 2, cudaMemcpyHostToDevice))
        << "past the last row";
    EXPECT_EQ(cudaSuccess, cudaGraphicsUnmapResources(1, &resource, nullptr));
    // A resource that is no longer mapped cannot be unmapped again, though it can still be
    // unregistered.
    EXPECT_EQ(cudaErrorNotMapped, cudaGraphicsUnmapResources(1, &resource, nullptr));
    EXPECT_EQ(cudaSuccess, cudaGraphicsUnregisterResource(resource));
    EXPECT_EQ(0u, CmCudaFaults::LiveRegistrations());

    // The fault is tied to an adapter's LUID. The machine lists the software adapter first and
    // then the NVIDIA ones in reverse, so DX11 adapter 1 carries the LUID of NVIDIA device 1.
    CmCudaFaults::InjectRegistration(NmCudaTest::NvidiaLuid(1), cudaErrorUnknown);
    EXPECT_EQ(cudaErrorUnknown, cudaGraphicsD3D11RegisterResource(&resource, texture.Get(), 0));
    EXPECT_EQ(cudaSuccess, cudaGraphicsD3D11RegisterResource(&resource, texture.Get(), 0)) << "once";
    EXPECT_EQ(cudaSuccess, cudaGraphicsUnregisterResource(resource));
    (void)cudaGetLastError();
}

TEST_F(CudaStandIn, TexturesFilterLinearlyAndClamp)
{
    SmBlock block(4, 1);
    // Read as fractions of 255, these are 0, 1, 0.2 and 0.2.
    const uint8_t texels[] = {0, 255, 51, 51};
    ASSERT_EQ(cudaSuccess, cudaMemcpy2D(block.Bytes(), block.pitch, texels, 4, 4, 1, cudaMemcpyHostToDevice));
    CUDA_RESOURCE_DESC resource;
    // One channel of 8 bits, 4 texels by 1 row, with the pitch in bytes.
    resource.pitch2D = {block.pointer, CU_AD_FORMAT_UNSIGNED_INT8, 1, 4, 1, block.pitch};
    CUDA_TEXTURE_DESC description;
    description.addressMode[0] = description.addressMode[1] = CU_TR_ADDRESS_MODE_CLAMP;
    description.filterMode = CU_TR_FILTER_MODE_LINEAR;
    // With normalized coordinates, u from 0 to 1 spans the whole row whatever its width. No flag
    // asks for integer reads, so texels come back as fractions.
    description.flags = CU_TRSF_NORMALIZED_COORDINATES;
    CUtexObject texture = 0;
    ASSERT_EQ(CUDA_SUCCESS, cuTexObjectCreate(&texture, &resource, &description, nullptr));
    struct SmCase
    {
        // The position among texel centres is u * 4 - 0.5. For 0.3125 that is 0.75, which gives
        // 0.25 * 0 + 0.75 * 1 = 0.75.
        float u;
        float expected;
    } cases[] = {
        {0.125f, 0.0f},   // the centre of texel 0
        {0.25f, 0.5f},    // half way between texels 0 and 1
        {0.0f, 0.0f},     // clamped on the left
        {1.0f, 0.2f},     // clamped on the right
        {0.3125f, 0.75f}, // a quarter past the centre of texel 0 to 1
    };
    // A v of 0.5 is the centre of the single row, so the result depends on horizontal filtering
    // alone.
    for (const SmCase& c : cases)
        EXPECT_NEAR(c.expected, tex2D<float>(texture, c.u, 0.5f), 1e-6) << c.u;
    EXPECT_EQ(1u, CmCudaFaults::LiveTextureObjects());
    EXPECT_EQ(CUDA_SUCCESS, cuTexObjectDestroy(texture));
    EXPECT_EQ(CUDA_ERROR_INVALID_VALUE, cuTexObjectDestroy(texture));
    // The memory is unchanged and only the description claims a second row, so the bounds check
    // itself must refuse it.
    resource.pitch2D.height = 2;
    EXPECT_EQ(CUDA_ERROR_INVALID_VALUE, cuTexObjectCreate(&texture, &resource, &description, nullptr))
        << "more rows than the memory holds";
}

TEST_F(CudaStandIn, LaunchesRunRegisteredKernelsOverTheGrid)
{
    // A single row of 64 bytes is contiguous, so the kernel can treat it as 8 by 8 without knowing
    // the pitch.
    SmBlock block(64, 1);
    uint8_t* out = block.Bytes();
    uint32_t width = 8;
    // A launch takes the address of each argument, in the order of the kernel's parameters after
    // the thread. The variables must live until the launch returns.
    void* arguments[] = {&out, &width};
    // Before registration the kernel's address means nothing to the launch. The grid of 2 by 2
    // blocks of 4 by 4 threads makes 64 threads, one for each byte.
    EXPECT_EQ(cudaErrorInvalidDeviceFunction,
              cudaLaunchKernel(CudaKernelAddress<&WriteIndex>(), {2, 2, 1}, {4, 4, 1}, arguments, 0, nullptr));
    EXPECT_EQ(cudaErrorInvalidDeviceFunction, cudaGetLastError());
    RegisterCudaKernel<&WriteIndex>("WriteIndex");
    ASSERT_EQ(cudaSuccess,
              cudaLaunchKernel(CudaKernelAddress<&WriteIndex>(), {2, 2, 1}, {4, 4, 1}, arguments, 0, nullptr));
    for (uint32_t i = 0; i < 64; ++i)
        EXPECT_EQ(i, out[i]);
    CmCudaFaults::Inject(EmCudaCall::CudaLaunchKernel, cudaErrorLaunchFailure);
    EXPECT_EQ(cudaErrorLaunchFailure,
              cudaLaunchKernel(CudaKernelAddress<&WriteIndex>(), {1, 1, 1}, {1, 1, 1}, arguments, 0, nullptr));
    EXPECT_EQ(cudaErrorLaunchFailure, cudaGetLastError());
    // The first launch above expects an unregistered kernel, so running this test again in the
    // same process depends on this line.
    UnregisterCudaFunction(CudaKernelAddress<&WriteIndex>());
}

TEST_F(CudaStandIn, NppResizesBySuperSamplingAndNearestNeighbour)
{
    // Six by two pixels become three by one, so each destination pixel stands for a 2 by 2 square
    // of the source.
    SmBlock source(6, 2);
    SmBlock destination(3, 1);
    const uint8_t pixels[] = {0, 10, 20, 30, 40, 50, 2, 12, 22, 32, 42, 52};
    ASSERT_EQ(cudaSuccess, cudaMemcpy2D(source.Bytes(), source.pitch, pixels, 6, 6, 2, cudaMemcpyHostToDevice));
    const NppiSize from{6, 2}, to{3, 1};
    const NppiRect all{0, 0, 6, 2}, allTo{0, 0, 3, 1};
    const auto step = [](const SmBlock& b) { return static_cast<int32_t>(b.pitch); };
    ASSERT_EQ(NPP_SUCCESS, nppiResize_8u_C1R_Ctx(source.Bytes(), step(source), from, all, destination.Bytes(),
                                                 step(destination), to, allTo, NPPI_INTER_SUPER, {}));
    // Each value is the mean of its square: (0 + 10 + 2 + 12) / 4 = 6, then 26 and 46.
    EXPECT_EQ((std::vector<uint8_t>{6, 26, 46}), std::vector<uint8_t>(destination.Bytes(), destination.Bytes() + 3));
    ASSERT_EQ(NPP_SUCCESS, nppiResize_8u_C1R_Ctx(source.Bytes(), step(source), from, all, destination.Bytes(),
                                                 step(destination), to, allTo, NPPI_INTER_NN, {}));
    // The centre of destination pixel 0 falls at (0 + 0.5) * 2 = 1 in both directions, so row 1,
    // column 1 is taken: 12. Columns 3 and 5 follow.
    EXPECT_EQ((std::vector<uint8_t>{12, 32, 52}), std::vector<uint8_t>(destination.Bytes(), destination.Bytes() + 3));
    EXPECT_EQ(NPP_NULL_POINTER_ERROR, nppiResize_8u_C1R_Ctx(nullptr, step(source), from, all, destination.Bytes(),
                                                            step(destination), to, allTo, NPPI_INTER_NN, {}));
    // The region is 7 wide in an image declared 6 wide, which is refused from the sizes alone,
    // before the memory is looked at.
    EXPECT_EQ(NPP_SIZE_ERROR,
              nppiResize_8u_C1R_Ctx(source.Bytes(), step(source), from, {0, 0, 7, 2}, destination.Bytes(),
                                    step(destination), to, allTo, NPPI_INTER_NN, {}));
    EXPECT_EQ(NPP_BAD_ARGUMENT_ERROR,
              nppiResize_8u_C1R_Ctx(source.Bytes(), step(source), {6, 3}, all, destination.Bytes(), step(destination),
                                    to, allTo, NPPI_INTER_NN, {}))
        << "a third row the memory does not hold";
}

TEST_F(CudaStandIn, DecodersAreMadeInTheCurrentContextAndGoWithout)
{
    CUVIDDECODECREATEINFO info;
    info.ulWidth = info.ulTargetWidth = 64;
    info.ulHeight = info.ulTargetHeight = 32;
    info.ulNumDecodeSurfaces = 4;
    info.ulNumOutputSurfaces = 1;
    CUvideodecoder decoder = nullptr;
    ASSERT_EQ(CUDA_SUCCESS, cuvidCreateDecoder(&decoder, &info));
    EXPECT_EQ(1u, CmCudaFaults::LiveDecoders());
    // One surface above the limit, tried while a context is current so that the count is the sole
    // reason for the refusal.
    info.ulNumDecodeSurfaces = NvdecMostDecodeSurfaces + 1;
    CUvideodecoder refused = nullptr;
    EXPECT_EQ(CUDA_ERROR_INVALID_VALUE, cuvidCreateDecoder(&refused, &info));
    ASSERT_EQ(CUDA_SUCCESS, cuCtxPopCurrent_v2(nullptr));
    // Back to a valid count, which leaves the missing context as the reason for the next refusal.
    info.ulNumDecodeSurfaces = 4;
    EXPECT_EQ(CUDA_ERROR_INVALID_CONTEXT, cuvidCreateDecoder(&refused, &info));
    EXPECT_EQ(CUDA_SUCCESS, cuvidDestroyDecoder(decoder)) << "no context needed";
    EXPECT_EQ(0u, CmCudaFaults::LiveDecoders());
    EXPECT_EQ(CUDA_ERROR_INVALID_HANDLE, cuvidDestroyDecoder(nullptr));
}

namespace
{
// Gives the digest as lowercase hex, the text form compared with the reference sums. Two digits
// per byte keep leading zeros, so a byte of 10 becomes "0a" and the 16 bytes give 32 characters.
std::string Md5(const uint8_t* data, size_t size)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(data, size, digest, &length, EVP_md5(), nullptr);
    std::string hex;
    char pair[3];
    for (unsigned int i = 0; i < length; ++i)
    {
        std::snprintf(pair, sizeof(pair), "%02x", digest[i]);
        hex += pair;
    }
    return hex;
}

// What a parser owner sees: the formats announced, the timestamps and sums of the pictures
// displayed (mapped as NV12 through the decoder made at the first format).
struct SmParserOwner
{
    std::vector<CUVIDEOFORMAT> formats;
    std::vector<int64_t> timestamps;
    std::vector<std::string> sums;
    // Made by OnSequence and not freed by this struct: the test destroys it after the parser,
    // whose callbacks use it.
    CUvideodecoder decoder = nullptr;
    // Keeps the decoder's real status, because the parser reports a refusing callback as
    // CUDA_ERROR_UNKNOWN.
    CUresult decodeStatus = CUDA_SUCCESS;
    int32_t surfaces = 4;

    // The parser takes plain function pointers, so the callbacks are static and find their object
    // through the user pointer. Returning the surface count accepts the format and replaces the
    // parser's initial maximum of 1; returning 0 refuses it.
    static int32_t OnSequence(void* user, CUVIDEOFORMAT* format)
    {
        auto& self = *static_cast<SmParserOwner*>(user);
        self.formats.push_back(*format);
        CUVIDDECODECREATEINFO info;
        info.CodecType = format->codec;
        // The right and bottom edges serve as width and height, which holds for pictures whose
        // display area starts at 0, 0.
        info.ulWidth = info.ulTargetWidth = static_cast<uint32_t>(format->display_area.right);
        info.ulHeight = info.ulTargetHeight = static_cast<uint32_t>(format->display_area.bottom);
        info.ulNumDecodeSurfaces = static_cast<uint32_t>(self.surfaces);
        // One output surface allows one mapped picture at a time, so OnDisplay has to unmap each
        // before the next is mapped.
        info.ulNumOutputSurfaces = 1;
        return cuvidCreateDecoder(&self.decoder, &info) == CUDA_SUCCESS ? self.surfaces : 0;
    }
    static int32_t OnDecode(void* user, CUVIDPICPARAMS* picture)
    {
        auto& self = *static_cast<SmParserOwner*>(user);
        self.decodeStatus = cuvidDecodePicture(self.decoder, picture);
        return self.decodeStatus == CUDA_SUCCESS ? 1 : 0;
    }
    static int32_t OnDisplay(void* user, CUVIDPARSERDISPINFO* display)
    {
        auto& self = *static_cast<SmParserOwner*>(user);
        self.timestamps.push_back(display->timestamp);
        uint64_t pointer = 0;
        uint32_t pitch = 0;
        CUVIDPROCPARAMS parameters;
        if (cuvidMapVideoFrame64(self.decoder, display->picture_index, &pointer, &pitch, &parameters) != CUDA_SUCCESS)
            return 0;
        const uint32_t width = static_cast<uint32_t>(self.formats.back().display_area.right);
        // NV12 has half as many chroma rows as luma rows: 48 lines of luma make 72 rows in total,
        // and 72 * 2 / 3 gives back the 48.
        const uint32_t rows = static_cast<uint32_t>(self.formats.back().display_area.bottom) * 3 / 2;
        // Summed as planar 4:2:0, which ffmpeg gives JPEG pictures in without changing their range.
        const uint32_t height = rows * 2 / 3;
        std::vector<uint8_t> planar(size_t{width} * rows);
        const auto* frame = reinterpret_cast<const uint8_t*>(pointer);
        // Rows are copied one by one to drop the padding between width and pitch, which would
        // otherwise enter the sum.
        for (uint32_t row = 0; row < height; ++row)
            std::memcpy(planar.data() + size_t{row} * width, frame + row * pitch, width);
        // For 64 by 48 the luma takes 3072 bytes, U starts there, and V starts 32 * 24 = 768 bytes
        // later, at 3840.
        uint8_t* u = planar.data() + size_t{width} * height;
        uint8_t* v = u + size_t{width / 2} * (height / 2);
        for (uint32_t row = 0; row < height / 2; ++row)
            for (uint32_t x = 0; x < width / 2; ++x)
            {
                // The chroma rows follow the luma at the same pitch, with U in the even bytes and
                // V in the odd ones.
                u[row * (width / 2) + x] = frame[(height + row) * pitch + 2 * x];
                v[row * (width / 2) + x] = frame[(height + row) * pitch + 2 * x + 1];
            }
        self.sums.push_back(Md5(planar.data(), planar.size()));
        // The sum is taken before this, since the frame's memory may be used only while it is
        // mapped.
        return cuvidUnmapVideoFrame64(self.decoder, pointer) == CUDA_SUCCESS ? 1 : 0;
    }
};

// The parser keeps the owner's address, so the owner must outlive it. Creation is checked with
// EXPECT because a fatal check cannot be used in a function that returns a value.
CUvideoparser Parser(cudaVideoCodec codec, SmParserOwner& owner)
{
    CUVIDPARSERPARAMS parameters;
    parameters.CodecType = codec;
    parameters.ulMaxNumDecodeSurfaces = 1;
    parameters.pUserData = &owner;
    parameters.pfnSequenceCallback = &SmParserOwner::OnSequence;
    parameters.pfnDecodePicture = &SmParserOwner::OnDecode;
    parameters.pfnDisplayPicture = &SmParserOwner::OnDisplay;
    CUvideoparser parser = nullptr;
    EXPECT_EQ(CUDA_SUCCESS, cuvidCreateVideoParser(&parser, &parameters));
    return parser;
}
} // namespace

TEST_F(CudaStandIn, TheParserDisplaysEveryPictureInPresentationOrderWithItsPacketsTimestamp)
{
    // The first two cases ask for B pictures, which are coded in another order than they are
    // shown, so a parser that merely kept packet order would fail.
    struct SmCase
    {
        cudaVideoCodec codec;
        std::string encode, format, planar;
    } cases[] = {
        {cudaVideoCodec_H264, "-c:v libx264 -profile:v main -bf 2 -g 50", "h264", "yuv420p"},
        {cudaVideoCodec_HEVC, "-c:v libx265 -x265-params log-level=none -bf 2", "hevc", "yuv420p"},
        {cudaVideoCodec_AV1, "-c:v libaom-av1 -cpu-used 8 -g 8", "obu", "yuv420p"},
        {cudaVideoCodec_JPEG, "-c:v mjpeg", "mjpeg", "yuvj420p"},
    };
    for (const SmCase& c : cases)
    {
        SCOPED_TRACE(c.format);
        const auto stream = NmTestSupport::EncodeTestStream("64x48", 8, c.encode, c.format);
        SmParserOwner owner;
        const CUvideoparser parser = Parser(c.codec, owner);
        for (size_t i = 0; i < stream->m_packets.size(); ++i)
        {
            CUVIDSOURCEDATAPACKET packet;
            packet.flags = CUVID_PKT_TIMESTAMP;
            packet.payload = stream->Data(i);
            packet.payload_size = static_cast<uint32_t>(stream->Size(i));
            // The timestamp encodes the packet's index, so each displayed picture can be traced to
            // its packet: a display order of 0, 2, 1 would give 100, 102, 101.
            packet.timestamp = static_cast<int64_t>(100 + i);
            ASSERT_EQ(CUDA_SUCCESS, cuvidParseVideoData(parser, &packet)) << i;
        }
        // An end-of-stream packet without payload flushes the pictures still held back for
        // reordering; without it the last ones would not be displayed.
        CUVIDSOURCEDATAPACKET end;
        end.flags = CUVID_PKT_ENDOFSTREAM;
        ASSERT_EQ(CUDA_SUCCESS, cuvidParseVideoData(parser, &end));
        // The format must be announced once, as a second announcement would make another decoder
        // and lose the handle of the first.
        ASSERT_EQ(1u, owner.formats.size());
        EXPECT_EQ(64, owner.formats[0].display_area.right);
        EXPECT_EQ(48, owner.formats[0].display_area.bottom);
        std::vector<int64_t> order;
        for (const uint32_t packet : stream->m_displayOrder)
            order.push_back(100 + packet);
        EXPECT_EQ(order, owner.timestamps);
        EXPECT_EQ(NmTestSupport::FrameMd5s(stream->m_path, c.planar), owner.sums);
        EXPECT_EQ(CUDA_SUCCESS, cuvidDestroyVideoParser(parser));
        EXPECT_EQ(CUDA_SUCCESS, cuvidDestroyDecoder(owner.decoder));
    }
}

TEST_F(CudaStandIn, TheParserStopsWhenItsOwnerRefusesAPicture)
{
    const auto stream = NmTestSupport::EncodeTestStream("64x48", 2, "-c:v mjpeg", "mjpeg");
    SmParserOwner owner;
    const CUvideoparser parser = Parser(cudaVideoCodec_JPEG, owner);
    // Makes the decode call fail after the format callback has already created the decoder, which
    // is why the decoder is still destroyed at the end.
    CmCudaFaults::Inject(EmCudaCall::CuvidDecodePicture, CUDA_ERROR_INVALID_HANDLE);
    CUVIDSOURCEDATAPACKET packet;
    packet.payload = stream->Data(0);
    packet.payload_size = static_cast<uint32_t>(stream->Size(0));
    EXPECT_EQ(CUDA_ERROR_UNKNOWN, cuvidParseVideoData(parser, &packet));
    EXPECT_EQ(CUDA_ERROR_INVALID_HANDLE, owner.decodeStatus);
    // A picture that was refused at decoding must not reach the display callback.
    EXPECT_TRUE(owner.timestamps.empty());
    // Just the stated size grows, not the buffer, so the parser has to refuse it before reading
    // the payload.
    packet.payload_size = NvdecLargestPacket + 1;
    EXPECT_EQ(CUDA_ERROR_INVALID_VALUE, cuvidParseVideoData(parser, &packet));
    EXPECT_EQ(CUDA_SUCCESS, cuvidDestroyVideoParser(parser));
    EXPECT_EQ(CUDA_SUCCESS, cuvidDestroyDecoder(owner.decoder));
}
