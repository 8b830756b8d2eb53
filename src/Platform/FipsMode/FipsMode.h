#pragma once

#include "Platform/Seam/SeamScope.h"

#include <string>

// Whether the machine runs its cryptography in FIPS-approved mode. Linux reports it in
// /proc/sys/crypto/fips_enabled; a kernel without the file has no FIPS mode.
namespace NmPlatform
{
// Fills `enabled` and returns true when the mode could be read; false (and `enabled` false) when
// the query failed. The kernel's answer is read once per process: the mode cannot change while
// it runs.
bool GetFipsAlgorithmMode(bool& enabled);

// The test seam of the query: it answers a given mode, or reads another file in place of the
// kernel's (at every query, not once). Either wins over the kernel's answer. Safe to use from any
// thread; with nothing injected a query costs one atomic load.
class CmFipsModeFaults
{
public:
    // The query answers `enabled` without asking the kernel.
    static void Inject(bool enabled);
    // The query reads `path` in place of the kernel's file.
    static void InjectModeFile(const std::string& path);
    // Back to the kernel's answer.
    static void Clear();
};

using CmFipsModeFaultScope = CmSeamScope<CmFipsModeFaults>;
} // namespace NmPlatform
