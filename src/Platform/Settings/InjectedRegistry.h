#pragma once

#include "Platform/Seam/SeamScope.h"
#include "Platform/Settings/RegistryText.h"

#include <cstdint>
#include <string>
#include <string_view>

// The test seam of the registry: keys and values set in process stand in for the registry file,
// so a test of what reads the registry needs neither a file nor the QM_REGISTRY_FILE setting.
// While anything is set, the file is not read. Safe to use from any thread; with nothing set a
// load costs one atomic load.
namespace NmPlatform
{
class CmInjectedRegistry
{
public:
    // The key exists from now on, with its parent keys and without values.
    static void InjectKey(std::string_view keyPath);
    // The key (made where missing) holds `value` under `name`.
    static void InjectValue(std::string_view keyPath, std::string_view name, SmRegistryValue value);
    static void InjectDword(std::string_view keyPath, std::string_view name, uint32_t number);
    static void InjectQword(std::string_view keyPath, std::string_view name, uint64_t number);
    static void InjectString(std::string_view keyPath, std::string_view name, std::string_view text);
    // Back to the file.
    static void Clear();

    // Used by the registry: true with what is set in `content`.
    static bool Get(SmRegistryContent& content);
};

using CmInjectedRegistryScope = CmSeamScope<CmInjectedRegistry>;
} // namespace NmPlatform
