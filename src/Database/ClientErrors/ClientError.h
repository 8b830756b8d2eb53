#pragma once

#include "Database/ClientErrors/KindError.h"

#include "Primitives/Common/CodedError.h"
#include "Primitives/Common/Error.h"

#include <cstdint>
#include <memory>
#include <string>

// The errors of the client side, raised by the client objects and, for the same operations, by
// the server client, so an in-process caller meets one family from both ends. The kind names the
// client object that failed, the code the operation; neither appears in the texts.
namespace NmDatabase
{
class CmClientError : public CmKindError<CmClientError>
{
public:
    using CmKindError::CmKindError;

    static constexpr uint32_t ClientKind = 9;
};

// The base of the subclasses: a client error of one fixed kind. Each subclass adds the
// operation's code through NmError::CmCodedError, whose clones keep the class and the code.
template <uint32_t Kind> class CmClientErrorOfKind : public CmClientError
{
public:
    static constexpr uint32_t ErrorKind = Kind;

    CmClientErrorOfKind(std::string location, std::string message)
        : CmClientError(std::move(location), std::move(message), Kind)
    {
    }
    CmClientErrorOfKind(std::string location, std::string message, const NmError::CmError& inner)
        : CmClientError(std::move(location), std::move(message), Kind, inner)
    {
    }
};

class CmClientTableReadCursorError : public NmError::CmCodedError<CmClientTableReadCursorError, CmClientErrorOfKind<1>>
{
public:
    using CmCodedError::CmCodedError;
};

class CmClientTableWriteCursorError
    : public NmError::CmCodedError<CmClientTableWriteCursorError, CmClientErrorOfKind<2>>
{
public:
    using CmCodedError::CmCodedError;
};

class CmClientTableError : public NmError::CmCodedError<CmClientTableError, CmClientErrorOfKind<3>>
{
public:
    using CmCodedError::CmCodedError;
    // The message made from the code: 15 encrypting, 16 signing (disabling with no column name),
    // 20 the bank's tables; any other code leaves it empty.
    CmClientTableError(std::string location, uint32_t code, const NmError::CmError& inner, const std::string& tableName,
                       const std::string& columnName);
};

class CmClientTableDumpReaderError : public NmError::CmCodedError<CmClientTableDumpReaderError, CmClientErrorOfKind<4>>
{
public:
    using CmCodedError::CmCodedError;
};

class CmClientTableDumpWriterError : public NmError::CmCodedError<CmClientTableDumpWriterError, CmClientErrorOfKind<5>>
{
public:
    using CmCodedError::CmCodedError;
};

class CmClientConnectionError : public NmError::CmCodedError<CmClientConnectionError, CmClientErrorOfKind<6>>
{
public:
    using CmCodedError::CmCodedError;
    // The message made from the code: 13 listing banks, 34 the bank's data; any other code leaves
    // it empty.
    CmClientConnectionError(std::string location, uint32_t code, const NmError::CmError& inner);
};
} // namespace NmDatabase
