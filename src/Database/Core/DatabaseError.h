#pragma once

#include "Primitives/Common/CodedError.h"
#include "Primitives/Common/Error.h"

#include <cstdint>
#include <memory>
#include <string>

// The errors of the media database engine. Each carries an error type naming the kind of
// component that failed (0 generic; the typed classes below fix 18 to 29; other numbers are
// chosen by their throwers), and the typed classes a code whose meaning belongs to the thrower.
// Neither number appears in the texts. The server and the client translate these errors into
// responses by their type and code.
namespace NmDatabase
{
// "Function(line 42)": the location text of errors built from a function name and a line, with
// no blank and no source path.
std::string ShortLocation(const char* function, uint32_t line);

class CmDatabaseError : public NmError::CmError
{
public:
    CmDatabaseError(std::string location, std::string message, uint32_t errorType);
    CmDatabaseError(std::string location, std::string message, uint32_t errorType, const NmError::CmError& inner);
    // Type 0, with the short location text.
    CmDatabaseError(const char* function, uint32_t line, std::string message);
    CmDatabaseError(const char* function, uint32_t line, std::string message, const NmError::CmError& inner);
    CmDatabaseError(const char* function, uint32_t line, std::string message, uint32_t errorType);
    CmDatabaseError(const char* function, uint32_t line, std::string message, uint32_t errorType,
                    const NmError::CmError& inner);
    CmDatabaseError(const CmDatabaseError& other) = default;
    ~CmDatabaseError() override;

    // A plain database error: a class of the family that keeps this Clone comes back from an
    // inner-error chain as a CmDatabaseError with its texts and type.
    std::unique_ptr<NmError::CmError> Clone() const override;

    uint32_t GetErrorType() const { return m_errorType; }

private:
    uint32_t m_errorType;
};

// A database error of a fixed type, the base the typed classes add the thrower's code to.
template <uint32_t TypeNumber> class CmDatabaseErrorOfType : public CmDatabaseError
{
public:
    static constexpr uint32_t ErrorType = TypeNumber;

    CmDatabaseErrorOfType(std::string location, std::string message)
        : CmDatabaseError(std::move(location), std::move(message), TypeNumber)
    {
    }
    CmDatabaseErrorOfType(std::string location, std::string message, const NmError::CmError& inner)
        : CmDatabaseError(std::move(location), std::move(message), TypeNumber, inner)
    {
    }
};

// A database error of a fixed type with the thrower's code; clones keep the class and the code.
template <class Derived, uint32_t TypeNumber>
using CmTypedDatabaseError = NmError::CmCodedError<Derived, CmDatabaseErrorOfType<TypeNumber>>;

#define QM_TYPED_DATABASE_ERROR(Name, TypeNumber)                                                                      \
    class Name : public CmTypedDatabaseError<Name, TypeNumber>                                                         \
    {                                                                                                                  \
    public:                                                                                                            \
        using CmCodedError::CmCodedError;                                                                              \
    }

QM_TYPED_DATABASE_ERROR(CmTableError, 18);
QM_TYPED_DATABASE_ERROR(CmTableReadCursorError, 19);
QM_TYPED_DATABASE_ERROR(CmTableWriteCursorError, 20);
QM_TYPED_DATABASE_ERROR(CmTableColumnError, 21);
QM_TYPED_DATABASE_ERROR(CmWriteCursorError, 23);
// The same type as CmWriteCursorError but not derived from it: a full disk is caught apart.
QM_TYPED_DATABASE_ERROR(CmWriteCursorNoDiskSpaceError, 23);
QM_TYPED_DATABASE_ERROR(CmCompoundTableError, 24);
QM_TYPED_DATABASE_ERROR(CmPrimaryTableError, 25);
QM_TYPED_DATABASE_ERROR(CmSecondaryTableError, 26);
QM_TYPED_DATABASE_ERROR(CmBlockError, 27);
QM_TYPED_DATABASE_ERROR(CmDumpReaderError, 28);
QM_TYPED_DATABASE_ERROR(CmDumpWriterError, 29);

#undef QM_TYPED_DATABASE_ERROR

// The column read cursor's error, also built from a function name and a line.
class CmReadCursorError : public CmTypedDatabaseError<CmReadCursorError, 22>
{
public:
    using CmCodedError::CmCodedError;
    CmReadCursorError(const char* function, uint32_t line, std::string message, uint32_t code)
        : CmCodedError(ShortLocation(function, line), std::move(message), code)
    {
    }
    CmReadCursorError(const char* function, uint32_t line, std::string message, uint32_t code,
                      const NmError::CmError& inner)
        : CmCodedError(ShortLocation(function, line), std::move(message), code, inner)
    {
    }
};
} // namespace NmDatabase
