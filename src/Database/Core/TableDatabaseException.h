#pragma once

#include "Database/Core/DatabaseError.h"

#include <cstdint>
#include <string>

// The generic-type errors of the cryptography, the SQLite-backed table and password databases
// and the table reservations. None of them overrides Clone: as the inner error of another error
// each comes back as a plain CmDatabaseError of type 0 with the same texts.
namespace NmDatabase
{
class CryptographicError : public CmDatabaseError
{
public:
    CryptographicError(const char* function, uint32_t line, const char* messageText)
        : CmDatabaseError(function, line, std::string(messageText ? messageText : ""))
    {
    }
    CryptographicError(const char* function, uint32_t line, std::string message)
        : CmDatabaseError(function, line, std::move(message))
    {
    }
};

class TableDatabaseException : public CmDatabaseError
{
public:
    TableDatabaseException(const char* function, uint32_t line, std::string message)
        : CmDatabaseError(function, line, std::move(message))
    {
    }
};

// The table or password database file is read-only to the engine.
class TableDatabaseReadOnlyException : public TableDatabaseException
{
public:
    TableDatabaseReadOnlyException(const char* function, uint32_t line, std::string message)
        : TableDatabaseException(function, line, std::move(message))
    {
    }
};

class TableReservationError : public CmDatabaseError
{
public:
    TableReservationError(const char* function, uint32_t line, const char* messageText)
        : CmDatabaseError(function, line, std::string(messageText ? messageText : ""))
    {
    }
};

// Throws TableDatabaseException with "<message> with error code: <code>. Win32 error code <last>",
// the calling thread's last system error read before anything else runs.
[[noreturn]] void ThrowTableDatabaseException(const char* function, uint32_t line, const std::string& message,
                                              int32_t code);
// The message unchanged.
[[noreturn]] void ThrowTableDatabaseException(const char* function, uint32_t line, const std::string& message);
[[noreturn]] void ThrowTableDatabaseReadOnlyException(const char* function, uint32_t line, const std::string& message);

// The error's description, then " in " and the context when one is given.
std::string GetErrorMessageWithContext(const NmError::CmError& error, const char* context);
} // namespace NmDatabase
