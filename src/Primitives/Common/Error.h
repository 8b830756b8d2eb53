#pragma once

#include <exception>
#include <memory>
#include <string>

// The base of every error the system throws. An error is a value: a location text (see
// Location.h), a UTF-8 message and an optional inner error, a private deep copy of the error it
// wraps. Constructing one from a location and a message writes trace event 1; copies write none.
namespace NmError
{
class CmError : public std::exception
{
public:
    CmError(std::string location, std::string message);
    CmError(std::string location, std::string message, const CmError& innerError);
    CmError(const CmError& other);
    CmError& operator=(const CmError&) = delete;
    ~CmError() override;

    // The message alone, without location or inner errors.
    const char* what() const noexcept override;
    // A heap copy of the same dynamic type, with the whole chain copied.
    virtual std::unique_ptr<CmError> Clone() const;
    // One line per link of the chain, outermost first, no line feed at the end.
    virtual std::string GetDescription() const;
    // Writes the chain to the standard error stream, one flushed line per link.
    virtual void Print() const;

    std::string GetLocation() const { return m_location; }
    std::string GetMessage() const { return m_message; }
    const CmError* GetInnerError() const { return m_innerError.get(); }

protected:
    // The description of the inner error after a line feed, or nothing.
    std::string InnerDescription() const;
    void PrintInner() const;
    // For constructors of derived errors that complete the message after the trace event.
    void AppendToMessage(const std::string& text) { m_message += text; }

private:
    std::string m_location;
    std::string m_message;
    std::unique_ptr<CmError> m_innerError;
};
} // namespace NmError
