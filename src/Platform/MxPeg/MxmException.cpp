/*
 * Joins the texts once, at construction, so what() only returns stored characters and cannot fail.
 */
#include "Platform/MxPeg/MxmException.h"

namespace mx
{
mxmException::mxmException(mxmStringList strings)
    : m_strings(std::move(strings))
{
    for (const std::string& text : m_strings)
        m_text += (m_text.empty() ? "" : ": ") + text;
}
} // namespace mx
