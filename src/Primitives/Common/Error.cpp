/*
 * Chains errors by deep copy and walks the chain recursively: each link handles itself, then
 * passes on to its inner error through a virtual call, so a derived link adds its own text.
 * Cloning runs the copy constructor, which clones the next link in turn.
 */
#include "Primitives/Common/Error.h"

#include "Primitives/Common/PrimitivesTracing.h"

#include <iostream>

namespace NmError
{
CmError::CmError(std::string location, std::string message)
    : m_location(std::move(location))
    , m_message(std::move(message))
{
    // The parameters are moved from by now, so the event must read the members.
    NmThread::TraceErrorCreated(this, m_location, m_message, nullptr);
}

CmError::CmError(std::string location, std::string message, const CmError& innerError)
    : m_location(std::move(location))
    , m_message(std::move(message))
{
    // The event gets the caller's object, not the copy made below.
    NmThread::TraceErrorCreated(this, m_location, m_message, &innerError);
    m_innerError = innerError.Clone();
}

CmError::CmError(const CmError& other)
    : std::exception(other)
    , m_location(other.m_location)
    , m_message(other.m_message)
    , m_innerError(other.m_innerError ? other.m_innerError->Clone() : nullptr)
{
}

CmError::~CmError() = default;

const char* CmError::what() const noexcept
{
    return m_message.c_str();
}

std::unique_ptr<CmError> CmError::Clone() const
{
    // Builds exactly a CmError: a derived error that does not override this loses its own part
    // when cloned.
    return std::make_unique<CmError>(*this);
}

std::string CmError::GetDescription() const
{
    return m_location + ": " + m_message + InnerDescription();
}

void CmError::Print() const
{
    std::cerr << m_location << ": " << m_message << std::endl;
    PrintInner();
}

std::string CmError::InnerDescription() const
{
    std::string text;
    if (m_innerError)
    {
        text = '\n';
        text += m_innerError->GetDescription();
    }
    return text;
}

void CmError::PrintInner() const
{
    if (m_innerError)
        m_innerError->Print();
}
} // namespace NmError
