// Decode peer text as Base64; what decodes must encode back to the same characters once line
// breaks and blanks are dropped.
#include "Primitives/Common/Base64.h"
#include "Primitives/Common/Error.h"

#include <algorithm>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const NmCommon::CmBase64 base64;
    std::string bytes;
    try
    {
        bytes = base64.Decode(text);
    }
    catch (const NmError::CmError&)
    {
        return 0;
    }
    std::string compact = text;
    compact.erase(std::remove_if(compact.begin(), compact.end(),
                                 [](char c) { return c == '\r' || c == '\n' || c == ' ' || c == '\t'; }),
                  compact.end());
    const std::string again = base64.Encode(bytes);
    // Unused low bits of the last group may differ; the decoded bytes may not.
    if (again.size() != compact.size() || base64.Decode(again) != bytes)
        std::abort();
    return 0;
}
