#pragma once

#include "Platform/Seam/SeamScope.h"

#include <optional>
#include <string>

// The test seam of CmEncryptionHelper::GenerateIV: while set, it returns the given 16 bytes
// instead of random ones, so cipher texts can be compared byte for byte. With nothing set it
// costs one atomic load.
namespace NmDatabase
{
class CmFixedInitializationVector
{
public:
    // `iv` must be 16 bytes.
    static void Inject(const std::string& iv);
    static void Clear();
    static std::optional<std::string> Get();
};

using CmFixedInitializationVectorScope = NmPlatform::CmSeamScope<CmFixedInitializationVector>;
} // namespace NmDatabase
