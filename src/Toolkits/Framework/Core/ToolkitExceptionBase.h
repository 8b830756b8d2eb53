#pragma once

#include "Toolkits/Framework/Core/ToolkitError.h"

#include <memory>
#include <utility>

namespace NmToolkit
{
// `text` with the first `placeholder` replaced by `value`; without one, `text` followed by
// "; formatting error" and the value dropped. Later occurrences stay.
std::string FillPlaceholder(const std::string& text, const std::string& placeholder, const std::string& value);
// The composed description of ImToolkitError.
std::string DescribeToolkitError(const std::string& message, const std::string& detail, const ImToolkitError* inner);

// The state of every toolkit error, over its category interface. Concrete classes fix the code
// and the template and supply Clone.
template <class Category> class CmToolkitExceptionBase : public Category
{
public:
    // Takes ownership of `inner` (may be null).
    CmToolkitExceptionBase(int32_t code, std::string message, std::string detail, ImToolkitError* inner)
        : m_code(code)
        , m_message(std::move(message))
        , m_detail(std::move(detail))
        , m_innerError(inner)
    {
    }
    CmToolkitExceptionBase(const CmToolkitExceptionBase& other)
        : Category(other)
        , m_code(other.m_code)
        , m_message(other.m_message)
        , m_detail(other.m_detail)
        , m_innerError(other.m_innerError ? other.m_innerError->Clone() : nullptr)
    {
    }
    CmToolkitExceptionBase& operator=(const CmToolkitExceptionBase&) = delete;

    const char* what() const noexcept override { return m_message.c_str(); }
    std::string GetErrorTypeName() const override { return SmToolkitErrorCategory<Category>::Name; }
    int32_t GetErrorCode() const override { return m_code; }
    std::string GetMessage() const override { return m_message; }
    std::string GetDetail() const override { return m_detail; }
    std::string GetDescription() const override
    {
        return DescribeToolkitError(m_message, m_detail, m_innerError.get());
    }
    const ImToolkitError* GetInnerError() const override { return m_innerError.get(); }

protected:
    // Constructors of concrete errors fill the template here, once the inner error is owned, so
    // that a failure while formatting cannot leak it.
    void FillMessage(const std::string& first) { m_message = FillPlaceholder(m_message, "%1%", first); }
    void FillMessage(const std::string& first, const std::string& second)
    {
        m_message = FillPlaceholder(FillPlaceholder(m_message, "%1%", first), "%2%", second);
    }

private:
    int32_t m_code;
    std::string m_message;
    std::string m_detail;
    std::unique_ptr<ImToolkitError> m_innerError;
};
} // namespace NmToolkit
