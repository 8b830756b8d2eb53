/*
 * Tells from a table's name alone whether it is a "_TEMP" table or a split's local archive, and
 * which table it belongs to. The functions only look at text and keep no state.
 */
#include "Database/BankLoader/TempName.h"

#include "Primitives/Common/StringUtils.h"

namespace NmDatabase
{
namespace
{
constexpr const char* TempSuffix = "_TEMP";
// Has to equal the length of TempSuffix, since stripping cuts by this count.
constexpr size_t TempSuffixSize = 5;
constexpr const char* LocalInfix = "_LOCAL_";
// "dddd-dd-dd_dd-dd-dd": where digits and separators stand.
constexpr const char* StampPattern = "0000-00-00_00-00-00";

bool IsDigits(const std::string& text)
{
    // Empty text is refused so that a bare "_" after the stamp is no counter.
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

bool IsStamp(const std::string& text)
{
    const std::string pattern = StampPattern;
    if (text.size() != pattern.size())
        return false;
    // A '0' in the pattern takes any digit, and other characters must match themselves:
    // "2024-03-05 07-08-09" fails at index 10. Only the shape counts, so month 99 passes.
    for (size_t i = 0; i < text.size(); ++i)
        if (pattern[i] == '0' ? text[i] < '0' || text[i] > '9' : text[i] != pattern[i])
            return false;
    return true;
}
} // namespace

bool HasTempSuffix(const std::string& name)
{
    return name.size() >= TempSuffixSize && NmCommon::EndsWithNoCase(name, TempSuffix);
}

std::string StripTempSuffix(const std::string& name)
{
    return name.size() < TempSuffixSize ? name : name.substr(0, name.size() - TempSuffixSize);
}

std::string LocalArchiveSourceOf(const std::string& name)
{
    // The last infix decides, so a table name may itself contain "_LOCAL_". At position 0 no table
    // name would be left.
    const size_t at = name.rfind(LocalInfix);
    if (at == std::string::npos || at == 0)
        return std::string();
    const std::string rest = name.substr(at + std::string(LocalInfix).size());
    const std::string stamp = rest.substr(0, std::string(StampPattern).size());
    const std::string counter = rest.substr(stamp.size());
    if (!IsStamp(stamp) || !(counter.empty() || (counter[0] == '_' && IsDigits(counter.substr(1)))))
        return std::string();
    return name.substr(0, at);
}
} // namespace NmDatabase
