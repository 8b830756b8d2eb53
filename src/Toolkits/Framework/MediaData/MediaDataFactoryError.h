#pragma once

#include <cstdint>

namespace NmToolkit
{
// The media data factory reports every refused input as an integrity error of code 3 whose
// location names the operation and a fixed line per case, the texts by which callers and logs
// tell the cases apart.
[[noreturn]] void ThrowMediaDataFactoryError(const char* operation, int32_t line, const char* message);

namespace NmMediaDataFactoryOperation
{
inline constexpr char CreateMediaData[] = "NmToolkit::CmMediaDataFactory::CreateMediaData";
inline constexpr char CreateSingleMediaData[] = "NmToolkit::CmMediaDataFactory::CreateSingleMediaData";
inline constexpr char GetSpecificByteDataPacketInfo[] = "NmToolkit::GetSpecificByteDataPacketInfo";
} // namespace NmMediaDataFactoryOperation
} // namespace NmToolkit
