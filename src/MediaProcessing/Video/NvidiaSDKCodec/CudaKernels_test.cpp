/*
 * Checks the NV12 and BGRA conversions by running them on device 0 and comparing the bytes read
 * back. Two tests feed flat 2 x 2 blocks, one colour each, so that a pixel's result depends on one
 * YUV or BGR triple and can be worked out by hand. The third runs a smooth picture through
 * CmNvidiaImageTransformer and takes ffmpeg as the reference. Each test writes a source surface,
 * converts on the default stream and reads the destination back as tightly packed rows.
 */
#include "MediaProcessing/Video/NvidiaSDKCodec/CudaKernels.h"

#include "MediaProcessing/Video/NvidiaSDKCodec/NvidiaImageTransformer.h"
#include "MediaProcessing/Video/NvidiaSDKCodec/NvidiaSDKCodecTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>

using namespace NmMediaProcessing;
using namespace NmPlatform;
using NmMediaProcessing::NmNvidiaTest::BusId;
using NmMediaProcessing::NmNvidiaTest::CmNvidiaTest;

namespace
{
class CudaKernels : public CmNvidiaTest
{
protected:
    // The launches need the device's context current, so the binding is made once the base fixture
    // is ready and lasts for the whole test body.
    void SetUp() override
    {
        CmNvidiaTest::SetUp();
        m_bound.emplace(BusId(0));
    }
    void TearDown() override
    {
        // Released before the base fixture is torn down, the reverse of the order in SetUp.
        m_bound.reset();
        CmNvidiaTest::TearDown();
    }

    std::optional<CmNvidiaContextChecker> m_bound;
};

using SmTriple = std::array<uint8_t, 3>;

// One 2 x 2 block per case, side by side: its luma, chroma and the picture's bytes.
struct SmBlocks
{
    std::vector<uint8_t> nv12;
    uint32_t width;
};

// Lays the triples out as an NV12 picture two rows high: two luma rows, then one row of
// interleaved chroma pairs, hence width * 3 bytes. With four triples the width is 8, and triple 1
// fills luma bytes 2, 3, 10 and 11 and chroma bytes 18 and 19.
SmBlocks Blocks(const std::vector<SmTriple>& yuv)
{
    const auto width = static_cast<uint32_t>(2 * yuv.size());
    std::vector<uint8_t> nv12(size_t{width} * 3);
    for (size_t i = 0; i < yuv.size(); ++i)
    {
        for (size_t row = 0; row < 2; ++row)
            nv12[row * width + 2 * i] = nv12[row * width + 2 * i + 1] = yuv[i][0];
        nv12[2 * width + 2 * i] = yuv[i][1];
        nv12[2 * width + 2 * i + 1] = yuv[i][2];
    }
    return {nv12, width};
}
} // namespace

TEST_F(CudaKernels, NV12ToBgraFollowsEachConventionsFormulas)
{
    // The expected triples are in memory order, blue first. For BT.601, {81, 90, 240} gives red
    // (298 * 81 - 4640 + 409 * 112) >> 8 = 255, while blue falls below zero and is clamped to 0.
    struct SmCase
    {
        uint32_t convention;
        std::vector<SmTriple> yuv;
        std::vector<SmTriple> bgr;
    } cases[] = {
        {NvidiaJFIF,
         {{0, 128, 128}, {255, 128, 128}, {128, 128, 128}, {90, 30, 220}},
         {{0, 0, 0}, {255, 255, 255}, {128, 128, 128}, {0, 58, 219}}},
        {NvidiaBT601,
         {{16, 128, 128}, {235, 128, 128}, {81, 90, 240}, {200, 200, 40}},
         {{0, 0, 0}, {255, 255, 255}, {0, 0, 255}, {255, 255, 74}}},
        {NvidiaFullRange,
         {{0, 128, 128}, {255, 128, 128}, {100, 200, 50}, {60, 10, 250}},
         {{0, 0, 0}, {255, 255, 255}, {246, 117, 11}, {0, 36, 199}}},
    };
    for (const SmCase& c : cases)
    {
        SCOPED_TRACE(c.convention);
        const SmBlocks blocks = Blocks(c.yuv);
        const auto source = Surface(0, blocks.width, 2, DXGI_FORMAT_NV12, false, c.convention);
        const auto destination = Surface(0, blocks.width, 2, DXGI_FORMAT_B8G8R8A8_UNORM, false);
        Write(*source, blocks.nv12, blocks.width);
        ASSERT_EQ(cudaSuccess, ConvertNV12ToBGRA(nullptr, *source, *destination));
        const std::vector<uint8_t> bgra = Read(*destination, 4 * blocks.width, 2);
        for (size_t i = 0; i < c.bgr.size(); ++i)
            for (size_t row = 0; row < 2; ++row)
                for (size_t column = 2 * i; column < 2 * i + 2; ++column)
                {
                    // Read packs the rows, so the row step is 4 * width bytes and not the
                    // surface's pitch.
                    const uint8_t* pixel = bgra.data() + row * 4 * blocks.width + 4 * column;
                    EXPECT_EQ(c.bgr[i], (SmTriple{pixel[0], pixel[1], pixel[2]})) << "block " << i;
                    EXPECT_EQ(255, pixel[3]);
                }
    }
    // Convention 0 matches no kernel. A conversion that ran would have left 255 in the alpha
    // bytes, so 32 zero bytes (two rows of four pixels) show that the destination was not touched.
    const auto unknown = Surface(0, 4, 2, DXGI_FORMAT_NV12, false, 0);
    const auto destination = Surface(0, 4, 2, DXGI_FORMAT_B8G8R8A8_UNORM, false);
    EXPECT_EQ(cudaErrorLaunchFailure, ConvertNV12ToBGRA(nullptr, *unknown, *destination));
    EXPECT_EQ(std::vector<uint8_t>(32, 0), Read(*destination, 16, 2)) << "nothing launched";
}

TEST_F(CudaKernels, BgraToNV12FollowsEachConventionsFormulas)
{
    const std::vector<SmTriple> bgr = {{255, 255, 255}, {0, 0, 0}, {0, 0, 255}, {255, 0, 0}};
    // The conventions differ by small amounts that an exact comparison must keep: white has V 128
    // in JFIF but 127 in full range, and luma 235 in BT.601.
    struct SmCase
    {
        const void* kernel;
        std::vector<SmTriple> yuv;
    } cases[] = {
        {CudaKernelAddress<&ksColorConversion_BGRAToNV12JFIF>(),
         {{255, 128, 128}, {0, 128, 128}, {77, 85, 255}, {29, 255, 107}}},
        {CudaKernelAddress<&ksColorConversion_BGRAToNV12BT601>(),
         {{235, 128, 128}, {16, 128, 128}, {82, 90, 240}, {41, 240, 110}}},
        {CudaKernelAddress<&ksColorConversion_BGRAToNV12FullRange>(),
         {{255, 128, 127}, {0, 128, 128}, {77, 90, 255}, {29, 240, 102}}},
    };
    // Not const, because their addresses go into the array of void pointers below.
    uint32_t width = 8, height = 2;
    std::vector<uint8_t> bgra(4 * width * height);
    for (size_t i = 0; i < bgr.size(); ++i)
        for (size_t row = 0; row < 2; ++row)
            for (size_t column = 2 * i; column < 2 * i + 2; ++column)
                std::copy(bgr[i].begin(), bgr[i].end(), bgra.begin() + row * 4 * width + 4 * column);
    for (const SmCase& c : cases)
    {
        const auto source = Surface(0, width, height, DXGI_FORMAT_B8G8R8A8_UNORM, false);
        const auto destination = Surface(0, width, height, DXGI_FORMAT_NV12, false);
        Write(*source, bgra, 4 * width);
        const auto* from = reinterpret_cast<const uint8_t*>(source->CudaDevicePointer());
        auto* to = reinterpret_cast<uint8_t*>(destination->CudaDevicePointer());
        auto fromPitch = static_cast<uint32_t>(source->CudaPitch());
        auto toPitch = static_cast<uint32_t>(destination->CudaPitch());
        // The runtime takes the address of each argument, in the order of FnConversionKernel's
        // parameters; the pointers and pitches must therefore be variables that live until the
        // launch.
        void* arguments[] = {&width, &height, &from, &fromPitch, &to, &toPitch};
        // One block of 16 x 16 threads covers the picture: at 2 x 2 pixels per thread only 4 x 1
        // of them have pixels to convert, and the others must write nothing.
        ASSERT_EQ(cudaSuccess, cudaLaunchKernel(c.kernel, {1, 1, 1}, {16, 16, 1}, arguments, 0, nullptr));
        EXPECT_EQ(Blocks(c.yuv).nv12, Read(*destination, width, 3));
    }
}

TEST_F(CudaKernels, BT601ConversionAgreesWithFfmpeg)
{
    // Half the height is 27 thread rows, which is no multiple of the block side of 16, so the last
    // row of blocks is only partly used.
    constexpr uint32_t Width = 96, Height = 54;
    const std::vector<uint8_t> nv12 = NmNvidiaTest::SmoothNv12(Width, Height);
    const auto source = Surface(0, Width, Height, DXGI_FORMAT_NV12, false, NvidiaBT601);
    const auto destination = Surface(0, Width, Height, DXGI_FORMAT_B8G8R8A8_UNORM, false);
    Write(*source, nv12, Width);
    ASSERT_EQ(cudaSuccess, CmNvidiaImageTransformer::ConvertNV12SurfaceToBGRA(nullptr, *source, *destination));
    // ffmpeg's fast path rounds off by up to 3 on its own; its accurate one is the reference.
    const std::string accurate = "-sws_flags bilinear+accurate_rnd+full_chroma_int";
    EXPECT_GE(2, NmNvidiaTest::MaxDifference(NmNvidiaTest::Ffmpeg(nv12, "nv12", Width, Height, accurate, "bgra"),
                                             Read(*destination, 4 * Width, Height)));
}
