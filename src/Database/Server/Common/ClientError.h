#pragma once

#include "Primitives/Common/Error.h"

#include <cstdint>
#include <memory>
#include <string>

// The errors of the client side, raised by the client objects and, for the same operations, by
// the server client, so an in-process caller meets one family from both ends. The kind names the
// client object that failed, the code the operation; neither appears in the texts.
namespace NmDatabase
{
class CmClientError : public NmError::CmError
{
public:
    static constexpr uint32_t ClientKind = 9;

    CmClientError(std::string location, std::string message, uint32_t kind);
    CmClientError(std::string location, std::string message, uint32_t kind, const NmError::CmError& inner);
    CmClientError(const CmClientError& other) = default;
    ~CmClientError() override;

    std::unique_ptr<NmError::CmError> Clone() const override;

    uint32_t GetKind() const { return m_kind; }

private:
    uint32_t m_kind;
};

// A client error of one fixed kind with the operation's code; clones keep the class and both
// numbers.
template <class Derived, uint32_t Kind> class CmCodedClientError : public CmClientError
{
public:
    static constexpr uint32_t ErrorKind = Kind;

    CmCodedClientError(std::string location, std::string message, uint32_t code)
        : CmClientError(std::move(location), std::move(message), Kind)
        , m_code(code)
    {
    }
    CmCodedClientError(std::string location, std::string message, uint32_t code, const NmError::CmError& inner)
        : CmClientError(std::move(location), std::move(message), Kind, inner)
        , m_code(code)
    {
    }

    uint32_t GetErrorCode() const { return m_code; }

    std::unique_ptr<NmError::CmError> Clone() const override
    {
        return std::make_unique<Derived>(static_cast<const Derived&>(*this));
    }

private:
    uint32_t m_code;
};

class CmClientTableReadCursorError : public CmCodedClientError<CmClientTableReadCursorError, 1>
{
public:
    using CmCodedClientError::CmCodedClientError;
};

class CmClientTableWriteCursorError : public CmCodedClientError<CmClientTableWriteCursorError, 2>
{
public:
    using CmCodedClientError::CmCodedClientError;
};

class CmClientTableError : public CmCodedClientError<CmClientTableError, 3>
{
public:
    using CmCodedClientError::CmCodedClientError;
    // The message made from the code: 15 encrypting, 16 signing (disabling with no column name),
    // 20 the bank's tables; any other code leaves it empty.
    CmClientTableError(std::string location, uint32_t code, const NmError::CmError& inner, const std::string& tableName,
                       const std::string& columnName);
};

class CmClientTableDumpReaderError : public CmCodedClientError<CmClientTableDumpReaderError, 4>
{
public:
    using CmCodedClientError::CmCodedClientError;
};

class CmClientTableDumpWriterError : public CmCodedClientError<CmClientTableDumpWriterError, 5>
{
public:
    using CmCodedClientError::CmCodedClientError;
};

class CmClientConnectionError : public CmCodedClientError<CmClientConnectionError, 6>
{
public:
    using CmCodedClientError::CmCodedClientError;
    // The message made from the code: 13 listing banks, 34 the bank's data; any other code leaves
    // it empty.
    CmClientConnectionError(std::string location, uint32_t code, const NmError::CmError& inner);
};
} // namespace NmDatabase
