/*
 * Turns the engine's error number, offset and raw text into one readable sentence. DescribeFault
 * joins the parts in a fixed order: the expression, the offset if usable, the reason for the
 * number, the engine's own detail in parentheses, and a hint about an unclosed bracket, which is
 * worked out from the expression alone.
 */
#include "Platform/XPath/XPathMessages.h"

#include <vector>

namespace NmPlatform
{
namespace
{
std::string Trimmed(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

// The default also serves -1, when the engine failed without reporting a number.
std::string Reason(int code)
{
    switch (code)
    {
    case XPATH_NUMBER_ERROR: return "a number is malformed";
    case XPATH_UNFINISHED_LITERAL_ERROR: return "a string literal is not closed";
    case XPATH_START_LITERAL_ERROR: return "a string literal was expected";
    case XPATH_VARIABLE_REF_ERROR: return "a variable reference is malformed";
    case XPATH_UNDEF_VARIABLE_ERROR:
    case XPATH_FORBID_VARIABLE_ERROR: return "it refers to a variable, and selections have none";
    case XPATH_INVALID_PREDICATE_ERROR: return "a predicate is malformed";
    case XPATH_UNCLOSED_ERROR: return "a bracket or parenthesis is not closed";
    case XPATH_UNKNOWN_FUNC_ERROR: return "it calls a function XPath 1.0 does not have";
    case XPATH_INVALID_OPERAND:
    case XPATH_INVALID_TYPE: return "a value has the wrong type for where it is used";
    case XPATH_INVALID_ARITY: return "a function is called with the wrong number of arguments";
    case XPATH_UNDEF_PREFIX_ERROR: return "it uses a namespace prefix that is neither bound nor declared";
    case XPATH_ENCODING_ERROR:
    case XPATH_INVALID_CHAR_ERROR: return "it holds a character XPath does not allow there";
    case XPATH_MEMORY_ERROR: return "the engine ran out of memory";
    case XPATH_STACK_ERROR:
    case XPATH_OP_LIMIT_EXCEEDED:
    case XPATH_RECURSION_LIMIT_EXCEEDED: return "it is beyond the engine's limits";
    default: return "it is malformed";
    }
}

// The first bracket or parenthesis that the expression leaves open, outside string literals.
std::string UnclosedBracket(const std::string& expression)
{
    // Offsets of the brackets still open, innermost last. For "a[b[c]" it holds 1 and 3, the "]"
    // removes 3, and the hint names the "[" at offset 1.
    std::vector<size_t> open;
    for (size_t i = 0; i < expression.size(); ++i)
    {
        const char c = expression[i];
        if (c == '\'' || c == '"')
        {
            const size_t end = expression.find(c, i + 1);
            // With an open literal the rest of the text cannot be told from brackets, so no hint
            // is given. The same holds for a closing bracket that matches nothing, below.
            if (end == std::string::npos)
                return {};
            i = end;
        }
        else if (c == '[' || c == '(')
            open.push_back(i);
        else if ((c == ']' || c == ')') && !open.empty() && expression[open.back()] == (c == ']' ? '[' : '('))
            open.pop_back();
        else if (c == ']' || c == ')')
            return {};
    }
    if (open.empty())
        return {};
    const char opened = expression[open.front()];
    return std::string("; the '") + opened + "' at offset " + std::to_string(open.front()) + " has no closing '" +
           (opened == '[' ? ']' : ')') + "'";
}
} // namespace

std::string DescribeFault(const std::string& expression, const SmEngineFault& fault)
{
    std::string text = "Invalid XPath expression '" + expression + "'";
    // An offset equal to the length is valid: the engine stopped at the end. Offsets count UTF-8
    // bytes, not characters.
    if (fault.m_offset >= 0 && static_cast<size_t>(fault.m_offset) <= expression.size())
        text += " at offset " + std::to_string(fault.m_offset);
    text += ": " + Reason(fault.m_code);
    std::string detail = Trimmed(fault.m_detail);
    // The engine names its own function first ("xmlXPathCompOpEval: function foo not found").
    if (const size_t colon = detail.find(": "); detail.rfind("xml", 0) == 0 && colon != std::string::npos)
        detail.erase(0, colon + 2);
    if (!detail.empty())
        text += " (" + detail + ")";
    // For "a[b" with XPATH_INVALID_PREDICATE_ERROR, offset 3 and no detail, the result is: Invalid
    // XPath expression 'a[b' at offset 3: a predicate is malformed; the '[' at offset 1 has no
    // closing ']'.
    return text + UnclosedBracket(expression) + ".";
}

// The caller writes "gives a " in front, so each text must read well after that article.
std::string DescribeValueType(xmlXPathObjectType type)
{
    switch (type)
    {
    case XPATH_BOOLEAN: return "boolean";
    case XPATH_NUMBER: return "number";
    case XPATH_STRING: return "string";
    default: return "value of another type";
    }
}
} // namespace NmPlatform
