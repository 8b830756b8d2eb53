#pragma once

#include "Platform/MxPeg/MxmObject.h"

#include <exception>
#include <string>

namespace mx
{
// What every MxPEG call throws on failure: a list of texts, the component's name first.
class mxmException : public std::exception
{
public:
    explicit mxmException(mxmStringList strings);
    const mxmStringList& strings() const { return m_strings; }
    // The texts joined by ": ".
    const char* what() const noexcept override { return m_text.c_str(); }

private:
    mxmStringList m_strings;
    std::string m_text;
};
} // namespace mx
