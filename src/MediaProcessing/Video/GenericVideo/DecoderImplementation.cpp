/*
 * Converts between implementation numbers and configuration names through one table, so both
 * directions agree. Parsing lowers the given text and each table name before comparing them, since
 * the table keeps mixed case.
 */
#include "MediaProcessing/Video/GenericVideo/DecoderImplementation.h"

#include "Primitives/Common/StringUtils.h"

#include <array>

namespace NmMediaProcessing
{
namespace
{
// The position is the number, so the order must follow EmDecoderImplementation.
constexpr std::array<std::string_view, 8> Names = {"none",          "autoNvidia",    "onlyIntel",      "onlyNvidia",
                                                   "hardwareIntel", "softwareIntel", "hardwareNvidia", "ipp"};
} // namespace

std::string DecoderImplementationName(uint32_t implementation)
{
    return implementation < Names.size() ? std::string(Names[implementation]) : std::string("unknown");
}

bool ParseDecoderImplementation(std::string_view text, uint32_t& implementation)
{
    std::string lower(text);
    NmCommon::MakeLower(lower);
    // An alias outside the table: it parses to 1, which is written back as "autoNvidia".
    if (lower == "automatic")
    {
        implementation = DecoderImplementationAutoNvidia;
        return true;
    }
    for (uint32_t i = 0; i < Names.size(); ++i)
    {
        std::string name(Names[i]);
        NmCommon::MakeLower(name);
        if (lower == name)
        {
            implementation = i;
            return true;
        }
    }
    // `implementation` has not been written here, so the caller's value stands.
    return false;
}

std::string UnknownDecoderImplementationMessage(std::string_view text)
{
    return "Unknown decoder implementation value (" + std::string(text) + ")";
}
} // namespace NmMediaProcessing
