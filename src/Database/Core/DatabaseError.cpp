/*
 * Builds the database errors' location text and passes texts, type and inner error on to the base
 * class. The constructors that take a function name and a line delegate to the two that take a
 * finished location, so the type is stored in just those two places.
 */
#include "Database/Core/DatabaseError.h"

namespace NmDatabase
{
std::string ShortLocation(const char* function, uint32_t line)
{
    return std::string(function ? function : "") + "(line " + std::to_string(line) + ")";
}

CmDatabaseError::CmDatabaseError(std::string location, std::string message, uint32_t errorType)
    : CmError(std::move(location), std::move(message))
    , m_errorType(errorType)
{
}

CmDatabaseError::CmDatabaseError(std::string location, std::string message, uint32_t errorType,
                                 const NmError::CmError& inner)
    : CmError(std::move(location), std::move(message), inner)
    , m_errorType(errorType)
{
}

// The type is passed as 0, the generic one.
CmDatabaseError::CmDatabaseError(const char* function, uint32_t line, std::string message)
    : CmDatabaseError(ShortLocation(function, line), std::move(message), 0u)
{
}

CmDatabaseError::CmDatabaseError(const char* function, uint32_t line, std::string message,
                                 const NmError::CmError& inner)
    : CmDatabaseError(ShortLocation(function, line), std::move(message), 0u, inner)
{
}

CmDatabaseError::CmDatabaseError(const char* function, uint32_t line, std::string message, uint32_t errorType)
    : CmDatabaseError(ShortLocation(function, line), std::move(message), errorType)
{
}

CmDatabaseError::CmDatabaseError(const char* function, uint32_t line, std::string message, uint32_t errorType,
                                 const NmError::CmError& inner)
    : CmDatabaseError(ShortLocation(function, line), std::move(message), errorType, inner)
{
}

CmDatabaseError::~CmDatabaseError() = default;

std::unique_ptr<NmError::CmError> CmDatabaseError::Clone() const
{
    // Copies the CmDatabaseError part alone. A derived class with members of its own needs its own
    // Clone to keep them.
    return std::make_unique<CmDatabaseError>(*this);
}
} // namespace NmDatabase
