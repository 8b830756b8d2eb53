#include "MediaProcessing/Utilities/StreamCollector/StartCodeSearch.h"

#include "MediaProcessing/Video/VideoCodecH265/H265NalUnitSearch.h"

namespace NmMediaProcessing
{
bool FindStartCode(const uint8_t* data, uint64_t size, const uint8_t*& position)
{
    // The H.265 unit search opens every unit with this very search; there is one of it.
    return FindStartCodeH265(data, size, position);
}
} // namespace NmMediaProcessing
