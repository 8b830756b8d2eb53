/*
 * Fills a time stamp from text by way of the stamp's own RFC 3339 reader and turns a CmTimeError
 * into a false return.
 */
#include "Primitives/TimeStamp/ConvertTimeStamp.h"

#include "Primitives/TimeStamp/TimeError.h"

namespace NmCommon
{
template <>
bool ConvertFromString<NmTimeStamp::CmTimeStamp>(NmTimeStamp::CmTimeStamp& value, const std::string& text,
                                                 std::string* typeName)
{
    // Stored before the parsing, so the caller gets the name even when the text fails.
    if (typeName)
        *typeName = "NmTimeStamp::CmTimeStamp";
    try
    {
        value.SetFromRFC3339String(text);
        return true;
    }
    catch (const NmTimeStamp::CmTimeError&)
    {
        return false;
    }
}
} // namespace NmCommon
