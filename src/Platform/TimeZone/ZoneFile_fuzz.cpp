// Read any bytes as a zone file. What is accepted must keep the reader's promises, and the zone
// built from it must answer instants and wall times with offsets a zone can have.
#include "Platform/TimeZone/MachineZone.h"
#include "Platform/TimeZone/ZoneFile.h"

#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    NmPlatform::SmZoneFile file;
    if (!NmPlatform::ParseZoneFile(std::string_view(reinterpret_cast<const char*>(data), size), file))
        return 0;
    if (file.types.empty() || file.times.size() != file.typeIndexes.size())
        std::abort();
    for (size_t i = 0; i < file.times.size(); ++i)
        if ((i > 0 && file.times[i] <= file.times[i - 1]) || file.typeIndexes[i] >= file.types.size())
            std::abort();
    const std::unique_ptr<icu::BasicTimeZone> zone = NmPlatform::CreateMachineZone(u"Fuzz/Zone", file);
    if (!zone)
        return 0;
    constexpr int32_t Limit = 26 * 3'600'000;
    for (const double at : {-11'644'473'600'000.0, -2e12, 0.0, 1.7e12, 2.2e12, 4.1e12, 3.2e14})
    {
        int32_t raw = 0;
        int32_t daylight = 0;
        UErrorCode status = U_ZERO_ERROR;
        zone->getOffset(at, false, raw, daylight, status);
        if (U_FAILURE(status) || raw + daylight < -Limit || raw + daylight > Limit)
            std::abort();
        zone->getOffsetFromLocal(at, UCAL_TZ_LOCAL_LATTER, UCAL_TZ_LOCAL_FORMER, raw, daylight, status);
        if (U_FAILURE(status) || raw + daylight < -Limit || raw + daylight > Limit)
            std::abort();
    }
    return 0;
}
