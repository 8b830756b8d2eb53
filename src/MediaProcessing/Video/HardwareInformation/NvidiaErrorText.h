#pragma once

#include <cstdint>
#include <string>

// The message texts every piece of NVIDIA code builds from a CUDA runtime, CUDA driver or NVML
// status: "Error: ", the signed decimal status, a blank, the library's text for it, a blank and
// the caller's message.
namespace NmHardwareInformation
{
std::string CudaRuntimeErrorText(int32_t status, const std::string& message);
// A status the driver cannot describe reads "CUDA error code not recognized.".
std::string CudaDriverErrorText(int32_t status, const std::string& message);
std::string NvmlErrorText(int32_t status, const std::string& message);
} // namespace NmHardwareInformation
