// Read any text as a registry file. What is understood must hold its parent keys, and a refused
// text must leave nothing behind.
#include "Platform/Settings/RegistryText.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    NmPlatform::SmRegistryContent content;
    content.keys["left over"];
    const size_t badLine =
        NmPlatform::ParseRegistryText(std::string_view(reinterpret_cast<const char*>(data), size), content);
    if (badLine != 0)
    {
        if (!content.keys.empty())
            std::abort();
        return 0;
    }
    for (const auto& [path, values] : content.keys)
    {
        const size_t slash = path.rfind('\\');
        if (slash != std::string::npos && !content.keys.contains(path.substr(0, slash)))
            std::abort();
        if (NmPlatform::FoldRegistryName(path) != path)
            std::abort();
    }
    return 0;
}
