#pragma once

#include "MediaProcessing/Video/HardwareInformation/DX11Information.h"
#include "MediaProcessing/Video/HardwareInformation/NvidiaInitialization.h"
#include "MediaProcessing/Video/NvidiaSDKCodec/CudaKernels.h"
#include "MediaProcessing/Video/NvidiaSDKCodec/NvidiaContextManager.h"
#include "MediaProcessing/Video/NvidiaSDKCodec/NvidiaDxSurface.h"
#include "Platform/Cuda/CudaTestSupport.h"
#include "TestSupport/Command.h"
#include "TestSupport/ReferenceCache.h"
#include "TestSupport/TempDirectory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

// The emulated machine of the NVIDIA tests: four GPUs, started once for the whole test program
// through the process's registers as the library starts them, so every test finds the same
// records. Each test gets the machine again and a clean seam.
namespace NmMediaProcessing::NmNvidiaTest
{
using NmPlatform::NmCudaTest::BusId;
using NmPlatform::NmCudaTest::NvidiaLuid;

constexpr uint32_t Gpus = 4;

// An NV12 picture whose planes change slowly (under one level per pixel), so that filters that
// place their samples a pixel apart still agree within a level or two.
inline std::vector<uint8_t> SmoothNv12(uint32_t width, uint32_t height)
{
    std::vector<uint8_t> picture(size_t{width} * height * 3 / 2);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            picture[size_t{y} * width + x] = static_cast<uint8_t>(120 + 40 * std::sin(x / 80.0) * std::cos(y / 60.0));
    uint8_t* chroma = picture.data() + size_t{width} * height;
    for (uint32_t y = 0; y < height / 2; ++y)
        for (uint32_t x = 0; x < width / 2; ++x)
        {
            chroma[size_t{y} * width + 2 * x] = static_cast<uint8_t>(128 + 30 * std::sin(x / 50.0 + y / 70.0));
            chroma[size_t{y} * width + 2 * x + 1] = static_cast<uint8_t>(128 + 30 * std::cos(x / 60.0 - y / 45.0));
        }
    return picture;
}

// What ffmpeg makes of a raw picture: `options` between input and output (a scale filter), the
// result in `outFormat`.
inline std::vector<uint8_t> Ffmpeg(const std::vector<uint8_t>& picture, const std::string& inFormat, uint32_t width,
                                   uint32_t height, const std::string& options, const std::string& outFormat)
{
    NmTestSupport::CmTempDirectory directory;
    const std::string in = directory / "in", out = directory / "out";
    std::ofstream(in, std::ios::binary)
        .write(reinterpret_cast<const char*>(picture.data()), static_cast<std::streamsize>(picture.size()));
    int status = -1;
    const std::string command = "ffmpeg -v error -y -f rawvideo -pix_fmt " + inFormat + " -s " + std::to_string(width) +
                                "x" + std::to_string(height) + " -i " + NmTestSupport::ShellQuoted(in) + " " + options +
                                " -pix_fmt " + outFormat + " -f rawvideo " + NmTestSupport::ShellQuoted(out) + " 2>&1";
    const std::string output = NmTestSupport::ReferenceOutput(command, {{in}, {out}}, &status);
    EXPECT_EQ(0, status) << command << "\n" << output;
    std::ifstream read(out, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(read), std::istreambuf_iterator<char>());
}

// The largest difference of two pictures of one size; 256 for pictures of different sizes.
inline int MaxDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    if (a.size() != b.size() || a.empty())
        return 256;
    int most = 0;
    for (size_t i = 0; i < a.size(); ++i)
        most = std::max(most, std::abs(int{a[i]} - int{b[i]}));
    return most;
}

class CmNvidiaTest : public testing::Test
{
protected:
    void SetUp() override
    {
        CudaKernelModules();
        RegisterNvidiaProbeSurface();
        CmNvidiaContextManager::Instance();
    }
    void TearDown() override
    {
        CUcontextCheck();
        EXPECT_EQ(NmPlatform::cudaSuccess, NmPlatform::cudaGetLastError()) << "an error left behind";
    }

    // The device entry of GPU `index` on the process's Direct3D 11 register.
    static std::shared_ptr<NmHardwareInformation::SmDX11DeviceInfo> Entry(uint32_t index)
    {
        return NmHardwareInformation::CmDX11Information::Instance()->CreateDeviceByAdapterId(NvidiaLuid(index));
    }
    static NmPlatform::CUcontext Context(uint32_t index)
    {
        return NmHardwareInformation::CmNvidiaInitialization::Instance().GetHardwareDevice(BusId(index))->m_cudaContext;
    }
    static NmPlatform::CUcontext Current()
    {
        NmPlatform::CUcontext context = nullptr;
        EXPECT_EQ(NmPlatform::CUDA_SUCCESS, NmPlatform::cuCtxGetCurrent(&context));
        return context;
    }
    // A surface on GPU `index`, built in its context as the decoders build them.
    static std::shared_ptr<CmNvidiaDxSurface> Surface(uint32_t index, uint32_t width, uint32_t height, uint32_t format,
                                                      bool interop = true, uint32_t subColorFormat = NvidiaBT601)
    {
        CmNvidiaContextChecker bound(BusId(index));
        return std::make_shared<CmNvidiaDxSurface>(width, height, format, subColorFormat, Entry(index),
                                                   DxSurfaceShaderInput, interop);
    }
    // Rows of `rowBytes` bytes written into or read from a surface's device memory.
    static void Write(const CmNvidiaDxSurface& surface, const std::vector<uint8_t>& bytes, size_t rowBytes)
    {
        ASSERT_EQ(NmPlatform::cudaSuccess,
                  NmPlatform::cudaMemcpy2D(reinterpret_cast<void*>(surface.CudaDevicePointer()), surface.CudaPitch(),
                                           bytes.data(), rowBytes, rowBytes, bytes.size() / rowBytes,
                                           NmPlatform::cudaMemcpyHostToDevice));
    }
    static std::vector<uint8_t> Read(const CmNvidiaDxSurface& surface, size_t rowBytes, size_t rows)
    {
        std::vector<uint8_t> bytes(rowBytes * rows);
        EXPECT_EQ(NmPlatform::cudaSuccess,
                  NmPlatform::cudaMemcpy2D(bytes.data(), rowBytes,
                                           reinterpret_cast<const void*>(surface.CudaDevicePointer()),
                                           surface.CudaPitch(), rowBytes, rows, NmPlatform::cudaMemcpyDeviceToHost));
        return bytes;
    }
    // What the texture holds, read back through a CPU mapping.
    static std::vector<uint8_t> TextureBytes(CmNvidiaDxSurface& surface, size_t rowBytes, size_t rows)
    {
        surface.Map(true);
        const SmDxSurfaceMappingPlane plane = surface.MappingData()[0];
        std::vector<uint8_t> bytes(rowBytes * rows);
        for (size_t row = 0; row < rows; ++row)
            std::memcpy(bytes.data() + row * rowBytes, plane.m_data + row * plane.m_rowPitch, rowBytes);
        surface.Unmap(false);
        return bytes;
    }

    NmPlatform::NmCudaTest::CmNvidiaMachineScope m_machine{Gpus};

private:
    void CUcontextCheck() { EXPECT_EQ(nullptr, Current()) << "a context left current"; }
};
} // namespace NmMediaProcessing::NmNvidiaTest
