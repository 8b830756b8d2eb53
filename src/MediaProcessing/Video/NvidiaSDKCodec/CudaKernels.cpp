#include "MediaProcessing/Video/NvidiaSDKCodec/CudaKernels.h"

#include <algorithm>

namespace NmMediaProcessing
{
using namespace NmPlatform;

namespace
{
uint32_t X(const SmCudaThread& thread)
{
    return thread.blockIdx.x * thread.blockDim.x + thread.threadIdx.x;
}

uint32_t Y(const SmCudaThread& thread)
{
    return thread.blockIdx.y * thread.blockDim.y + thread.threadIdx.y;
}

uint8_t Clamp(int32_t value, int32_t low = 0, int32_t high = 255)
{
    return static_cast<uint8_t>(std::clamp(value, low, high));
}

// trunc(s x 255) of a normalised texel, in double precision as the device code computes it.
uint8_t Denormalised(float value)
{
    return static_cast<uint8_t>(static_cast<int32_t>(static_cast<double>(value) * 255.0));
}

// One YCbCr to RGB convention: L from Y, then R, G, B from L and the centred chroma d, e.
struct SmToRgb
{
    int32_t lumaScale, lumaOffset, rFromE, gFromD, gFromE, bFromD;
};

constexpr SmToRgb JfifToRgb{256, 128, 359, 88, 183, 454};
constexpr SmToRgb Bt601ToRgb{298, -4640, 409, 100, 208, 516};
constexpr SmToRgb FullRangeToRgb{256, 128, 292, 101, 149, 520};

template <const SmToRgb& C>
void ToBgra(const SmCudaThread& thread, uint32_t width, uint32_t height, const uint8_t* source, uint32_t sourcePitch,
            uint8_t* destination, uint32_t destinationPitch)
{
    const uint32_t x = X(thread), y = Y(thread), x2 = 2 * x, y2 = 2 * y;
    if (x2 >= width || y2 >= height)
        return;
    const uint8_t* chroma = source + size_t{height + y} * sourcePitch + x2;
    const int32_t d = chroma[0] - 128, e = chroma[1] - 128;
    for (uint32_t row = y2; row < y2 + 2; ++row)
        for (uint32_t column = x2; column < x2 + 2; ++column)
        {
            const int32_t l = C.lumaScale * source[size_t{row} * sourcePitch + column] + C.lumaOffset;
            uint8_t* pixel = destination + size_t{row} * destinationPitch + 4 * size_t{column};
            pixel[0] = Clamp((l + C.bFromD * d) >> 8);
            pixel[1] = Clamp((l - C.gFromD * d - C.gFromE * e) >> 8);
            pixel[2] = Clamp((l + C.rFromE * e) >> 8);
            pixel[3] = 255;
        }
}

// One RGB to YCbCr convention of the chroma, with its clamp.
struct SmToYuv
{
    int32_t uFromB, uFromG, uFromR, vFromR, vFromG, vFromB, low, high;
};

constexpr SmToYuv JfifChroma{128, 85, 43, 128, 107, 21, 0, 255};
constexpr SmToYuv Bt601Chroma{112, 74, 38, 112, 94, 18, 16, 240};
constexpr SmToYuv FullRangeChroma{112, 74, 38, 157, 132, 26, 0, 255};

uint8_t JfifLuma(int32_t b, int32_t g, int32_t r)
{
    const int32_t s = 29 * b + 150 * g + 77 * r + 128;
    return s > 65535 ? 255 : static_cast<uint8_t>(s >> 8);
}

uint8_t Bt601Luma(int32_t b, int32_t g, int32_t r)
{
    return static_cast<uint8_t>(std::min(((25 * b + 129 * g + 66 * r + 128) >> 8) + 16, 235));
}

template <const SmToYuv& C, uint8_t (*Luma)(int32_t, int32_t, int32_t)>
void ToNv12(const SmCudaThread& thread, uint32_t width, uint32_t height, const uint8_t* source, uint32_t sourcePitch,
            uint8_t* destination, uint32_t destinationPitch)
{
    const uint32_t x = X(thread), y = Y(thread), x2 = 2 * x, y2 = 2 * y;
    if (x2 >= width || y2 >= height)
        return;
    int32_t sumB = 0, sumG = 0, sumR = 0;
    for (uint32_t row = y2; row < y2 + 2; ++row)
        for (uint32_t column = x2; column < x2 + 2; ++column)
        {
            const uint8_t* pixel = source + size_t{row} * sourcePitch + 4 * size_t{column};
            sumB += pixel[0];
            sumG += pixel[1];
            sumR += pixel[2];
            destination[size_t{row} * destinationPitch + column] = Luma(pixel[0], pixel[1], pixel[2]);
        }
    const int32_t b = sumB >> 2, g = sumG >> 2, r = sumR >> 2;
    uint8_t* chroma = destination + size_t{height + y} * destinationPitch + x2;
    chroma[0] = Clamp(((C.uFromB * b - C.uFromG * g - C.uFromR * r + 128) >> 8) + 128, C.low, C.high);
    chroma[1] = Clamp(((C.vFromR * r - C.vFromG * g - C.vFromB * b + 128) >> 8) + 128, C.low, C.high);
}

uint32_t Blocks(uint32_t threads)
{
    return (threads + CudaBlockSide - 1) / CudaBlockSide;
}

// A texture over one plane of `source`: clamped, linearly filtered, normalised coordinates.
cudaError_t LaunchScale(cudaStream_t stream, const void* kernel, CUdeviceptr plane, uint32_t channels,
                        const CmNvidiaSurface& source, uint32_t planeWidth, uint32_t planeHeight, uint32_t width,
                        uint32_t height, uint32_t pitch, uint8_t* destination)
{
    CUDA_RESOURCE_DESC resource;
    resource.resType = CU_RESOURCE_TYPE_PITCH2D;
    resource.pitch2D = {plane, CU_AD_FORMAT_UNSIGNED_INT8, channels, planeWidth, planeHeight, source.Pitch()};
    CUDA_TEXTURE_DESC description;
    description.addressMode[0] = description.addressMode[1] = CU_TR_ADDRESS_MODE_CLAMP;
    description.filterMode = CU_TR_FILTER_MODE_LINEAR;
    description.flags = CU_TRSF_NORMALIZED_COORDINATES;
    CUtexObject texture = 0;
    if (cuTexObjectCreate(&texture, &resource, &description, nullptr) != CUDA_SUCCESS)
        return cudaErrorInvalidTexture;
    void* arguments[] = {&texture, &width, &height, &pitch, &destination};
    cudaLaunchKernel(kernel, {Blocks(width), Blocks(height), 1}, {CudaBlockSide, CudaBlockSide, 1}, arguments, 0,
                     stream);
    cuTexObjectDestroy(texture);
    return cudaGetLastError();
}
} // namespace

void ScaleYPlaneKernel(const SmCudaThread& thread, cudaTextureObject_t texture, uint32_t width, uint32_t height,
                       uint32_t pitch, uint8_t* destination)
{
    const uint32_t x = X(thread), y = Y(thread);
    if (x >= width || y >= height)
        return;
    const float u = static_cast<float>(x) / static_cast<float>(width);
    const float v = static_cast<float>(y) / static_cast<float>(height);
    destination[size_t{y} * pitch + x] = Denormalised(tex2D<float>(texture, u, v));
}

void ScaleUVPlaneKernel(const SmCudaThread& thread, cudaTextureObject_t texture, uint32_t width, uint32_t height,
                        uint32_t pitch, uint8_t* destination)
{
    const uint32_t x = X(thread), y = Y(thread);
    if (x >= width || y >= height)
        return;
    const float u = static_cast<float>(x) / static_cast<float>(width);
    const float v = static_cast<float>(y) / static_cast<float>(height);
    const float2 pair = tex2D<float2>(texture, u, v);
    destination[size_t{y} * pitch + 2 * size_t{x}] = Denormalised(pair.x);
    destination[size_t{y} * pitch + 2 * size_t{x} + 1] = Denormalised(pair.y);
}

void ksColorConversion_NV12JFIFToBGRA(const SmCudaThread& thread, uint32_t width, uint32_t height,
                                      const uint8_t* source, uint32_t sourcePitch, uint8_t* destination,
                                      uint32_t destinationPitch)
{
    ToBgra<JfifToRgb>(thread, width, height, source, sourcePitch, destination, destinationPitch);
}

void ksColorConversion_NV12BT601ToBGRA(const SmCudaThread& thread, uint32_t width, uint32_t height,
                                       const uint8_t* source, uint32_t sourcePitch, uint8_t* destination,
                                       uint32_t destinationPitch)
{
    ToBgra<Bt601ToRgb>(thread, width, height, source, sourcePitch, destination, destinationPitch);
}

void ksColorConversion_NV12FullRangeToBGRA(const SmCudaThread& thread, uint32_t width, uint32_t height,
                                           const uint8_t* source, uint32_t sourcePitch, uint8_t* destination,
                                           uint32_t destinationPitch)
{
    ToBgra<FullRangeToRgb>(thread, width, height, source, sourcePitch, destination, destinationPitch);
}

void ksColorConversion_BGRAToNV12JFIF(const SmCudaThread& thread, uint32_t width, uint32_t height,
                                      const uint8_t* source, uint32_t sourcePitch, uint8_t* destination,
                                      uint32_t destinationPitch)
{
    ToNv12<JfifChroma, JfifLuma>(thread, width, height, source, sourcePitch, destination, destinationPitch);
}

void ksColorConversion_BGRAToNV12BT601(const SmCudaThread& thread, uint32_t width, uint32_t height,
                                       const uint8_t* source, uint32_t sourcePitch, uint8_t* destination,
                                       uint32_t destinationPitch)
{
    ToNv12<Bt601Chroma, Bt601Luma>(thread, width, height, source, sourcePitch, destination, destinationPitch);
}

void ksColorConversion_BGRAToNV12FullRange(const SmCudaThread& thread, uint32_t width, uint32_t height,
                                           const uint8_t* source, uint32_t sourcePitch, uint8_t* destination,
                                           uint32_t destinationPitch)
{
    ToNv12<FullRangeChroma, JfifLuma>(thread, width, height, source, sourcePitch, destination, destinationPitch);
}

CmCudaKernelModules::CmCudaKernelModules()
{
    RegisterCudaKernel<&ScaleYPlaneKernel>("ScaleYPlaneKernel");
    RegisterCudaKernel<&ScaleUVPlaneKernel>("ScaleUVPlaneKernel");
    RegisterCudaKernel<&ksColorConversion_NV12JFIFToBGRA>("ksColorConversion_NV12JFIFToBGRA");
    RegisterCudaKernel<&ksColorConversion_NV12BT601ToBGRA>("ksColorConversion_NV12BT601ToBGRA");
    RegisterCudaKernel<&ksColorConversion_NV12FullRangeToBGRA>("ksColorConversion_NV12FullRangeToBGRA");
    RegisterCudaKernel<&ksColorConversion_BGRAToNV12JFIF>("ksColorConversion_BGRAToNV12JFIF");
    RegisterCudaKernel<&ksColorConversion_BGRAToNV12BT601>("ksColorConversion_BGRAToNV12BT601");
    RegisterCudaKernel<&ksColorConversion_BGRAToNV12FullRange>("ksColorConversion_BGRAToNV12FullRange");
}

CmCudaKernelModules::~CmCudaKernelModules()
{
    for (const void* kernel : {CudaKernelAddress<&ScaleYPlaneKernel>(), CudaKernelAddress<&ScaleUVPlaneKernel>(),
                               CudaKernelAddress<&ksColorConversion_NV12JFIFToBGRA>(),
                               CudaKernelAddress<&ksColorConversion_NV12BT601ToBGRA>(),
                               CudaKernelAddress<&ksColorConversion_NV12FullRangeToBGRA>(),
                               CudaKernelAddress<&ksColorConversion_BGRAToNV12JFIF>(),
                               CudaKernelAddress<&ksColorConversion_BGRAToNV12BT601>(),
                               CudaKernelAddress<&ksColorConversion_BGRAToNV12FullRange>()})
        UnregisterCudaFunction(kernel);
}

const CmCudaKernelModules& CudaKernelModules()
{
    static const CmCudaKernelModules modules;
    return modules;
}

cudaError_t LaunchScaleYPlane(cudaStream_t stream, const CmNvidiaSurface& source, CmNvidiaDxSurface& destination)
{
    const SmDxSurfaceSize size = destination.Size();
    return LaunchScale(stream, CudaKernelAddress<&ScaleYPlaneKernel>(), source.DevicePointer(), 1, source,
                       source.Width(), source.Height(), size.m_width, size.m_height,
                       static_cast<uint32_t>(destination.CudaPitch()),
                       reinterpret_cast<uint8_t*>(destination.CudaDevicePointer()));
}

cudaError_t LaunchScaleUVPlane(cudaStream_t stream, const CmNvidiaSurface& source, CmNvidiaDxSurface& destination)
{
    const SmDxSurfaceSize size = destination.Size();
    const uint32_t pitch = static_cast<uint32_t>(destination.CudaPitch());
    return LaunchScale(stream, CudaKernelAddress<&ScaleUVPlaneKernel>(),
                       source.DevicePointer() + source.Pitch() * source.Height(), 2, source, source.Width() / 2,
                       source.Height() / 2, size.m_width / 2, size.m_height / 2, pitch,
                       reinterpret_cast<uint8_t*>(destination.CudaDevicePointer() + uint64_t{pitch} * size.m_height));
}

cudaError_t ConvertNV12ToBGRA(cudaStream_t stream, CmNvidiaDxSurface& source, CmNvidiaDxSurface& destination)
{
    const void* kernel = nullptr;
    switch (source.SubColorFormat())
    {
    case NvidiaJFIF: kernel = CudaKernelAddress<&ksColorConversion_NV12JFIFToBGRA>(); break;
    case NvidiaBT601: kernel = CudaKernelAddress<&ksColorConversion_NV12BT601ToBGRA>(); break;
    case NvidiaFullRange: kernel = CudaKernelAddress<&ksColorConversion_NV12FullRangeToBGRA>(); break;
    default: return cudaErrorLaunchFailure;
    }
    const SmDxSurfaceSize size = source.Size();
    uint32_t width = size.m_width, height = size.m_height;
    const auto* from = reinterpret_cast<const uint8_t*>(source.CudaDevicePointer());
    auto* to = reinterpret_cast<uint8_t*>(destination.CudaDevicePointer());
    uint32_t fromPitch = static_cast<uint32_t>(source.CudaPitch());
    uint32_t toPitch = static_cast<uint32_t>(destination.CudaPitch());
    void* arguments[] = {&width, &height, &from, &fromPitch, &to, &toPitch};
    const dim3 grid{(width / 2 + 15) >> 4, (height / 2 + 15) >> 4, 1};
    cudaLaunchKernel(kernel, grid, {CudaBlockSide, CudaBlockSide, 1}, arguments, 0, stream);
    if (stream == nullptr)
        cudaDeviceSynchronize();
    return cudaGetLastError();
}
} // namespace NmMediaProcessing
