/*
 * Builds names for tables and directories set aside for repair, made of the old name, a marker and
 * a time stamp. A name that already has marker and stamp gets a fresh stamp instead of a second
 * pair, so repeated repairs don't lengthen it. For directories only the last path component is
 * renamed, then a counter is added until the path is free.
 */
#include "Database/Tables/RepairName.h"

#include "Primitives/Common/StringUtils.h"
#include "Primitives/File/File.h"

#include <cctype>
#include <cstdio>

namespace NmDatabase
{
namespace
{
constexpr const char* RepairMarker = "_REPAIR_";
// Must equal the length of RepairMarker, as StampSize must equal that of Shape.
constexpr size_t MarkerSize = 8;
constexpr size_t StampSize = 19;

// Only the shape counts, so 9999-99-99_99-99-99 passes too, and text after the stamp is ignored.
bool HasStampShape(const std::string& text, size_t at)
{
    static constexpr const char* Shape = "dddd-dd-dd_dd-dd-dd";
    if (text.size() < at + StampSize)
        return false;
    for (size_t i = 0; i < StampSize; ++i)
    {
        const unsigned char c = static_cast<unsigned char>(text[at + i]);
        if (Shape[i] == 'd' ? std::isdigit(c) == 0 : c != static_cast<unsigned char>(Shape[i]))
            return false;
    }
    return true;
}

size_t FindLastMarker(const std::string& name)
{
    if (name.size() < MarkerSize)
        return std::string::npos;
    // Searches from the end, with the decrement inside the condition so that the unsigned index
    // stops after 0. A name of exactly 8 characters is tested once, at 0.
    for (size_t at = name.size() - MarkerSize + 1; at-- > 0;)
        if (NmCommon::CompareNoCase(name.substr(at, MarkerSize).c_str(), RepairMarker) == 0)
            return at;
    return std::string::npos;
}

size_t LastSeparator(const std::string& path)
{
    return path.find_last_of("/\\");
}
} // namespace

std::string MakeTimeStampText(const NmPlatform::SmSystemTime& time)
{
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d_%02d-%02d-%02d", time.wYear, time.wMonth, time.wDay, time.wHour,
                  time.wMinute, time.wSecond);
    return text;
}

std::string MakeRepairName(const std::string& name, const NmPlatform::SmSystemTime& time)
{
    const std::string stamp = MakeTimeStampText(time);
    const size_t marker = FindLastMarker(name);
    // "Cam1_REPAIR_2020-01-02_03-04-05_1" is cut after the marker, which also drops the counter.
    // "My_REPAIR_shop" has no stamp there and gets a whole new suffix.
    if (marker != std::string::npos && HasStampShape(name, marker + MarkerSize))
        return name.substr(0, marker + MarkerSize) + stamp;
    return name + RepairMarker + stamp;
}

std::string MakeRepairDirectory(const std::string& directory, const NmPlatform::SmSystemTime& time)
{
    const size_t separator = LastSeparator(directory);
    const std::string parent = separator == std::string::npos ? std::string() : directory.substr(0, separator + 1);
    const std::string base =
        parent + MakeRepairName(separator == std::string::npos ? directory : directory.substr(separator + 1), time);
    std::string candidate = base;
    // Tries base, then base_1, base_2 and so on. The directory's own name is refused even if
    // nothing exists there, which matters when its stamp is from the same second.
    for (uint64_t n = 1; NmCommon::CompareNoCase(candidate.c_str(), directory.c_str()) == 0 ||
                         NmFile::CmFile::GetStatusOfPath(candidate) != NmFile::FileStatusNone;
         ++n)
        candidate = base + "_" + std::to_string(n);
    return candidate;
}
} // namespace NmDatabase
