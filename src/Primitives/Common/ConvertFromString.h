#pragma once

#include "Primitives/Common/CiString.h"

#include <cstdint>
#include <string>

// Reading one value from a whole text, as the XML wrapper's typed getters do. Each form returns
// true and sets `value` when the text converts, false otherwise (the value may then have been
// written); when `typeName` is not null it first receives the name that error messages show.
//
// Numbers: read by an input string stream that does not skip white space; the text converts only
// when the stream ends exactly at its end, so blanks around the number, any trailing character
// and the empty text fail. Unsigned types refuse a minus sign. float reads in the classic locale;
// double also takes an infinity written as a word (inf, -Infinity). bool: "true" or "false" in
// any case. cistring_t: copied, never fails. Time stamps convert through
// TimeStamp/ConvertTimeStamp.h.
namespace NmCommon
{
template <class T> bool ConvertFromString(T& value, const std::string& text, std::string* typeName = nullptr);

template <> bool ConvertFromString<int16_t>(int16_t& value, const std::string& text, std::string* typeName);
template <> bool ConvertFromString<uint16_t>(uint16_t& value, const std::string& text, std::string* typeName);
template <> bool ConvertFromString<int32_t>(int32_t& value, const std::string& text, std::string* typeName);
template <> bool ConvertFromString<uint32_t>(uint32_t& value, const std::string& text, std::string* typeName);
template <> bool ConvertFromString<int64_t>(int64_t& value, const std::string& text, std::string* typeName);
template <> bool ConvertFromString<uint64_t>(uint64_t& value, const std::string& text, std::string* typeName);
template <> bool ConvertFromString<float>(float& value, const std::string& text, std::string* typeName);
template <> bool ConvertFromString<double>(double& value, const std::string& text, std::string* typeName);
template <> bool ConvertFromString<bool>(bool& value, const std::string& text, std::string* typeName);
template <> bool ConvertFromString<cistring_t>(cistring_t& value, const std::string& text, std::string* typeName);
} // namespace NmCommon
