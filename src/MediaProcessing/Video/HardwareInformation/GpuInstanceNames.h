#pragma once

#include "Platform/Luid/Luid.h"

#include <cstdint>
#include <optional>
#include <string>

// The fields of the names the system gives its GPU counter instances:
//   adapter memory  luid_H_L_phys_N
//   engine          pid_P_luid_H_L_phys_N_eng_E_engtype_T
//   process memory  pid_P_luid_H_L_phys_N
// P and E are decimal; H (signed) and L (unsigned) are the LUID's 32-bit halves in hexadecimal,
// with or without 0x. The prefixes are skipped by their length, not compared. A name that lacks an
// underscore ending a field, is too short for a prefix, or has a number that does not read or
// does not fit, gives nothing.
namespace NmHardwareInformation
{
struct SmEngineName
{
    uint32_t processId = 0;
    uint32_t engineId = 0;
    NmPlatform::LUID adapter;
    std::wstring engineType;
};

struct SmProcessMemoryName
{
    uint32_t processId = 0;
    NmPlatform::LUID adapter;
};

std::optional<NmPlatform::LUID> ParseAdapterMemoryName(const std::wstring& name);
std::optional<SmEngineName> ParseEngineName(const std::wstring& name);
std::optional<SmProcessMemoryName> ParseProcessMemoryName(const std::wstring& name);
} // namespace NmHardwareInformation
