#pragma once

#include <cstdint>

namespace NmToolkit
{
// The media data factory reports every refused input as an integrity error of code 3 whose
// location names the operation and the place that has always reported it, so that callers and
// logs keep recognising each case.
[[noreturn]] void ThrowMediaDataFactoryError(const char* operation, int32_t line, const char* message);

namespace NmMediaDataFactoryOperation
{
inline constexpr char CreateMediaData[] = "NmToolkit::CmMediaDataFactory::CreateMediaData";
inline constexpr char CreateSingleMediaData[] = "NmToolkit::CmMediaDataFactory::CreateSingleMediaData";
inline constexpr char GetSpecificByteDataPacketInfo[] = "NmToolkit::GetSpecificByteDataPacketInfo";
} // namespace NmMediaDataFactoryOperation
} // namespace NmToolkit
