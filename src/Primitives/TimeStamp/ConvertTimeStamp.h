#pragma once

#include "Primitives/Common/ConvertFromString.h"
#include "Primitives/TimeStamp/TimeStamp.h"

// Reading a time stamp from a whole text, as the other typed reads of ConvertFromString.h:
// RFC 3339; a time error fails, other errors pass. Its type name is "NmTimeStamp::CmTimeStamp".
namespace NmCommon
{
template <>
bool ConvertFromString<NmTimeStamp::CmTimeStamp>(NmTimeStamp::CmTimeStamp& value, const std::string& text,
                                                 std::string* typeName);
} // namespace NmCommon
