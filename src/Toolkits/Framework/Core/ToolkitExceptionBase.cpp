#include "Toolkits/Framework/Core/ToolkitExceptionBase.h"

namespace NmToolkit
{
std::string FillPlaceholder(const std::string& text, const std::string& placeholder, const std::string& value)
{
    const size_t position = text.find(placeholder);
    if (position == std::string::npos)
        return text + "; formatting error";
    std::string result = text;
    result.replace(position, placeholder.size(), value);
    return result;
}

std::string DescribeToolkitError(const std::string& message, const std::string& detail, const ImToolkitError* inner)
{
    std::string description = message + " : " + detail;
    if (inner != nullptr)
        description += "\n  " + inner->GetDescription();
    return description;
}
} // namespace NmToolkit
