#pragma once

#include <optional>
#include <string>

// Whether the machine runs its cryptography in FIPS-approved mode. Linux reports it in
// /proc/sys/crypto/fips_enabled; a kernel without the file has no FIPS mode.
namespace NmPlatform
{
// Fills `enabled` and returns true when the mode could be read; false (and `enabled` false) when
// the query failed.
bool GetFipsAlgorithmMode(bool& enabled);

// Test seam: while set, the query answers the given value without asking the kernel; nullopt
// returns to the kernel's answer.
void SetFipsAlgorithmModeOverride(std::optional<bool> enabled);

// Test seam: reads the mode from another file in place of the kernel's (empty = the kernel's).
void SetFipsModeFileForTesting(std::string path);
} // namespace NmPlatform
