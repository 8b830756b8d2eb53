#pragma once

#include <string>

namespace NmIPP
{
// Starts the primitives once per process: they choose the code for this processor, and the
// AVX2 code is replaced by the AVX code. The library starts them while its globals are built;
// every image, reference-counting allocator and primitive-based coder calls EnsureInitialized
// first, in case it is built before those globals. A failed start-up is reported once and never
// retried.
class CmAutoInitializeIPP
{
public:
    // Runs the start-up unless it has run; throws the integrity error (code 0) "Error detecting
    // CPU type or detected type not supported!" when it fails.
    CmAutoInitializeIPP();

    static void EnsureInitialized();

    // The start-up itself: true when the primitives accepted this processor.
    static bool Initialize();
    // The code-path tag in the primitives' library name: up to two characters after its first
    // "(", empty without one.
    static std::string GetCodePathTag();

    // Tests only: lets the next construction run the start-up again.
    static void ClearDoneFlagForTesting();
};
} // namespace NmIPP
