#include "Database/Banks/Loader/TempName.h"

#include "Primitives/Common/StringUtils.h"

namespace NmDatabase
{
namespace
{
constexpr const char* TempSuffix = "_TEMP";
constexpr size_t TempSuffixSize = 5;
} // namespace

bool HasTempSuffix(const std::string& name)
{
    return name.size() >= TempSuffixSize && NmCommon::EndsWithNoCase(name, TempSuffix);
}

std::string StripTempSuffix(const std::string& name)
{
    return name.size() < TempSuffixSize ? name : name.substr(0, name.size() - TempSuffixSize);
}
} // namespace NmDatabase
