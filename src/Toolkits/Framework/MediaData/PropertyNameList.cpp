/*
 * Turns a set of names into one text and back; the semicolon ends a name rather than parting two,
 * so the last name needs no special case.
 */
#include "Toolkits/Framework/MediaData/PropertyNameList.h"

namespace NmToolkit
{
namespace
{
constexpr char kSeparator = ';';
constexpr const char* kNoNames = ".";
} // namespace

std::string FormatPropertyNameList(const std::set<std::string>& names)
{
    if (names.empty())
        return kNoNames;
    std::string text;
    for (const std::string& name : names)
    {
        text += name;
        text += kSeparator;
    }
    return text;
}

bool ParsePropertyNameList(const std::string& text, std::set<std::string>& names)
{
    names.clear();
    if (text.empty())
        return false;
    // So "x" and ";" fail here, while "ab" passes and gives no names.
    if (text.size() == 1)
        return text == kNoNames;
    size_t begin = 0;
    for (size_t end = text.find(kSeparator); end != std::string::npos; end = text.find(kSeparator, begin))
    {
        names.insert(text.substr(begin, end - begin));
        begin = end + 1;
    }
    return true;
}
} // namespace NmToolkit
