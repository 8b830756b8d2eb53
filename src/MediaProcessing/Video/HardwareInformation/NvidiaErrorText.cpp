/*
 * Turns NVIDIA status codes into message texts of one shape: each public function asks its own
 * library for the description and Compose joins the parts.
 */
#include "MediaProcessing/Video/HardwareInformation/NvidiaErrorText.h"

#include "Platform/Cuda/Cuda.h"
#include "Platform/Cuda/CudaRuntime.h"
#include "Platform/Cuda/Nvml.h"

namespace NmHardwareInformation
{
namespace
{
std::string Compose(int32_t status, const std::string& text, const std::string& message)
{
    return "Error: " + std::to_string(status) + " " + text + " " + message;
}
} // namespace

std::string CudaRuntimeErrorText(int32_t status, const std::string& message)
{
    return Compose(status, NmPlatform::cudaGetErrorString(status), message);
}

std::string CudaDriverErrorText(int32_t status, const std::string& message)
{
    const char* text = nullptr;
    // Covers both a failed lookup and one that leaves no text, because building a std::string from
    // a null pointer is undefined.
    if (NmPlatform::cuGetErrorString(status, &text) != NmPlatform::CUDA_SUCCESS || text == nullptr)
        text = "CUDA error code not recognized.";
    return Compose(status, text, message);
}

std::string NvmlErrorText(int32_t status, const std::string& message)
{
    return Compose(status, NmPlatform::nvmlErrorString(status), message);
}
} // namespace NmHardwareInformation
