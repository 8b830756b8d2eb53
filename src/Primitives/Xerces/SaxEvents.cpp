/*
 * Implements the conversions of the borrowed event views; text becomes UTF-8 only when a receiver
 * asks for it.
 */
#include "Primitives/Xerces/SaxEvents.h"

#include "Primitives/Common/StringUtils.h"

#include <xercesc/sax2/Attributes.hpp>
#include <xercesc/util/XMLString.hpp>

namespace NmXerces
{
namespace
{
size_t LengthOf(const XMLCh* text)
{
    // The library answers an attribute index out of range with null, which becomes an empty text
    // here.
    return text != nullptr ? xercesc::XMLString::stringLen(text) : 0;
}
} // namespace

void CmSaxText::AppendUtf8(std::string& out) const
{
    NmCommon::AppendToUtf8(out, m_text, m_length);
}

std::string CmSaxText::Utf8() const
{
    std::string text;
    AppendUtf8(text);
    return text;
}

size_t CmSaxAttributes::Count() const
{
    return m_attributes.getLength();
}

CmSaxText CmSaxAttributes::Name(size_t index) const
{
    const XMLCh* name = m_attributes.getQName(index);
    return CmSaxText(name, LengthOf(name));
}

CmSaxText CmSaxAttributes::Value(size_t index) const
{
    const XMLCh* value = m_attributes.getValue(index);
    return CmSaxText(value, LengthOf(value));
}

std::map<std::string, std::string> CmSaxAttributes::Utf8Map() const
{
    std::map<std::string, std::string> values;
    // emplace leaves an existing key alone, which keeps the first value. The map sorts by name, so
    // document order is lost.
    for (size_t i = 0; i < Count(); ++i)
        values.emplace(Name(i).Utf8(), Value(i).Utf8());
    return values;
}
} // namespace NmXerces
