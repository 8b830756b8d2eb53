/*
 * Keeps a picture in pitched CUDA device memory and copies it into a Direct3D 11 texture. The
 * constructor settles the path: with interop requested it registers the texture, unless the
 * adapter's LUID is already in the process-wide set of failed adapters; without a registration the
 * copy goes through a CPU mapping. On the interop path MapCudaArray has to come before FlushToDx
 * and UnmapCudaArray after it. Surfaces are built one at a time under a shared lock, which also
 * guards the set. A small surface serves as the start-up probe, so that failing adapters can enter
 * the set early.
 */
#include "MediaProcessing/Video/NvidiaSDKCodec/NvidiaDxSurface.h"

#include "MediaProcessing/Video/GenericVideo/LuidHelpers.h"
#include "MediaProcessing/Video/HardwareInformation/NvidiaErrorText.h"
#include "MediaProcessing/Video/HardwareInformation/NvidiaInitialization.h"
#include "MediaProcessing/Video/NvidiaSDKCodec/NvidiaSurface.h"
#include "Platform/Clock/Clock.h"
#include "Platform/DebugOutput/DebugOutput.h"
#include "Primitives/Common/Error.h"
#include "Primitives/Common/Location.h"
#include "Primitives/Common/SystemError.h"
#include "Primitives/Thread/CriticalSectionScope.h"
#include "Primitives/Thread/Thread.h"

#include <mutex>
#include <set>

namespace NmMediaProcessing
{
using namespace NmPlatform;
using NmHardwareInformation::CudaDriverErrorText;
using NmHardwareInformation::CudaRuntimeErrorText;
using NmThread::CmCriticalSectionScope;

namespace
{
// Each failed attempt is followed by a sleep, the last one included, so 20 failures at 50 ms take
// one second.
constexpr uint32_t Attempts = 20;
constexpr uint32_t RetryMilliseconds = 50;

// Built at first use, so it does not depend on the order in which static objects are initialised.
NmThread::CmCriticalSection& ConstructionLock()
{
    static NmThread::CmCriticalSection lock;
    return lock;
}

// The adapters whose registrations failed, by LUID; guarded by the construction lock.
std::set<int64_t>& FailedAdapters()
{
    static std::set<int64_t> adapters;
    return adapters;
}

void WriteLine(const std::string& text)
{
    const std::string line = "TID: " + std::to_string(NmThread::CmThread::CurrentThreadId()) + " " + text + "\n";
    OutputDebugStringA(line.c_str());
}

void RetryNotice(const char* call, uint32_t attempt)
{
    WriteLine(std::string(call) + " failed with memory allocation, retry in " + std::to_string(RetryMilliseconds) +
              " ms. retry count: " + std::to_string(attempt));
}

// Invalid-device and unknown errors get the long text; another status gets one line, such as "cuda
// error:400" with the adapter index.
std::string RegistrationNotice(const NmHardwareInformation::SmDX11DeviceInfo& device, cudaError_t status)
{
    const std::string index = std::to_string(device.m_dx11Index);
    if (status != cudaErrorInvalidDevice && status != cudaErrorUnknown)
        return "Failed to register CUDA resource on GPU, cuda error:" + std::to_string(status) +
               " Adapter Index:" + index + "\n";
    const std::string dashes = std::string(73, '-') + "\n";
    return dashes + "Failed to register CUDA resource on GPU \"" +
           NmHardwareInformation::FieldText(device.m_description.Description) + "(" + index +
           ")\" (Error code = " + std::to_string(status) + ").\n" +
           "This error is caused by a known issue with NVidia's API\n"
           "The GPU vendor's developer forums discuss it under Direct3D 11 interop registration failures.\n"
           "A workaround will automatically activate. That will ensure that\n"
           "hardware accelerated decoding will still be enabled on all supported\n"
           "devices, but performance will suffer on each affected device.\n"
           "We are currently working with Nvidia to resolve the issue. In the mean\n"
           "time we apologize for the inconvenience.\n"
           "Adapter Index:" +
           index + "\n" + dashes;
}
} // namespace

CmNvidiaDxSurface::CmNvidiaDxSurface(uint64_t width, uint64_t height, uint32_t dxgiFormat, uint32_t subColorFormat,
                                     std::shared_ptr<NmHardwareInformation::SmDX11DeviceInfo> device, uint32_t kind,
                                     bool interopRequested)
    : m_interopRequested(interopRequested)
{
    // Gives the scope a lock to refer to when there is no device; the flag beside it is false in
    // that case.
    static NmThread::CmCriticalSection noDevice;
    CmCriticalSectionScope deviceScope(device != nullptr ? *device->m_lock : noDevice, device != nullptr);
    // Taken after the device's lock and held until the constructor ends, retry sleeps included. It
    // covers the lookup in FailedAdapters below and the insertion in Register. Code that takes
    // both locks must keep this order, or two threads could wait for each other.
    CmCriticalSectionScope constructionScope(ConstructionLock(), true);
    // `device` is moved from here, so later code reaches the entry through DeviceInfoPointer().
    Initialize(std::move(device), width, height, kind, subColorFormat, dxgiFormat);
    // Stays null when no context is current; the destructor then switches nothing.
    cuCtxGetCurrent(&m_context);
    const NmError::SmSourcePlace place = QM_PLACE;
    // Needs no cleanup and so stands before the try block: an unknown format throws before memory
    // is requested, and a failed allocation leaves none behind.
    Allocate(Layout(height), place);
    try
    {
        cudaGetLastError(); // stale errors of earlier work
        if (!m_interopRequested)
            return;
        CreateTexture();
        // Registering again on a failed adapter could throw again; returning here leaves a
        // complete surface that flushes through the CPU.
        if (FailedAdapters().count(LuidToInt64(DeviceInfoPointer()->m_description.AdapterLuid)) != 0)
        {
            m_interopDisabled = true;
            return;
        }
        Register(place);
    }
    catch (...)
    {
        // The destructor does not run for a constructor that throws.
        cuMemFree_v2(m_devicePointer);
        throw;
    }
}

CmNvidiaDxSurface::~CmNvidiaDxSurface()
{
    // Pools drop idle surfaces on whatever thread lets them go, so the device's context is made
    // current here; without it the memory and the registration would stay behind.
    CUcontext current = nullptr;
    // Pushes only if the device's context is not already current, and only a successful push is
    // popped below, so the thread gets back the context it had.
    const bool push = m_context != nullptr && cuCtxGetCurrent(&current) == CUDA_SUCCESS && current != m_context &&
                      cuCtxPushCurrent_v2(m_context) == CUDA_SUCCESS;
    // Runs before the base class is destroyed, so the registration ends while the surface still
    // has its texture.
    Release();
    if (push)
        cuCtxPopCurrent_v2(nullptr);
}

// Failures are only written to the debug output, because the caller is a destructor and an
// exception leaving it would end the process.
void CmNvidiaDxSurface::Release()
{
    if (m_graphicsResource != nullptr)
    {
        if (const cudaError_t status = cudaGraphicsUnregisterResource(m_graphicsResource))
            OutputDebugStringA(CudaRuntimeErrorText(status, "### cudaGraphicsUnregisterResource() failed!").c_str());
        m_graphicsResource = nullptr;
    }
    if (m_devicePointer != 0)
    {
        if (const CUresult status = cuMemFree_v2(m_devicePointer))
            OutputDebugStringA(CudaDriverErrorText(status, "### cudaMemFree() failed!").c_str());
        m_devicePointer = 0;
    }
}

// NV12 adds a half-height chroma plane with rows as wide as the luma rows: 64 x 1081 gives 64
// bytes by 1081 + 540 = 1621 rows. BGRA takes four bytes per pixel, so a width of 100 gives 400.
CmNvidiaDxSurface::SmLayout CmNvidiaDxSurface::Layout(uint64_t height) const
{
    const uint64_t width = Size().m_width;
    switch (NvidiaFormatFromDXGIFormat(DXGIFormat()))
    {
    case NvidiaBGRA: return {width * 4, height};
    case NvidiaNV12: return {width, height + height / 2};
    default: return {width, height};
    }
}

void CmNvidiaDxSurface::Allocate(const SmLayout& layout, const NmError::SmSourcePlace& place)
{
    CUresult status = CUDA_SUCCESS;
    for (uint32_t attempt = 0; attempt < Attempts; ++attempt)
    {
        // The driver chooses m_pitch, which may exceed rowBytes, so code that walks the rows must
        // step by m_pitch.
        status = cuMemAllocPitch_v2(&m_devicePointer, &m_pitch, layout.rowBytes, layout.rows, 4);
        // Only a shortage of memory can pass with waiting; success and other errors leave the loop
        // at once.
        if (status != CUDA_ERROR_OUT_OF_MEMORY)
            break;
        RetryNotice("cudaMemAllocPitch", attempt);
        CmClock::Sleep(RetryMilliseconds);
    }
    if (status != CUDA_SUCCESS)
    {
        m_devicePointer = 0;
        WriteLine("Failed to cudaMemAllocPitch error:" + std::to_string(status));
        throw NmError::CmSystemError(NmError::MakeLocation(place), "Could not allocate cuda memory");
    }
}

// Must run with the construction lock held, because a failure writes to FailedAdapters.
void CmNvidiaDxSurface::Register(const NmError::SmSourcePlace& place)
{
    cudaError_t status = cudaSuccess;
    for (uint32_t attempt = 0; attempt < Attempts; ++attempt)
    {
        // A failed attempt also sets the runtime's last error, which a later successful attempt
        // does not clear. MapCudaArray and FlushToDx therefore clear it before their own calls.
        status = cudaGraphicsD3D11RegisterResource(&m_graphicsResource, Texture().get(), 0);
        if (status != cudaErrorMemoryAllocation)
            break;
        RetryNotice("cudaGraphicsD3D11RegisterResource", attempt);
        CmClock::Sleep(RetryMilliseconds);
    }
    if (status == cudaSuccess)
        return;
    m_graphicsResource = nullptr;
    const NmHardwareInformation::SmDX11DeviceInfo& device = *DeviceInfoPointer();
    // Any failure gets here, even running out of memory on all attempts. The entry has to be made
    // before the throw, since the probe's handler looks for it.
    FailedAdapters().insert(LuidToInt64(device.m_description.AdapterLuid));
    OutputDebugStringA(RegistrationNotice(device, status).c_str());
    throw NmError::CmSystemError(NmError::MakeLocation(place), "Could not register CUDA resource");
}

void CmNvidiaDxSurface::CheckCudaResult(const std::string& operation)
{
    // Reading the last error also resets it, so a failure is reported once. Callers clear older
    // errors first, or those would be blamed on `operation`.
    const cudaError_t status = cudaGetLastError();
    if (status == cudaSuccess)
        return;
    throw NmError::CmError(QM_LOCATION,
                           std::string("'") + cudaGetErrorString(status) + "' while attempting " + operation);
}

void CmNvidiaDxSurface::MapCudaArray(cudaStream_t stream)
{
    // A non-null m_mappedArray is the mark that the texture is mapped.
    if (!m_interopRequested || m_interopDisabled || m_mappedArray != nullptr)
        return;
    cudaGetLastError();
    cudaGraphicsMapResources(1, &m_graphicsResource, stream);
    cudaGetLastError(); // a failed mapping shows in the array query below
    cudaGraphicsSubResourceGetMappedArray(&m_mappedArray, m_graphicsResource, 0, 0);
    CheckCudaResult("CmNvidiaDxSurface::cudaGraphicsSubResourceGetMappedArray");
}

void CmNvidiaDxSurface::UnmapCudaArray(cudaStream_t stream)
{
    if (!m_interopRequested || m_interopDisabled || m_mappedArray == nullptr)
        return;
    cudaGetLastError();
    cudaGraphicsUnmapResources(1, &m_graphicsResource, stream);
    // Lets the next MapCudaArray map again, and makes a FlushToDx in between fail instead of
    // writing through an old array.
    m_mappedArray = nullptr;
}

void CmNvidiaDxSurface::FlushToDx()
{
    cudaGetLastError();
    const SmLayout layout = Layout(Size().m_height);
    const auto* source = reinterpret_cast<const void*>(m_devicePointer);
    if (m_interopRequested && !m_interopDisabled)
    {
        cudaMemcpy2DToArray(m_mappedArray, 0, 0, source, m_pitch, layout.rowBytes, layout.rows,
                            cudaMemcpyDeviceToDevice);
        CheckCudaResult("FlushToDx::cudaMemcpy2DToArray");
        return;
    }
    Map(false);
    // The mapped rows can have a different pitch from the device memory, so the copy below takes
    // both.
    const SmDxSurfaceMappingPlane plane = MappingData()[0];
    cudaMemcpy2D(plane.m_data, plane.m_rowPitch, source, m_pitch, layout.rowBytes, layout.rows, cudaMemcpyDeviceToHost);
    // Comes before the check, so that a throw does not leave the surface mapped.
    Unmap(true);
    // A failed copy left the texture as it was: an old picture must not pass for a new one.
    CheckCudaResult("FlushToDx::cudaMemcpy2D");
}

uint32_t CmNvidiaDxSurface::NvidiaFormatFromDXGIFormat(uint32_t dxgiFormat)
{
    switch (dxgiFormat)
    {
    case DXGI_FORMAT_B8G8R8A8_UNORM: return NvidiaBGRA;
    case DXGI_FORMAT_NV12: return NvidiaNV12;
    case DXGI_FORMAT_R8_UNORM: return NvidiaGrayscale;
    default: throw NmError::CmError(QM_LOCATION, "Unrecognized color format.");
    }
}

bool CmNvidiaDxSurface::IsAdapterInteropDisabled(const LUID& luid)
{
    // Waits for a surface under construction, through its retries too, so the answer includes that
    // surface's failure.
    CmCriticalSectionScope scope(ConstructionLock(), true);
    return FailedAdapters().count(LuidToInt64(luid)) != 0;
}

NmHardwareInformation::FnNvidiaProbeSurface NvidiaProbeSurface()
{
    return [](const std::shared_ptr<NmHardwareInformation::SmDX11DeviceInfo>& device) -> std::shared_ptr<void>
    {
        try
        {
            // The shared_ptr<void> still deletes a CmNvidiaDxSurface, so dropping the probe
            // unregisters the texture and frees the memory.
            return std::make_shared<CmNvidiaDxSurface>(32, 32, DXGI_FORMAT_R8_UNORM, NvidiaBT601, device,
                                                       DxSurfaceShaderInput, true);
        }
        catch (const NmError::CmSystemError&)
        {
            // The probe is there to find adapters that cannot register: once the fallback
            // took over on this one, its GPU is still used.
            if (CmNvidiaDxSurface::IsAdapterInteropDisabled(device->m_description.AdapterLuid))
                return nullptr;
            // Reached, for example, when the allocation failed on an adapter that is not in the
            // set.
            throw;
        }
    };
}

void RegisterNvidiaProbeSurface()
{
    NmHardwareInformation::CmNvidiaInitialization::RegisterProbeSurface(NvidiaProbeSurface());
}
} // namespace NmMediaProcessing
