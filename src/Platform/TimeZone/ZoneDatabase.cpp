/*
 * Finds the zone folder, checks that a name can serve as a relative path in it, and loads a zone
 * file through a size-limited read followed by ParseZoneFile.
 */
#include "Platform/TimeZone/ZoneDatabase.h"

#include "Platform/LastError/LastError.h"
#include "Platform/Settings/BoundedFile.h"
#include "Platform/Settings/Settings.h"

#include <optional>

namespace NmPlatform
{
namespace
{
constexpr size_t MaxNameLength = 255;

bool IsNameCharacter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '+' ||
           c == '-' || c == '.';
}
} // namespace

std::string ZoneDirectory()
{
    const std::optional<std::string> folder = GetSetting(EmSetting::ZoneDirectory);
    return folder && !folder->empty() ? *folder : "/usr/share/zoneinfo";
}

bool IsZoneFileName(std::string_view name)
{
    if (name.empty() || name.size() > MaxNameLength)
        return false;
    size_t begin = 0;
    for (;;)
    {
        const size_t slash = name.find('/', begin);
        const std::string_view part = name.substr(begin, slash == std::string_view::npos ? name.npos : slash - begin);
        // An empty part means a leading, trailing or doubled slash. For "Europe/" the next search
        // begins at the end of the name and yields an empty part, so the name is refused.
        if (part.empty() || part == "." || part == "..")
            return false;
        for (const char c : part)
            if (!IsNameCharacter(c))
                return false;
        if (slash == std::string_view::npos)
            return true;
        begin = slash + 1;
    }
}

bool ReadZoneFile(const std::string& path, SmZoneFile& zone)
{
    std::string bytes;
    // Parsing starts only after a successful read, and ParseZoneFile assigns zone only on success,
    // so a failure leaves the caller's value as it was.
    return ReadBoundedFile(path, MaxZoneFileSize, bytes) == ErrorSuccess && ParseZoneFile(bytes, zone);
}
} // namespace NmPlatform
