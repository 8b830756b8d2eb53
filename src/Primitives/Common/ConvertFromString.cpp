/*
 * Turns a whole text into one typed value, with a specialisation for each supported type. Each
 * first stores the type's display name, so the name is there even when the conversion then fails.
 * Numbers go through ReadWhole, which accepts only a read that ends exactly at the end of the
 * text; double adds a second attempt for infinities, while bool and cistring_t use no stream.
 */
#include "Primitives/Common/ConvertFromString.h"

#include "Primitives/Common/StringUtils.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <locale>
#include <sstream>
#include <type_traits>

namespace NmCommon
{
namespace
{
void SetName(std::string* typeName, const char* name)
{
    if (typeName != nullptr)
        *typeName = name;
}

// The whole text, one value, nothing around it.
template <class T> bool ReadWhole(T& value, const std::string& text, bool classicLocale)
{
    // The stream would accept "-1" for an unsigned type and hand back its two's complement.
    if (std::is_unsigned_v<T> && !text.empty() && text[0] == '-')
        return false;
    std::istringstream stream(text);
    // Otherwise the stream keeps the global locale in force when it was built, whose decimal point
    // and digit grouping then apply.
    if (classicLocale)
        stream.imbue(std::locale::classic());
    // Without noskipws a leading blank would be skipped and " 12" would convert.
    stream >> std::noskipws >> value;
    // Exactly eofbit means a value was read and nothing is left. "12" gives that; "12a" stops at
    // the letter with no bit set; "" and an out-of-range number also set failbit, so they fail.
    return stream.rdstate() == std::ios_base::eofbit;
}

// Shared by the integer types, which read in the global locale; float and double call ReadWhole
// themselves.
template <class T> bool ConvertNumber(T& value, const std::string& text, std::string* typeName, const char* name)
{
    SetName(typeName, name);
    return ReadWhole(value, text, false);
}
} // namespace

template <> bool ConvertFromString<int16_t>(int16_t& value, const std::string& text, std::string* typeName)
{
    return ConvertNumber(value, text, typeName, "short");
}

template <> bool ConvertFromString<uint16_t>(uint16_t& value, const std::string& text, std::string* typeName)
{
    return ConvertNumber(value, text, typeName, "unsigned short");
}

template <> bool ConvertFromString<int32_t>(int32_t& value, const std::string& text, std::string* typeName)
{
    return ConvertNumber(value, text, typeName, "int");
}

template <> bool ConvertFromString<uint32_t>(uint32_t& value, const std::string& text, std::string* typeName)
{
    return ConvertNumber(value, text, typeName, "unsigned int");
}

// The name is a fixed text for messages, independent of how the platform spells int64_t.
template <> bool ConvertFromString<int64_t>(int64_t& value, const std::string& text, std::string* typeName)
{
    return ConvertNumber(value, text, typeName, "__int64");
}

template <> bool ConvertFromString<uint64_t>(uint64_t& value, const std::string& text, std::string* typeName)
{
    return ConvertNumber(value, text, typeName, "unsigned __int64");
}

// Has no second attempt as double has, so "inf" fails here.
template <> bool ConvertFromString<float>(float& value, const std::string& text, std::string* typeName)
{
    SetName(typeName, "float");
    return ReadWhole(value, text, true);
}

template <> bool ConvertFromString<double>(double& value, const std::string& text, std::string* typeName)
{
    SetName(typeName, "double");
    if (ReadWhole(value, text, false))
        return true;

    // The stream reads no infinity; strtod does, and only an infinity is taken from it. The
    // text must be one word; strtod may leave characters of that word unread.
    std::istringstream stream(text);
    std::string word;
    stream >> std::noskipws >> word;
    // "inf " stops at the blank without reaching the end, while "" and " inf" extract nothing and
    // set failbit; all three are refused.
    if (stream.rdstate() != std::ios_base::eofbit)
        return false;
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so an old ERANGE would
    // refuse a valid infinity.
    errno = 0;
    const double parsed = std::strtod(word.c_str(), &end);
    // The ERANGE check tells overflow from a written infinity: "1e999" also parses as infinite but
    // is out of range. A nan or a finite number fails the isinf check.
    if (end == word.c_str() || errno == ERANGE || !std::isinf(parsed))
        return false;
    value = parsed;
    return true;
}

// Takes words only, where a stream would by default read 1 and 0. On failure the value stays as it
// was.
template <> bool ConvertFromString<bool>(bool& value, const std::string& text, std::string* typeName)
{
    SetName(typeName, "bool/NmCommon::bool_t");
    if (CompareUtf8NoCase(text, "true") == 0)
        value = true;
    else if (CompareUtf8NoCase(text, "false") == 0)
        value = false;
    else
        return false;
    return true;
}

// Blanks and the empty text are kept as they are, so there is nothing to refuse.
template <> bool ConvertFromString<cistring_t>(cistring_t& value, const std::string& text, std::string* typeName)
{
    SetName(typeName, "NmCommon::cistring_t");
    value = cistring_t(text);
    return true;
}
} // namespace NmCommon
