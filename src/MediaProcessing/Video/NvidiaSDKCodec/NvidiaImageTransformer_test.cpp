/*
 * Checks the transformer on the emulated GPUs: its NPP context, both ways of scaling, and the
 * conversions to BGRA and grayscale. The fixture keeps GPU 1's context bound and a stream open
 * during each test. Pictures are written to device memory, processed and read back, then compared
 * with ffmpeg's output or with bytes computed in the test. Failures are provoked by injecting
 * faults into single CUDA or NPP calls, and a test has to use up or clear what it injects, since
 * the base fixture checks for leftover errors.
 */
#include "MediaProcessing/Video/NvidiaSDKCodec/NvidiaImageTransformer.h"

#include "MediaProcessing/Video/HardwareInformation/HardwareInformationTestSupport.h"
#include "MediaProcessing/Video/NvidiaSDKCodec/NvidiaSDKCodecTestSupport.h"
#include "Platform/DebugOutput/DebugOutput.h"

#include <gtest/gtest.h>

#include <optional>

using namespace NmMediaProcessing;
using namespace NmPlatform;
using NmHardwareInformation::NmTest::ExpectError;
using NmMediaProcessing::NmNvidiaTest::BusId;
using NmMediaProcessing::NmNvidiaTest::CmNvidiaTest;

namespace
{
class NvidiaImageTransformer : public CmNvidiaTest
{
protected:
    void SetUp() override
    {
        CmNvidiaTest::SetUp();
        // Bound before the stream is created, so that the stream belongs to GPU 1; the binding
        // then lasts until TearDown.
        m_bound.emplace(BusId(1));
        // The flag value 1 is what the context test expects back in nStreamFlags.
        ASSERT_EQ(cudaSuccess, cudaStreamCreateWithFlags(&m_stream, 1));
    }
    void TearDown() override
    {
        // The stream goes while its context is still bound. The binding has to end before the base
        // TearDown, which fails the test if a context is still current.
        cudaStreamDestroy(m_stream);
        m_bound.reset();
        CmNvidiaTest::TearDown();
    }

    // The NV12 picture of `surface` as a device-memory description.
    static CmDeviceSurface Described(const CmNvidiaDxSurface& surface)
    {
        // Labelled NV12 whatever the surface's real format is, so it should be given NV12
        // surfaces.
        return CmDeviceSurface(surface.CudaDevicePointer(), surface.Size().m_width, surface.Size().m_height,
                               surface.CudaPitch(), NvidiaNV12, NvidiaBT601);
    }

    // Optional so that SetUp and TearDown decide when the binding starts and ends: after the base
    // SetUp has started the machine and before the base TearDown checks it.
    std::optional<CmNvidiaContextChecker> m_bound;
    cudaStream_t m_stream = nullptr;
};

// A surface whose device memory is gone.
class CmWithoutMemory : public CmNvidiaDxSurface
{
public:
    using CmNvidiaDxSurface::CmNvidiaDxSurface;
    // Only the pointer is replaced. Size and pitch are still those of a real surface, so a refusal
    // can be traced to the zero pointer.
    CUdeviceptr CudaDevicePointer() const override { return 0; }
};
} // namespace

TEST_F(NvidiaImageTransformer, TheNppContextDescribesTheStreamsDevice)
{
    const auto context = CmNvidiaImageTransformer::CreateNPPContext(m_stream);
    ASSERT_TRUE(context);
    EXPECT_EQ(m_stream, context->hStream);
    // The id is that of the bound device, GPU 1.
    EXPECT_EQ(1, context->nCudaDeviceId);
    EXPECT_EQ(46, context->nMultiProcessorCount);
    EXPECT_EQ(1536, context->nMaxThreadsPerMultiProcessor);
    EXPECT_EQ(1024, context->nMaxThreadsPerBlock);
    EXPECT_EQ(48u * 1024, context->nSharedMemPerBlock);
    EXPECT_EQ(8, context->nCudaDevAttrComputeCapabilityMajor);
    EXPECT_EQ(6, context->nCudaDevAttrComputeCapabilityMinor);
    EXPECT_EQ(1u, context->nStreamFlags);

    struct SmCase
    {
        EmCudaCall call;
        // How many calls of this kind pass before the fault strikes: 1 lets the query for the
        // major version through and fails the one for the minor version.
        uint32_t skip;
        std::string line;
    } cases[] = {
        {EmCudaCall::CudaGetDevice, 0, "### Could not get current Cuda device!"},
        {EmCudaCall::CudaDeviceGetAttribute, 0,
         "### cudaDeviceGetAttribute() failed for 'cudaDevAttrComputeCapabilityMajor'"},
        {EmCudaCall::CudaDeviceGetAttribute, 1,
         "### cudaDeviceGetAttribute() failed for 'cudaDevAttrComputeCapabilityMinor'"},
        {EmCudaCall::CudaStreamGetFlags, 0, "### cudaStreamGetFlags() failed"},
        {EmCudaCall::CudaGetDeviceProperties, 0, "### cudaGetDeviceProperties() failed"},
    };
    for (const SmCase& c : cases)
    {
        CmDebugOutputCapture output;
        CmCudaFaults::Inject(c.call, cudaErrorUnknown, 1, c.skip);
        EXPECT_FALSE(CmNvidiaImageTransformer::CreateNPPContext(m_stream)) << c.line;
        // The whole captured text is compared, so a second line from a later query would fail the
        // test as well.
        EXPECT_EQ("Error: 999 unknown error " + c.line, output.GetText());
        // Reading the last error also resets it; otherwise the base TearDown would report an error
        // left behind.
        cudaGetLastError();
    }
    CmDebugOutputCapture output;
    EXPECT_FALSE(CmNvidiaImageTransformer::CreateNPPContext(nullptr));
    // No "Error: 999" prefix here: a null stream is refused before any runtime call that could
    // supply a status.
    EXPECT_EQ("### The given Cuda device for CreateNPPContext() is nullptr!", output.GetText());
}

TEST_F(NvidiaImageTransformer, ScalingAgreesWithFfmpegsFilters)
{
    // Divisible by 2 and by 3 with even results, 96x54 and 64x36, so the chroma planes come out
    // whole as well, 48x27 and 32x18 pairs.
    constexpr uint32_t Width = 192, Height = 108;
    const std::vector<uint8_t> nv12 = NmNvidiaTest::SmoothNv12(Width, Height);
    const auto source = Surface(1, Width, Height, DXGI_FORMAT_NV12, false);
    Write(*source, nv12, Width);
    CmNvidiaImageTransformer transformer(*CmNvidiaImageTransformer::CreateNPPContext(m_stream));
    for (const uint32_t divisor : {2u, 3u})
    {
        const uint32_t width = Width / divisor, height = Height / divisor;
        const std::string size = "-vf scale=" + std::to_string(width) + ":" + std::to_string(height);
        SCOPED_TRACE(divisor);
        const auto npp = Surface(1, width, height, DXGI_FORMAT_NV12, false);
        ASSERT_TRUE(transformer.ResizeNV12Surface(Described(*source), npp));
        // Up to two levels of difference are accepted. MaxDifference returns 256 for unequal
        // lengths, so output of the wrong size fails too. The area filter is the counterpart of
        // NPP's super sampling.
        EXPECT_GE(2, NmNvidiaTest::MaxDifference(
                         NmNvidiaTest::Ffmpeg(nv12, "nv12", Width, Height, size + ":flags=area", "nv12"),
                         Read(*npp, width, height * 3 / 2)));
        const auto kernels = Surface(1, width, height, DXGI_FORMAT_NV12, false);
        ASSERT_EQ(cudaSuccess, CmNvidiaImageTransformer::ScaleNV12Surface(m_stream, Described(*source), *kernels));
        // The kernels are held against ffmpeg's bilinear filter instead of the area filter.
        EXPECT_GE(2, NmNvidiaTest::MaxDifference(
                         NmNvidiaTest::Ffmpeg(nv12, "nv12", Width, Height, size + ":flags=bilinear", "nv12"),
                         Read(*kernels, width, height * 3 / 2)));
    }
    // The kernel scaling has to destroy the texture objects it creates; any left over would add up
    // with every frame.
    EXPECT_EQ(0u, CmCudaFaults::LiveTextureObjects());
    CmCudaFaults::Inject(EmCudaCall::CuTexObjectCreate, CUDA_ERROR_OUT_OF_MEMORY);
    const auto destination = Surface(1, Width / 2, Height / 2, DXGI_FORMAT_NV12, false);
    // The caller sees an invalid texture, not the out-of-memory code that was injected into the
    // texture's creation.
    EXPECT_EQ(cudaErrorInvalidTexture,
              CmNvidiaImageTransformer::ScaleNV12Surface(m_stream, Described(*source), *destination));
}

TEST_F(NvidiaImageTransformer, ResizingNeedsMemoryOnBothSides)
{
    const auto source = Surface(1, 16, 8, DXGI_FORMAT_NV12, false);
    const auto destination = Surface(1, 8, 4, DXGI_FORMAT_NV12, false);
    std::shared_ptr<CmNvidiaDxSurface> withoutMemory;
    {
        // The Surface helper binds the context itself; this surface is built without it, so the
        // binding is made here.
        CmNvidiaContextChecker bound(BusId(1));
        withoutMemory = std::make_shared<CmWithoutMemory>(8, 4, DXGI_FORMAT_NV12, NvidiaBT601, Entry(1),
                                                          DxSurfaceShaderInput, false);
    }
    CmNvidiaImageTransformer transformer(*CmNvidiaImageTransformer::CreateNPPContext(m_stream));
    // An NPP failure that stays pending shows that none of the refused calls reached NPP.
    CmCudaFaults::Inject(EmCudaCall::NppiResize, NPP_SIZE_ERROR);
    // Three refusals, one cause each: a source without memory, no destination, and a destination
    // without memory.
    EXPECT_FALSE(transformer.ResizeNV12Surface(CmDeviceSurface(0, 16, 8, 256, NvidiaNV12, NvidiaBT601), destination));
    EXPECT_FALSE(transformer.ResizeNV12Surface(Described(*source), nullptr));
    EXPECT_FALSE(transformer.ResizeNV12Surface(Described(*source), withoutMemory));
    // The first call to get as far as NPP, so it uses up the pending fault. The same arguments
    // succeed on the next line, which shows that the fault was the reason.
    EXPECT_FALSE(transformer.ResizeNV12Surface(Described(*source), destination)) << "NPP's failure";
    EXPECT_TRUE(transformer.ResizeNV12Surface(Described(*source), destination));
}

TEST_F(NvidiaImageTransformer, ConversionNeedsSurfacesOfOneSize)
{
    const auto source = Surface(1, 16, 8, DXGI_FORMAT_NV12, false);
    const auto destination = Surface(1, 16, 10, DXGI_FORMAT_B8G8R8A8_UNORM, false);
    // 16 * 12 bytes are 8 luma rows and 4 chroma rows. The value 200 is not zero, so a conversion
    // that ran after all would show in the destination.
    Write(*source, std::vector<uint8_t>(16 * 12, 200), 16);
    EXPECT_EQ(cudaErrorInvalidValue,
              CmNvidiaImageTransformer::ConvertNV12SurfaceToBGRA(m_stream, *source, *destination));
    // 16 BGRA pixels make rows of 64 bytes. The destination was not written to, and it is expected
    // to still read as zeros.
    EXPECT_EQ(std::vector<uint8_t>(64 * 10, 0), Read(*destination, 64, 10)) << "nothing launched";
}

TEST_F(NvidiaImageTransformer, GrayscaleIsExactlyTheLumaPlane)
{
    const auto source = Surface(1, 16, 8, DXGI_FORMAT_NV12, false);
    // Larger than the source on purpose: the margin shows whether the copy stays within the
    // source's extent.
    const auto destination = Surface(1, 20, 10, DXGI_FORMAT_R8_UNORM, false);
    std::vector<uint8_t> nv12(16 * 12);
    // The 192 bytes get the distinct values 0 to 191, so a shifted row or a chroma byte in the
    // result would be noticed.
    for (size_t i = 0; i < nv12.size(); ++i)
        nv12[i] = static_cast<uint8_t>(i);
    Write(*source, nv12, 16);
    // 0xEE is 238, a value that does not occur in the source, so untouched bytes can be told from
    // copied ones.
    Write(*destination, std::vector<uint8_t>(20 * 10, 0xEE), 20);
    EXPECT_EQ(cudaSuccess, CmNvidiaImageTransformer::ConvertNV12SurfaceToGrayscale(m_stream, *source, *destination));
    std::vector<uint8_t> expected(20 * 10, 0xEE);
    // Source row 1, bytes 16 to 31, belongs at bytes 20 to 35 of the destination. The last 4
    // columns and the last 2 rows keep 0xEE.
    for (size_t row = 0; row < 8; ++row)
        std::copy_n(nv12.begin() + static_cast<ptrdiff_t>(row * 16), 16,
                    expected.begin() + static_cast<ptrdiff_t>(row * 20));
    EXPECT_EQ(expected, Read(*destination, 20, 10));

    CmCudaFaults::Inject(EmCudaCall::CuMemcpy2DAsync, CUDA_ERROR_UNKNOWN);
    // A copy that can't be queued has to throw instead of returning a status, with the driver's
    // text, the method's name and code 2.
    ExpectError<NmError::CmIntegrityError>(
        [&] { CmNvidiaImageTransformer::ConvertNV12SurfaceToGrayscale(m_stream, *source, *destination); },
        "Error: 999 unknown error Error copying image data (y-plane) from device memory to host memory!",
        "NmMediaProcessing::CmNvidiaImageTransformer::ConvertNV12SurfaceToGrayscale", 2);
}
