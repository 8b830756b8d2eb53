#include "Database/Core/TableDatabaseException.h"

#include "Platform/LastError/LastError.h"

namespace NmDatabase
{
void ThrowTableDatabaseException(const char* function, uint32_t line, const std::string& message, int32_t code)
{
    // Building the texts may allocate and so touch the last error: read it first.
    const uint32_t lastError = NmPlatform::GetLastError();
    throw TableDatabaseException(function, line,
                                 message + " with error code: " + std::to_string(code) + ". Win32 error code " +
                                     std::to_string(lastError));
}

void ThrowTableDatabaseException(const char* function, uint32_t line, const std::string& message)
{
    throw TableDatabaseException(function, line, message);
}

void ThrowTableDatabaseReadOnlyException(const char* function, uint32_t line, const std::string& message)
{
    throw TableDatabaseReadOnlyException(function, line, message);
}

std::string GetErrorMessageWithContext(const NmError::CmError& error, const char* context)
{
    std::string text = error.GetDescription();
    if (context)
    {
        text += " in ";
        text += context;
    }
    return text;
}
} // namespace NmDatabase
