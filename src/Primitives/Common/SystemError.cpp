#include "Primitives/Common/SystemError.h"

#include "Platform/LastError/LastError.h"
#include "Platform/LastError/SystemMessage.h"

namespace NmError
{
CmSystemError::CmSystemError(std::string location, std::string message)
    : CmSystemError(std::move(location), std::move(message), NmPlatform::GetLastError())
{
}

// The code is read before the base is built, so nothing the base does can change it; the trace
// event carries the caller's message, the system text is appended after it.
CmSystemError::CmSystemError(std::string location, std::string message, uint32_t code)
    : CmError(std::move(location), std::move(message))
    , m_errorCode(code)
{
    AppendToMessage(SystemText(code));
}

CmSystemError::~CmSystemError() = default;

std::string CmSystemError::SystemText(uint32_t code)
{
    std::string text;
    if (NmPlatform::FormatSystemMessage(code, text))
        return " : " + text;
    return " : Further error description unavaliable!";
}

std::unique_ptr<CmError> CmSystemError::Clone() const
{
    return std::make_unique<CmSystemError>(*this);
}

std::string CmSystemError::GetDescription() const
{
    return GetLocation() + GetMessage() + ": GetLastError() : " + std::to_string(GetErrorCode());
}
} // namespace NmError
