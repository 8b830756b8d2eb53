#include "MediaProcessing/Video/VideoCodecCommon/ZeroPairSearch.h"

#include "MediaProcessing/IPP/IPPError.h"
#include "Platform/Ipp/IppsFind.h"

#include <algorithm>
#include <climits>

namespace NmMediaProcessing
{
namespace
{
constexpr uint8_t ZeroPair[] = {0x00, 0x00};
} // namespace

int64_t FindZeroBytePair(const uint8_t* from, uint64_t length)
{
    // The primitive takes an int length, so longer ranges are searched in pieces that overlap by
    // one byte.
    uint64_t start = 0;
    while (length - start >= 2)
    {
        const int piece = static_cast<int>(std::min<uint64_t>(length - start, INT_MAX));
        int index = -1;
        const IppStatus status = ippsFind_8u(from + start, piece, ZeroPair, 2, &index);
        if (status < 0)
            NmIPP::ThrowIPPStatus(status);
        if (index >= 0)
            return static_cast<int64_t>(start) + index;
        start += static_cast<uint64_t>(piece) - 1;
    }
    return -1;
}
} // namespace NmMediaProcessing
