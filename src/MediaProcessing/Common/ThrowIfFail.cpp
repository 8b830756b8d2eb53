/*
 * Turns a failed HRESULT into an exception whose message also goes to the debugger output.
 */
#include "MediaProcessing/Common/ThrowIfFail.h"

#include "Platform/DebugOutput/DebugOutput.h"
#include "Platform/LastError/SystemMessage.h"
#include "Primitives/Common/Error.h"
#include "Primitives/Common/Location.h"

#include <cstdio>

namespace NmMediaProcessing
{
std::string ComErrorMessage(HRESULT result)
{
    // Failure codes are negative as HRESULT; the unsigned value makes the range test below work.
    // 0x8004FFFF gives 65535 - 512, so "IDispatch error #65023".
    const auto code = static_cast<uint32_t>(result);
    std::string text;
    if (NmPlatform::FormatSystemMessage(code, text))
    {
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        return text;
    }
    // Codes of the dispatch range carry the number of the automation error they stand for.
    if (code >= 0x80040200 && code < 0x80050000 && (code & 0xFFFF) != 0x200)
        return "IDispatch error #" + std::to_string(static_cast<int>(code & 0xFFFF) - 0x200);
    // Eight hex digits and the terminator fit easily.
    char hex[16];
    std::snprintf(hex, sizeof hex, "%X", static_cast<unsigned>(code));
    return std::string("Unknown error 0x") + hex;
}

void throw_if_fail(HRESULT result)
{
    if (SUCCEEDED(result))
        return;
    const std::string message = "DirectX11 command failed. COM error = " + ComErrorMessage(result);
    // Written before the throw, so the text appears even if a caller swallows the exception.
    NmPlatform::OutputDebugStringA(message.c_str());
    throw NmError::CmError(QM_LOCATION, message);
}
} // namespace NmMediaProcessing
